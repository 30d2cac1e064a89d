// Helpers of the main rule pass that other passes share.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>

namespace dlib
{
    // Steps back from position over blanks (U+0020), then over the letters
    // before them; position is left at the start of that word, which is
    // returned in small letters (empty when no letter precedes).
    std::string word_before_blanks(const decoded_text& text, std::uint64_t& position);
}
