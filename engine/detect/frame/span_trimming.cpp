#include "engine/detect/frame/span_trimming.h"

#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

namespace
{

bool is_letter_or_ascii_digit(std::uint32_t c) noexcept
{
    return is_letter(c) || (c >= '0' && c <= '9');
}

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace

bool trim_to_letters_and_digits(std::string_view text, std::uint64_t& first, std::uint64_t& end)
{
    if (end > text.size())
        end = text.size();
    // Forward: the strict decoder steps one byte over every malformed sequence.
    while (first < end) {
        std::size_t at = static_cast<std::size_t>(first);
        const std::uint32_t c = next_code_point_strict(text, at);
        if (is_letter_or_ascii_digit(c))
            break;
        first = at;
    }
    if (first >= end)
        return false;
    // Backward: from the lead byte of the last code point before end.
    while (end > first) {
        std::size_t start = static_cast<std::size_t>(end) - 1;
        while (start > first && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        std::size_t at = start;
        if (is_letter_or_ascii_digit(next_code_point_strict(text, at)))
            break;
        end = start;
    }
    return first < end;
}
