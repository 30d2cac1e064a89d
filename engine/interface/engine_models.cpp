#include "engine/interface/engine_models.h"

#include "engine/interface/engine_impl.h"
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_recognizers.h"
#include "engine/privacy/span_model_steps.h"

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
    // Scores of the models' answers: kept from 0.5 on, strong from 0.9.
    constexpr double model_threshold = 0.5;
    constexpr double model_strong_threshold = 0.9;

    std::mutex texts_mutex;
    engine_model_texts model_texts{dlib::tagger_model_text, dlib::span_model_text};

    engine_models load_models()
    {
        // Before anything of the models is read or run: every product of
        // the models then runs on its caller's thread, and the BLAS
        // library's own worker threads are never handed engine data.
        dlib::limit_blas_threads();
        engine_model_texts texts;
        {
            std::lock_guard<std::mutex> lock(texts_mutex);
            texts = model_texts;
        }
        return dlib::load_models_from(texts.tagger(), texts.span_model());
    }
}

void set_engine_model_texts(const engine_model_texts& texts)
{
    std::lock_guard<std::mutex> lock(texts_mutex);
    model_texts = texts;
}

engine_models shared_engine_models()
{
    // Loaded under one lock, so creations that meet a load in progress wait
    // for it; the pair is set only once both models are read whole, and a
    // failed load leaves it unset for the next creation to try again.
    static std::mutex mutex;
    static std::optional<engine_models> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    if (!loaded) {
        try {
            loaded = load_models();
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("the models of the engine cannot be read: ") + e.what());
        }
    }
    return *loaded;
}

// The engine's learned models go to every detector it builds; with no
// embedded model the detector gets no recognizer.
void morvantel::engine::impl::attach_models(dlib::pii_detector& detector) const
{
    dlib::attach_pii_recognizers(detector, tagger, span_model, model_threshold, model_strong_threshold);
}
