// The two learned models every engine of the process shares read-only.
#pragma once

#include <memory>
#include <string>

namespace dlib
{
    class pii_sequence_tagger;
    class pii_span_recognizer;
}

struct engine_models
{
    std::shared_ptr<const dlib::pii_sequence_tagger> tagger;      // empty when not embedded
    std::shared_ptr<const dlib::pii_span_recognizer> span_model;  // empty when not embedded
};

// The models of the process, loaded once on first call under a lock that
// concurrent callers wait on. A failure raises std::runtime_error "the models of the
// engine cannot be read: " and its cause, and the next call loads again.
engine_models shared_engine_models();

// Where the model texts come from: the texts embedded in the library unless
// replaced. Replacing them only matters before the models are loaded (tests
// load models of their own through the same path).
struct engine_model_texts
{
    std::string (*tagger)() = nullptr;
    std::string (*span_model)() = nullptr;
};
void set_engine_model_texts(const engine_model_texts& texts);
