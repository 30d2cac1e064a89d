// A value whose kind is known before its words are read (after a field
// label, in a table column, a whole text declared to hold one kind): what
// part of it is tagged, and which values plainly are not of the kind. The
// family itself, find_value_of_kind, is declared with the other families.
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <cstdint>
#include <string_view>

namespace dlib
{
    // True when the final "." at position belongs to a value of the kind
    // that starts at begin: always for TITLE, for ORG after "inc", "co" or
    // "corp", never otherwise.
    bool keeps_final_period(std::int32_t kind, std::uint64_t begin, const decoded_text& decoded,
                            std::string_view utf8, std::uint64_t position);
}
