// The learned models embedded in the engine library: base64 text of zlib
// streams, stored as constant pieces in order. A build without models has
// no pieces (and empty texts).
#pragma once

#include <cstddef>

namespace dlib
{
    struct embedded_model_text
    {
        const char* const* pieces;
        std::size_t piece_count;
        std::size_t length;  // the sum of the pieces' lengths
    };

    const embedded_model_text& embedded_tagger_text();
    const embedded_model_text& embedded_span_model_text();
}
