// One span of a learned model in code points, as the model spans of one
// recognizer are handed from one step of their refinement to the next
// (conversion, joins, name refinement, vetoes, the split of joined
// organisations) before they become rule candidates.
#pragma once

#include <cstdint>

namespace dlib
{
    // The answers of the span vetoes that read the text alone (see
    // span_text_vetoes): that of the tests run before the one that reads the
    // memory, and that of the tests run after it.
    struct text_vetoes
    {
        bool before = false;
        bool after = false;
    };

    struct model_span
    {
        std::uint64_t begin = 0;  // first code point of the value
        std::uint64_t end = 0;    // code point after the value
        std::int32_t kind = 0;
        double score = 0.0;
        std::int32_t pieces = 1;  // model spans joined into this one
        text_vetoes vetoes;       // set by settle_model_spans
    };
}
