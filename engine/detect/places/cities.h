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
}
