// The town and postcode parts of postal addresses: "Springfield, IL 62704",
// "London SW1A 1AA", "1012 AB Amsterdam", "Milano 20121", "Toronto (ON)
// M5V 2T6". A postcode before or after a town needs an address around it: a
// street line above, a street segment before a comma, a country after, or a
// line of its own.
#pragma once

#include "engine/detect/frame/word_tokens.h"

#include <cstdint>
#include <vector>

namespace dlib
{
    // The end of the postcode that starts at g (Canadian, Irish, letter and
    // digit forms, 4 to 7 digits, "12-345", "123 45"), or g when none does.
    std::uint64_t postcode_end(const decoded_text& text, std::uint64_t g);

    // The start of the town name of up to four words that ends exactly at a,
    // or a when no town word ends there. The words are joined by one space or
    // hyphen each and may hold a particle ("Saint-Cyr-sur-Loire") or open
    // with a word such as "San" or "Bad".
    std::uint64_t town_start_before(const decoded_text& text, const std::vector<word_token>& words,
                                    std::uint64_t a);
}
