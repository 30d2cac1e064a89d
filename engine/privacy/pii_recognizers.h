// Attaches the learned models to a detector as one recognizer. Light on
// purpose: the model classes stay declared only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dlib
{
    class pii_detector;
    class pii_sequence_tagger;
    class pii_span_recognizer;
    struct pii_span;

    // The one recognizer of the models and the minimum score it is
    // registered with; an empty function when neither model is present.
    struct pii_model_recognizer
    {
        std::function<std::vector<pii_span>(const std::string&)> function;
        double minimum_score = 0.0;
    };
    pii_model_recognizer make_pii_recognizer(std::shared_ptr<const pii_sequence_tagger> tagger,
                                             std::shared_ptr<const pii_span_recognizer> span_model, double threshold,
                                             double strong);

    // Both models: their fused answer, minimum score 0; the span model alone:
    // its spans of at least threshold and its hints, minimum score 0; the
    // tagger alone: its spans, minimum score threshold; neither: nothing.
    void attach_pii_recognizers(pii_detector& detector, std::shared_ptr<const pii_sequence_tagger> tagger,
                                std::shared_ptr<const pii_span_recognizer> span_model, double threshold,
                                double strong);
}
