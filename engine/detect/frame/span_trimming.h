// Trimming of the part of a detected span that follows the last imposed term
// inside it: the part keeps from its first letter or digit to its last one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Moves first forward over leading code points and end back over trailing
// code points that are neither letters nor ASCII digits; byte offsets into
// the UTF-8 text. A malformed sequence (stray continuation byte, lead byte
// above 0xF7, truncated, overlong, surrogate or above U+10FFFF) is stepped
// over as one byte. True when something is left (first below end).
bool trim_to_letters_and_digits(std::string_view text, std::uint64_t& first, std::uint64_t& end);

// Appends to merged a copy of span with begin = first and end = end, trimmed
// as above, when something is left; kind and score are kept. Span is the
// byte-offset span record of the detector (members begin and end).
template <class Span>
void keep_trimmed_remainder(std::string_view text, const Span& span, std::uint64_t first, std::uint64_t end,
                            std::vector<Span>& merged)
{
    if (!trim_to_letters_and_digits(text, first, end))
        return;
    Span kept = span;
    kept.begin = first;
    kept.end = end;
    merged.push_back(kept);
}
