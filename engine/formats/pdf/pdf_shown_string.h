// Shown strings: each string that a text operator shows becomes one text
// run of the page, its codes split, given text and width through the
// current font, and the text matrix advanced glyph by glyph.
#pragma once

#include "engine/formats/pdf/pdf_content_interpreter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib::pdf_impl
{
    struct glyph
    {
        std::uint32_t code = 0;
        std::uint32_t code_length = 1;
        std::string text;     // after ligature expansion
        double width = 0;     // text-space units per unit of font size
        bool has_text = true;
    };

    // The glyphs of a string in a font; missing_unicode (may be nullptr)
    // grows by one per code without text.
    std::vector<glyph> decode_shown_string(const pdf_font& font, std::string_view string, std::uint64_t* missing_unicode);

    // Replaces the Latin ligatures U+FB00 to U+FB06 by their letters.
    void expand_ligatures(std::string& text);

    // Shows a string: appends at most one run to the page and one record to
    // the current operator's record, and advances text_matrix.
    void show_string(content_interpreter& context, const graphics_state& state, matrix& text_matrix,
                     std::string_view string);
}
