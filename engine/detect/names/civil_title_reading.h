// Civil titles where the name recognizers need them: a title glued to the
// name that follows it inside one word ("MmeMartin", as text taken from PDF
// often shows), and the titles at the head of a value known to be a person's
// name ("M. et Mme Vodizu", "Monsieur le Président Martin").
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/word_tokens.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dlib
{
    // The length in code points of the title glued to the start of [begin,
    // end) with at least two more code points after it, the first a capital;
    // 0 when none.
    std::uint64_t glued_title_length(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);

    // glued_title_length over one word.
    std::uint64_t title_length_at(const decoded_text& decoded, const word_token& word);

    // Reads the titles at the head of the value [start, end): appends the
    // range of each salutation title met (with its period) to titles and
    // returns where the name begins (start when no title was taken).
    std::uint64_t read_title_group(std::string_view utf8, const decoded_text& decoded, std::uint64_t start,
                                   std::uint64_t end, std::vector<code_point_range>& titles);
}
