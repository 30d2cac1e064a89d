// Street addresses in three families of grammars: French (number, street
// type, name), English (number, name, street type) and the other languages
// (a street word before or after the name, or a compound ending in one,
// then a house number).
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlib
{
    // The position after the house number that follows a street name ending
    // at p ("12", "12b", "12-14", "s/n", "nr. 5"), with up to three Spanish
    // floor and door designators (", 3º B", ", bajo", ", puerta 2"); p when
    // no house number follows.
    std::uint64_t house_number_end(const decoded_text& text, std::uint64_t p);

    enum street_word_flags : std::uint8_t
    {
        street_french_type = 1,         // street_types_fr and not an English street word
        street_english_type = 2,        // street_types_en
        street_prefix_word = 4,         // a street word before the name ("via", "calle")
        street_abbreviated_prefix = 8,  // "al", "pl"
        street_suffix_word = 16,        // a street word after the name ("strasse", "laan")
        street_lowercase_suffix = 32,   // the same in small letters ("utca", "gatan")
        street_slash_prefix = 64,       // "C/" before a name
        street_compound_name = 128,     // name-cased, ending in a compound street suffix
    };

    // The tokens that may open, close or be a street name, with their flags,
    // found in one pass over the words so that the grammars visit only them.
    struct street_words
    {
        std::vector<std::size_t> indexes;
        std::vector<std::uint8_t> flags;  // one per index
    };

    street_words find_street_words(const decoded_text& text, const std::vector<word_token>& words);
}
