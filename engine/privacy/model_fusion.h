// The combination of the span model's and the tagger's answers into one
// list, and the weak span-model answers turned into hints ("WEAK", kind 0).
#pragma once

#include "engine/detect/frame/pii_span.h"

#include <string_view>
#include <vector>

namespace dlib
{
    // Span-model spans of at least threshold, refined against the tagger's;
    // tagger spans that overlap none of them, when strong, or near a name
    // already kept, when at least threshold. Ordered by begin.
    std::vector<pii_span> fuse_model_spans(std::string_view text, const std::vector<pii_span>& span_model,
                                           const std::vector<pii_span>& tagger, double threshold, double strong);

    // Organisations made of tagger names, and one-word organisations or
    // cities that the tagger reads as a first name followed by a surname,
    // become those names. Ordered by begin.
    std::vector<pii_span> refine_model_spans(std::string_view text, const std::vector<pii_span>& spans,
                                             const std::vector<pii_span>& tagger, double strong);

    // Appends a "WEAK" hint for each name or organisation of span_model
    // scored in [0.2, threshold) that overlaps none of the spans answer
    // held on entry.
    void add_weak_model_spans(const std::vector<pii_span>& span_model, double threshold,
                              std::vector<pii_span>& answer);
}
