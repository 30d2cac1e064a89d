// Helpers of the main rule pass that other passes share.
#pragma once

#include "engine/detect/frame/detector_seams.h"
#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dlib
{
    // Steps back from position over blanks (U+0020), then over the letters
    // before them; position is left at the start of that word, which is
    // returned in small letters (empty when no letter precedes).
    std::string word_before_blanks(const decoded_text& text, std::uint64_t& position);

    // Orders candidates for acceptance: higher priority, then longer, then
    // earlier first; candidates equal in all three keep their order.
    void order_candidates(std::vector<rule_span>& candidates);

    // Orders spans by begin; spans of one begin keep their order.
    void order_by_begin(std::vector<rule_span>& spans);

    // True when the token of letters, digits and '-' around the candidate is
    // wider than it and made of capitals, digits and '-' with at least one
    // digit and one '-' (a code such as "AB-12", not a name).
    bool is_code_like_token(const decoded_text& decoded, const rule_span& candidate);

    // Extends accepted LOCATION spans over a French departement number in
    // brackets ("Lyon (69)", "Bastia (2B)") when the bracket is free.
    void extend_departement_brackets(const decoded_text& decoded, interval_set& occupied,
                                     std::vector<rule_span>& accepted);
}
