// The steps of the span model's answer around its network: the bytes the
// network reads, the windows over them, the constrained decoding of the
// per-byte label scores and the spans made of the labels.
#pragma once

#include "engine/detect/frame/pii_span.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The bytes of a text the network reads (invisible characters dropped,
    // malformed bytes kept alone) with the offset of each in the text and a
    // last entry equal to the text's length.
    struct span_model_input
    {
        std::string bytes;
        std::vector<std::uint64_t> offsets;
    };
    span_model_input span_model_bytes(std::string_view text);

    // Window starts over n bytes for windows of length window.
    std::vector<std::size_t> span_window_starts(std::size_t n, std::size_t window);

    // For each position, the window in which it is most central (the
    // earlier one on a tie); windows are u = min(n, window) long.
    std::vector<std::size_t> span_window_owners(std::size_t n, std::size_t window,
                                                const std::vector<std::size_t>& starts);

    // Log-probabilities of one row of label scores (15 values).
    void span_log_probabilities(const float* logits, float* out);

    // The best labels over the per-position log-probabilities (n rows of
    // 15) with no continue label at a line's start or after another type,
    // and only outside on a TAB, LF or CR.
    std::vector<unsigned long> span_constrained_labels(const std::vector<float>& log_probabilities,
                                                       std::string_view bytes);

    // Labels, spans, trimming, word snapping and the mapping back to offsets
    // of the text, from the log-probability table of the input's bytes.
    std::vector<pii_span> span_model_answer(const span_model_input& input, std::string_view text,
                                            const std::vector<float>& log_probabilities);

    // The same with the labels given; runs, when given, receives for each
    // span the index of the label run it comes from, in the order of
    // pii_bio_to_spans over the labels (the calibration of the scores reads
    // the positions of each span's run).
    std::vector<pii_span> span_model_answer(const span_model_input& input, std::string_view text,
                                            const std::vector<float>& log_probabilities,
                                            const std::vector<unsigned long>& labels, std::vector<std::size_t>* runs);

    // Holds the BLAS library to one thread per product, once per process:
    // concurrent span models each run their own products.
    void limit_blas_threads();
}
