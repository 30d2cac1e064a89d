// The second pass over the person, organisation and place spans of a learned
// model, whose kinds and borders are often wrong in typical ways: a firm
// written like a person ("Vodizu SARL"), a town council reported as a place
// ("Stadt Essen"), an organisation cut inside a word, two halves of one
// company name reported apart. The pass re-kinds and repairs each span,
// joins neighbours into one organisation, turns a short capitalised name
// written behind an organisation and a comma into a place, and then settles
// the left and right edges of every organisation.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/names/name_refinement_words.h"

#include <string_view>
#include <vector>

namespace dlib
{
    // The whole pass over spans (ordered by begin; edited in place). The
    // detector is handed along and not consulted. Throws nothing of its own.
    void refine_name_spans(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                           std::vector<model_span>& spans);

    // Its steps, in the order the pass runs them.

    // Re-kinds PERSON and LOCATION spans that name an organisation, adds a
    // municipality suffix to places and repairs organisation borders.
    void refine_span_kinds(const name_text& text, std::vector<model_span>& spans);

    // True when the consecutive spans current and next make one organisation.
    bool joins_name_spans(const name_text& text, const model_span& current, const model_span& next);

    // Joins consecutive spans while joins_name_spans holds for a pair. After
    // a join only the pair before it can have changed, so the scan goes on
    // from there: the result is that of a rescan from the head after every
    // join, in one pass.
    void join_neighbour_spans(const name_text& text, std::vector<model_span>& spans);

    // Joins current and next into current.
    void join_name_spans(model_span& current, const model_span& next) noexcept;

    // A short capitalised organisation right after an organisation and a
    // comma or an opening parenthesis becomes a place ("Acme GmbH, Berlin").
    void mark_places_after_organisations(const name_text& text, std::vector<model_span>& spans);
}
