// Model spans that join two organisations (or two persons) which the rule
// pass found apart ("Alpha SA et Beta SARL") are cut at the joining word; and
// the splitter of a range into runs of letters and digits that the vetoes
// and trims share.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    // The runs of letters and ASCII digits of [a, b) as (begin, end) pairs:
    // an apostrophe (U+0027, U+2019) or '-' stays inside a run when a letter
    // or digit of the range follows it; any other code point ends a run.
    std::vector<std::pair<std::size_t, std::size_t>> alnum_runs(const decoded_text& decoded, std::size_t a,
                                                                std::size_t b);
    // The same runs written into runs, whose storage is reused.
    void alnum_runs_into(const decoded_text& decoded, std::size_t a, std::size_t b,
                         std::vector<std::pair<std::size_t, std::size_t>>& runs);

    // Replaces each ORG or PERSON model span that holds two or more rule
    // candidates of its kind (trusted or scored 0.8 and more, not made from
    // model spans) joined by "et", "and", "&", "," ... by its pieces between
    // the joining words. Partner words ("Vodizu et Fils") and a legal form
    // closing only the second name ("Alpha et Beta SA") keep the span whole.
    void split_joined_organisations(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                                    const std::vector<rule_span>& candidates, std::vector<model_span>& spans);
}
