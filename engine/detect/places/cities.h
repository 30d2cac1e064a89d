// Town names in three settings: after a five-digit postcode, after a
// residence verb or a preposition announced by a residence or birth word,
// and at the head of a letter's place-and-date line.
#pragma once

#include "engine/detect/frame/word_tokens.h"

#include <cstdint>
#include <vector>

namespace dlib
{
    // The end of the town name that starts with words[k]: up to six more
    // words joined by one space, apostrophe or hyphen each, with the place
    // particles ("sur", "en", "de") between name-cased words; "cedex" and a
    // common word end it.
    std::uint64_t city_end_after(const decoded_text& text, const std::vector<word_token>& words, std::size_t k);

    // True when a comma directly follows one of the eight words from
    // words[f] (f an index of words, those of tokenize_words over text), the
    // words joined by one joining character each: a town name of
    // city_end_after ends in no other way before a comma.
    bool comma_after_words(const decoded_text& text, const std::vector<word_token>& words, std::size_t f);

    // The words that the three settings examine, found in one pass: cues (a
    // preposition or residence verb) right before a name-cased word,
    // name-cased words that open their line, and name-cased words after a
    // blank that follows an ASCII digit (a town after its postcode), by
    // index, in order.
    struct city_openers
    {
        std::vector<std::size_t> cues;
        std::vector<std::size_t> line_starts;
        std::vector<std::size_t> after_digits;
    };

    // found is cleared first.
    void find_city_openers(const decoded_text& text, const std::vector<word_token>& words, city_openers& found);
}
