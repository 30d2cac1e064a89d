// Three small tests shared by the name recognizers and the document drivers:
// the trim of leading ordinary words from a PERSON or ORG value, the shape of
// a table cell that reads as a proper name, and the test that a stretch of
// text stays on one line.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string_view>

namespace dlib
{
    // The byte offset where [begin, end) of utf8 is to start once its leading
    // common words (not first names) are skipped; words are separated by
    // spaces, and the last word of the range is never skipped.
    std::uint64_t skip_leading_common_words(std::string_view utf8, std::uint64_t begin, std::uint64_t end);

    // True for 1 to 40 code points opening with a capital, made of letters
    // with single spaces, apostrophes or hyphens between letters, at most
    // four words, and, for one word, not a common word.
    bool looks_like_proper_name(std::string_view value);

    // True when no code point of [begin, end) is a tab or a line break.
    bool has_no_line_break(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
}
