// The small UTF-8 routines that the text formats lean on: validation, code
// point writing, the matching form of a word and the fields of one delimited
// line. They follow the engine's shared text rules exactly, so that the
// engine-wide versions can take their place without changing any answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib::text_support
{
    // One code point by the strict decoding rule: a malformed sequence
    // (stray continuation byte, truncated, overlong, surrogate, above
    // U+10FFFF) gives U+FFFD and consumes exactly one byte.
    std::uint32_t next_code_point_strict(std::string_view text, std::size_t& pos);

    // True when every sequence decodes without replacement; U+FFFD written in
    // the text itself is valid, and so is the empty text.
    bool is_valid_utf8(std::string_view text);

    // Appends the UTF-8 form of the value without any check.
    void append_utf8(std::string& out, std::uint32_t cp);

    std::uint32_t lower_code_point(std::uint32_t cp);

    // Lower case, Latin diacritics removed, ligatures spelled out,
    // apostrophes and hyphens unified, invisible characters dropped, white
    // space collapsed and trimmed.
    std::string fold_text(std::string_view text);

    // The fields of one line of a delimited table, double quotes respected.
    std::vector<std::string> split_delimited_line(std::string_view line, char delimiter);
}
