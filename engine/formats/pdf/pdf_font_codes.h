// The lookups on a loaded font that turn the bytes of a shown string into
// glyphs: how long the next code is, its Unicode text and its advance
// width; and the fixed width data that text set in the standard fonts
// reads. None of them fails.
#pragma once

#include "engine/formats/pdf/pdf_font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dlib::pdf_impl
{
    // Bytes (1 to 4, cut to those that remain) of the code at position.
    // Simple fonts always use 1.
    std::size_t code_length_at(const pdf_font& font, std::string_view string, std::size_t position);

    // The UTF-8 text of a code, or none.
    std::optional<std::string> text_of_code(const pdf_font& font, std::uint32_t code, std::string_view code_bytes);

    // The advance of a code in text-space units per unit of font size. For
    // simple fonts code_point is the font's unicode_of_code of the code.
    double width_of_code(const pdf_font& font, std::uint32_t code, std::uint32_t code_point);

    // The range whose first code is the greatest at or below code, when it
    // reaches code; nullptr otherwise. first receives its first code.
    const pdf_code_range* find_code_range(const pdf_code_ranges& ranges, std::uint32_t code, std::uint32_t& first);

    // Helvetica's width of a code point in thousandths of an em (556 for
    // code points it has no figure for).
    int default_width_of_code_point(std::uint32_t code_point);

    // The width of a WinAnsi byte in a standard font (index 0 to 11).
    int standard_width_of_byte(std::int32_t standard_font_index, unsigned char byte);

    // The WinAnsi byte of a code point, or -1 when WinAnsiEncoding has none.
    int win_ansi_byte_of(std::uint32_t code_point);
}
