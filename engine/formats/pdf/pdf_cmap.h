// Glyph names and CMaps: glyph_name_to_unicode reads a glyph name through
// the fixed glyph list and the uniXXXX and uXXXX[XX] rules; read_cmap reads
// a ToUnicode CMap, or a CMap embedded as a composite font's encoding, into
// a font's codespace ranges, text mappings and code-to-CID ranges.
#pragma once

#include <cstdint>
#include <string_view>

namespace dlib::pdf_impl
{
    struct pdf_font;

    // The code point of a glyph name, or 0 for none.
    std::uint32_t glyph_name_to_unicode(std::string_view name);

    // Adds what the CMap text defines to the font. Never throws for
    // malformed text: reading stops at the first object that fails to parse.
    void read_cmap(std::string_view bytes, pdf_font& font);

    // The big-endian value of the first bytes of a string operand, at most 4.
    std::uint32_t code_of_bytes(std::string_view bytes);
}
