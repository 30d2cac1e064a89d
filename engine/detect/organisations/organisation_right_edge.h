// The right edge of an organisation span of the name refinement: the span
// grows over its legal form, partner words, closing parenthesis and
// abbreviation dot and over the name words that follow an institution; what
// follows an inner legal form is split off (another firm, or a place behind
// a comma or in parentheses); greetings, small and common words are trimmed
// from both edges and the final dot is settled.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/organisations/organisation_left_edge.h"

#include <optional>

namespace dlib
{
    // True when w, the word at the left edge with x after it, is noise to
    // be trimmed (a greeting, an article or small word before no name).
    bool is_edge_noise_word(const name_text& text, const organisation_edge_frame& frame, const name_word& w,
                            const name_word& x);

    // Settles the right edge and trims both edges; gives the span split off
    // after an inner legal form, which the caller inserts after the span.
    std::optional<model_span> settle_organisation_right_edge(const name_text& text,
                                                             const organisation_edge_frame& frame, model_span& span);
}
