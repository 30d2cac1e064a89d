// Street addresses in three families of grammars: French (number, street
// type, name), English (number, name, street type) and the other languages
// (a street word before or after the name, or a compound ending in one,
// then a house number).
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib
{
    // The position after the house number that follows a street name ending
    // at p ("12", "12b", "12-14", "s/n", "nr. 5"), with up to three Spanish
    // floor and door designators (", 3º B", ", bajo", ", puerta 2"); p when
    // no house number follows.
    std::uint64_t house_number_end(const decoded_text& text, std::uint64_t p);
}
