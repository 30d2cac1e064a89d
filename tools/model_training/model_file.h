// Trained model files used in place of the embedded models, for the
// benchmarks that measure a model before it is embedded: MVT_MODEL_FILE
// names the tagger file and MVT_SPAN_MODEL_FILE a span model file (each used
// with the other's embedded model), both through the engine's own loading
// path; MVT_TAGGER_ONLY runs the engine without its span model and
// MVT_RULES_ONLY without either model.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/archive/deflate.h"
#include "engine/interface/engine_models.h"
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_recognizers.h"

#include <dlib/base64.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace model_training
{
    // The embedded form of a model file: base64 of its zlib stream.
    inline std::string model_file_text(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw std::runtime_error("model_file_text: cannot open " + path);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        std::istringstream in(dlib::zlib_compress(bytes.str(), 9));
        std::ostringstream out;
        dlib::base64 coder;
        coder.set_line_ending(dlib::base64::LF);
        coder.encode(in, out);
        std::string flat;
        for (char c : out.str())
            if (c != '\n' && c != '\r')
                flat += c;
        return flat;
    }

    inline const std::string& environment_model_text()
    {
        static const std::string text = std::getenv("MVT_MODEL_FILE") ? model_file_text(std::getenv("MVT_MODEL_FILE")) : "";
        return text;
    }

    inline const std::string& environment_span_model_text()
    {
        static const std::string text =
            std::getenv("MVT_SPAN_MODEL_FILE") ? model_file_text(std::getenv("MVT_SPAN_MODEL_FILE")) : "";
        return text;
    }

    // The tagger text: MVT_MODEL_FILE's, else the embedded one.
    inline std::string environment_tagger_text()
    {
        return environment_model_text().empty() ? dlib::tagger_model_text() : environment_model_text();
    }

    // The span model text: none with MVT_TAGGER_ONLY, else MVT_SPAN_MODEL_FILE's,
    // else the embedded one.
    inline std::string environment_span_text()
    {
        if (std::getenv("MVT_TAGGER_ONLY") != nullptr)
            return std::string();
        return environment_span_model_text().empty() ? dlib::span_model_text() : environment_span_model_text();
    }

    inline bool environment_names_models()
    {
        return !environment_model_text().empty() || !environment_span_model_text().empty() ||
               std::getenv("MVT_TAGGER_ONLY") != nullptr;
    }

    // Engines created after this call run without models when MVT_RULES_ONLY
    // is set, else with the models the environment names in place of the
    // embedded ones (call it before any engine of the process loads its
    // models).
    inline void use_environment_model()
    {
        if (std::getenv("MVT_RULES_ONLY") != nullptr)
            set_engine_model_texts({[] { return std::string(); }, [] { return std::string(); }});
        else if (environment_names_models())
            set_engine_model_texts({environment_tagger_text, environment_span_text});
    }

    // Gives a detector of its own the models the environment names (with
    // the embedded model of the kind it does not name), with the engine's
    // thresholds (kept from 0.5, strong from 0.9); none when it names none.
    inline void attach_environment_model(dlib::pii_detector& detector)
    {
        if (!environment_names_models())
            return;
        static const engine_models models =
            dlib::load_models_from(environment_tagger_text(), environment_span_text());
        dlib::attach_pii_recognizers(detector, models.tagger, models.span_model, 0.5, 0.9);
    }
}
