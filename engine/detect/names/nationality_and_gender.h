// Nationalities and genders in running text, found next to their cue words:
// "nationalité : française", "British citizen", "a 35-year-old French",
// "italienne de 35 ans", "sexe : F".
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib
{
    // True when [begin, end) holds 0 to 3 code points, each a space, a
    // no-break space or ":" (no tab or line break).
    bool is_cue_gap(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
}
