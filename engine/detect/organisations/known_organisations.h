// Names of well-known organisations from the known_organisations list, taken
// in running text only where their case, their neighbours and the words
// after them show that they stand as an organisation. The family
// find_known_organisations is declared in recognizer_families.h.
#pragma once

#include "engine/detect/lists/word_set.h"

#include <cstdint>
#include <string_view>

namespace dlib
{
    // The first words of the listed names and the word count of the longest.
    struct known_organisation_index
    {
        word_set first_words;
        std::uint64_t longest = 1;
    };

    known_organisation_index build_known_organisation_index(const word_set& names);

    // True when the folded phrase is listed, or is listed once every " and ",
    // " et ", " und ", " y " and " e " is written " & ".
    bool is_known_organisation(std::string_view folded);
}
