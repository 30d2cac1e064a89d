// The spans of one learned recognizer turned into rule candidates, so that
// they compete with the rule families at resolution: offsets converted to
// code points, pieces of one name or address merged, organisations widened
// over sector words, names refined, vetoed spans dropped, joined
// organisations split, and the rule families' structural findings allowed
// to overrule or correct the model before each span gets its priority.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/recognizer_families.h"

#include <vector>

namespace dlib
{
    // Appends the candidates (flagged from_model) that the recognizer's
    // spans give; reads the candidates already in the list (the rule
    // families' and those of the recognizers run before). weight is the
    // lowest score a span needs; person_context tells that the text is known
    // to be a person's name.
    void add_model_spans(const pii_detector& detector, const rule_pass_text& pass, const std::vector<pii_span>& spans,
                         double weight, bool person_context, std::vector<rule_span>& candidates);

    // The steps of add_model_spans that read the text, the spans, the
    // weight and the enabled kinds alone: the spans converted, merged and
    // refined, each with the answers of the vetoes that read the text alone.
    // A text and a recognizer give them again in every pass, so the pass
    // keeps them with the recognizer's answer.
    std::vector<model_span> settle_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                               const std::vector<pii_span>& spans, double weight);
    // The steps after them, which read the memory and the candidates of the
    // rule families: the vetoes (from the answers settled with the spans),
    // joined organisations split, the rule
    // families' findings reconciled, and the candidates appended.
    void add_settled_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                 const std::vector<model_span>& settled, bool person_context,
                                 std::vector<rule_span>& candidates);

    // The first steps on their own: the spans of enabled kinds scoring at
    // least weight in code points, sorted by begin, then vetted and merged
    // as add_model_spans does before the name refinement.
    std::vector<model_span> convert_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                                const std::vector<pii_span>& spans, double weight);
    void merge_model_spans(const pii_detector& detector, const rule_pass_text& pass, std::vector<model_span>& spans);
}
