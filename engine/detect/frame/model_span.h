// One span of a learned model in code points, as the model spans of one
// recognizer are handed from one step of their refinement to the next
// (conversion, joins, name refinement, vetoes, the split of joined
// organisations) before they become rule candidates.
#pragma once

#include <cstdint>

namespace dlib
{
    struct model_span
    {
        std::uint64_t begin = 0;  // first code point of the value
        std::uint64_t end = 0;    // code point after the value
        std::int32_t kind = 0;
        double score = 0.0;
        std::int32_t pieces = 1;  // model spans joined into this one
    };
}
