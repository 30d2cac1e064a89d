// Whether a stretch of text names something other than a person.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <string_view>

namespace dlib
{
    // True when a word of the code-point range [begin, end) is a legal form,
    // an organisation word, an activity or trade word or a French street
    // type. Words are runs of letters: digits, apostrophes, hyphens and dots
    // end them, so "S.A." is the two words "s" and "a". An empty range gives
    // false.
    bool holds_organisation_word(std::string_view utf8, const decoded_text& decoded, std::size_t begin,
                                 std::size_t end);
}
