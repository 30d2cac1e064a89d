// The annotations of a page: filled form fields, free-text comments and
// stamps add their text to the page's runs where a viewer shows it (an
// appearance stream interpreted onto the annotation's rectangle, or a
// field value without appearance set in Helvetica metrics); the others
// (links, notes, hidden ones…) are counted. Pop-ups only repeat their
// parent's text and are neither drawn nor counted.
#pragma once

#include "engine/formats/pdf/pdf_content_interpreter.h"

#include <string_view>

namespace dlib::pdf_impl
{
    // Annotation flags that keep an annotation from being drawn: Hidden and NoView.
    inline constexpr std::int32_t annotation_not_drawn = 0x22;

    // Draws the annotations of the page after its content. Exceptions of
    // the appearances' interpretation pass through.
    void draw_annotations(pdf_reader& reader, content_interpreter& context, const object& page_dictionary,
                          page_record& page, const object* default_resources);

    // The font size a /DA string sets with Tf: the number before the first
    // "Tf", when above 0; else 10.
    double default_appearance_size(std::string_view da);
}
