/*
 * Builds one function from text to spans out of whichever models are present, and registers it
 * with a detector. make_pii_recognizer chooses the case, and its lambdas hold shared pointers, so
 * the models live as long as the function. When the span model takes part, the threshold is
 * applied inside the function; with the tagger alone it is handed on as the minimum score.
 */
#include "engine/privacy/pii_recognizers.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/privacy/model_fusion.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"

namespace dlib
{
    pii_model_recognizer make_pii_recognizer(std::shared_ptr<const pii_sequence_tagger> tagger,
                                             std::shared_ptr<const pii_span_recognizer> span_model, double threshold,
                                             double strong)
    {
        // A span model object with nothing loaded counts as absent, so the cases below need only
        // test the pointers. Only the local pointer is reset.
        if (span_model && !span_model->has_model())
            span_model.reset();
        if (tagger && span_model)
            return {[tagger, span_model, threshold, strong](const std::string& text) {
                        const std::vector<pii_span> a = span_model->find(text);
                        const std::vector<pii_span> b = tagger->find(text);
                        std::vector<pii_span> f = fuse_model_spans(text, a, b, threshold, strong);
                        add_weak_model_spans(a, threshold, f);
                        return f;
                    },
                    0.0};
        if (span_model)
            return {[span_model, threshold](const std::string& text) {
                        const std::vector<pii_span> a = span_model->find(text);
                        std::vector<pii_span> f;
                        for (const pii_span& s : a)
                            if (s.score >= threshold)
                                f.push_back(s);
                        // This gets the full list a, because f has already lost the spans below
                        // threshold.
                        add_weak_model_spans(a, threshold, f);
                        return f;
                    },
                    0.0};
        // The tagger must be trained before the function runs, as its find asserts.
        if (tagger)
            return {[tagger](const std::string& text) { return tagger->find(text); }, threshold};
        return {};
    }

    void attach_pii_recognizers(pii_detector& detector, std::shared_ptr<const pii_sequence_tagger> tagger,
                                std::shared_ptr<const pii_span_recognizer> span_model, double threshold,
                                double strong)
    {
        pii_model_recognizer r = make_pii_recognizer(std::move(tagger), std::move(span_model), threshold, strong);
        // With no model the function is empty, and the detector is left as it was.
        if (r.function)
            detector.add_recognizer(std::move(r.function), r.minimum_score);
    }
}
