#include "engine/privacy/pii_span_recognizer.h"

#include "engine/privacy/pii_span_model.h"

#include <dlib/serialize.h>

#include <istream>

namespace dlib
{
    std::string pii_span_model_size(std::istream& in)
    {
        const auto position = in.tellg();
        std::string tag;
        long e = 0, b = 0, h = 0;
        try {
            deserialize(tag, in);
            if (tag == "pii_span_model") {
                deserialize(e, in);
                deserialize(b, in);
                deserialize(h, in);
            }
        } catch (const serialization_error&) {
            tag.clear();
        }
        in.clear();
        in.seekg(position);
        if (tag != "pii_span_model")
            return "";
        if (e == 64 && b == 2 && h == 2)
            return "tiny";
        if (e == 128 && b == 4 && h == 4)
            return "small";
        return "";
    }

    pii_span_recognizer::pii_span_recognizer(std::istream& in) : size(pii_span_model_size(in))
    {
        if (size == "tiny") {
            auto model = std::make_shared<pii_span_model<64, 2, 2>>();
            deserialize(*model, in);
            tiny = std::move(model);
        } else if (size == "small") {
            auto model = std::make_shared<pii_span_model<128, 4, 4>>();
            deserialize(*model, in);
            small = std::move(model);
        } else {
            throw serialization_error("pii_span_recognizer: the stream holds no tiny or small span model");
        }
        limit_blas_threads();
    }

    pii_span_recognizer::~pii_span_recognizer() = default;

    std::vector<pii_span> pii_span_recognizer::find(const std::string& text) const
    {
        if (tiny)
            return tiny->find(text);
        if (small)
            return small->find(text);
        return {};
    }

    void pii_span_recognizer::release_idle_buffers() const
    {
        if (tiny)
            tiny->release_idle_buffers();
        if (small)
            small->release_idle_buffers();
    }
}
