// The annotations of a page: the text that a viewer draws for them joins
// the page's runs; the others are counted.
#pragma once

#include "engine/formats/pdf/pdf_content_interpreter.h"

namespace dlib::pdf_impl
{
    // Draws the annotations of the page after its content. For now no
    // appearance is interpreted: every annotation dictionary of /Annots is
    // counted in page.annotations.
    void draw_annotations(pdf_reader& reader, content_interpreter& context, const object& page_dictionary,
                          page_record& page, const object* default_resources);
}
