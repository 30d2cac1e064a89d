// Ordering of dotted version texts by their numeric parts, so that 1.0.11
// is newer than 1.0.9.
#pragma once

#include <string_view>

namespace morvantel
{
    // -1 when a is older than b, 1 when newer, 0 when they count as equal.
    // At most four parts are compared; a missing part counts as 0, and each
    // existing part as its leading decimal number (blanks and a sign
    // allowed, 0 without digits, clamped to the 32-bit signed range).
    int compare_versions(std::string_view a, std::string_view b);
}
