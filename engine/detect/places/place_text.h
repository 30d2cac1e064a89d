// Small code-point tests shared by the address and place recognizers.
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib::places
{
    // The code point at i, 0 at or past the end.
    inline std::uint32_t at(const decoded_text& text, std::uint64_t i) noexcept
    {
        return i < text.code_points.size() ? text.code_points[i] : 0;
    }

    inline bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
    inline bool is_ascii_capital(std::uint32_t c) noexcept { return c - 'A' < 26u; }
    inline bool is_ascii_letter(std::uint32_t c) noexcept { return (c | 0x20) - 'a' < 26u; }
    inline bool is_hyphen(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }
    inline bool is_apostrophe(std::uint32_t c) noexcept { return c == '\'' || c == 0x2019 || c == 0x02BC; }
    inline bool is_blank(std::uint32_t c) noexcept { return c == ' ' || c == 0xA0; }

    // Line feed, vertical tab, form feed, carriage return, U+2028, U+2029.
    inline bool is_line_break(std::uint32_t c) noexcept
    {
        return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
    }

    // A line break or a tab: no name, address or town runs over one.
    inline bool is_break(std::uint32_t c) noexcept { return c == '\t' || is_line_break(c); }

    // Space, no-break space, apostrophes and hyphens.
    inline bool is_joining(std::uint32_t c) noexcept { return is_blank(c) || is_apostrophe(c) || is_hyphen(c); }

    // A code point that lower_code_point changes.
    inline bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }

    inline bool is_name_cased(const word_token& w) noexcept
    {
        return w.casing == casing_capitalised || w.casing == casing_upper || w.casing == casing_camel;
    }

    inline bool is_capitalised_or_upper(const word_token& w) noexcept
    {
        return w.casing == casing_capitalised || w.casing == casing_upper;
    }
}
