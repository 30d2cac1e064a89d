// Personal names in running text without a field label: runs of capitalised
// words ("Paul Vodizu", "M. de Villepin", "Marie-Claire DURAND", "J.-P.
// Martin") weighed in points from first names, titles, cue words and what the
// document taught, and proposed as PERSON candidates.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/word_tokens.h"

#include <cstdint>
#include <string_view>

namespace dlib
{
    // True when the word can be part of a personal name.
    bool is_name_token(const pii_detector& detector, const decoded_text& decoded, const word_token& word);

    // True when the code points [start, end) between two words join two
    // parts of one name; single_letter tells that the word before is one
    // letter (an initial).
    bool is_name_joiner(const decoded_text& decoded, std::uint64_t start, std::uint64_t end, bool single_letter);

    // The code point that carries the range's first letter once a leading
    // elision ("l'", "qu'") is passed over.
    std::uint32_t first_letter_after_elision(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);

    // "saint", "sainte", "st", "ste".
    bool is_saint_word(std::string_view folded);
}
