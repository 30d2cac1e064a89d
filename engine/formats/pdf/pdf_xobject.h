// Form and image XObjects drawn by "Do": an image is counted (and placed,
// while the rewriter is prepared); a form is run through the same
// interpreter with its own resources and matrix, guarded against forms
// that call one another and bounded by the document's count of form runs.
#pragma once

#include "engine/formats/pdf/pdf_content_interpreter.h"

#include <cstdint>
#include <string>

namespace dlib::pdf_impl
{
    // "Do" with a name operand. Throws dlib::pdf_error once the document's
    // forms have run 131,072 times.
    void do_xobject(content_interpreter& context, const object* resources, const std::string& name,
                    const graphics_state& state, int depth, std::uint64_t start);

    // Interprets a form or appearance stream from the caller's matrix;
    // object_number identifies the stream for the records (0 when it was
    // reached directly).
    void run_form(content_interpreter& context, const object& form, const object* fallback_resources,
                  const matrix& caller_matrix, int depth, std::int32_t object_number);

    // The stream's /Matrix, or the identity.
    matrix xobject_matrix(content_interpreter& context, const object& stream);
}
