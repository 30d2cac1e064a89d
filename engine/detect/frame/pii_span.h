// One span reported by a learned recognizer attached to the detector.
#pragma once

#include <cstdint>
#include <string>

namespace dlib
{
    struct pii_span
    {
        std::uint64_t begin = 0;  // byte offset into the analysed text, inclusive
        std::uint64_t end = 0;    // byte offset, exclusive
        std::string type;         // the model's label type, or "WEAK" for a hint
        std::int32_t kind = 0;    // entity kind, 0 when the label sets none
        double score = 0.0;
    };
}
