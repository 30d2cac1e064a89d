#include "engine/privacy/model_loading.h"

#include "engine/formats/archive/inflate.h"
#include "engine/privacy/embedded_model_data.h"
#include "engine/privacy/pii_feature_contract.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"

#include <dlib/base64.h>

#include <cstring>
#include <sstream>

namespace dlib
{
    std::string model_text_of(const embedded_model_text& text)
    {
        std::string whole;
        whole.reserve(text.length);
        for (std::size_t i = 0; i < text.piece_count; ++i)
            whole.append(text.pieces[i]);
        return whole;
    }

    std::string tagger_model_text() { return model_text_of(embedded_tagger_text()); }
    std::string span_model_text() { return model_text_of(embedded_span_model_text()); }

    std::string decode_model_text(std::string_view text)
    {
        std::istringstream in{std::string(text)};
        std::ostringstream out;
        base64().decode(in, out);
        return zlib_decompress(out.str(), model_text_limit);
    }

    engine_models load_models_from(const std::string& tagger_text, const std::string& span_text)
    {
        engine_models models;
        if (!tagger_text.empty()) {
            auto tagger = std::make_shared<pii_sequence_tagger>();
            std::istringstream in(decode_model_text(tagger_text));
            deserialize(*tagger, in);
            check_pii_feature_contract(in);
            models.tagger = std::move(tagger);
        }
        if (!span_text.empty()) {
            std::istringstream in(decode_model_text(span_text));
            models.span_model = std::make_shared<pii_span_recognizer>(in);
        }
        return models;
    }
}
