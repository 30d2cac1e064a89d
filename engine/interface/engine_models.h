// The two learned models every engine of the process shares read-only.
#pragma once

#include <memory>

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

// The models of the process, loaded once on first call under a one-time
// initialisation. A failure raises std::runtime_error "the models of the
// engine cannot be read: " and its cause, and the next call loads again.
engine_models shared_engine_models();
