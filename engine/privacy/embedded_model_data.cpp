// The model pieces of this build: none yet.
#include "engine/privacy/embedded_model_data.h"

namespace dlib
{
    const embedded_model_text& embedded_tagger_text()
    {
        static const embedded_model_text text{nullptr, 0, 0};
        return text;
    }

    const embedded_model_text& embedded_span_model_text()
    {
        static const embedded_model_text text{nullptr, 0, 0};
        return text;
    }
}
