// The fixed tables of the PDF fonts, generated from public font data by
// tools/pdf_tables/generate.py (the sources are listed beside it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dlib::pdf_impl::tables
{
    struct glyph_list_entry
    {
        const char* name;
        std::uint32_t code_point;
    };

    // Glyph names and their code points, sorted by name (byte order).
    inline constexpr std::size_t glyph_list_size = 354;
    extern const glyph_list_entry glyph_list[glyph_list_size];

    // Code points of the 256 codes of StandardEncoding and PDFDocEncoding
    // (0 = none; PDFDocEncoding lists only the codes that are not their own
    // code point), of Mac OS Roman's codes 128 to 255 and of WinAnsi's 128
    // to 159 (Windows code page 1252).
    extern const std::uint32_t standard_encoding[256];
    extern const std::uint32_t pdf_doc_encoding[256];
    extern const std::uint32_t mac_roman_upper[128];
    extern const std::uint32_t win_ansi_upper[32];

    // Advance widths in thousandths of an em of the bytes 32 to 255 in
    // WinAnsiEncoding order: Helvetica, Helvetica-Bold, Times-Roman,
    // Times-Bold, Times-Italic, Times-BoldItalic.
    extern const std::int16_t standard_widths[6][224];

    // Helvetica widths of U+0100 to U+017F.
    extern const std::int16_t latin_extended_a_widths[128];
}
