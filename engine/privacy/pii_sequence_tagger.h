// The linear-chain tagger over hashed token features: emission weights
// addressed by hashing (label, feature id), label transition and initial
// weights, decoded with an order-one Viterbi search.
#pragma once

#include "engine/detect/frame/pii_span.h"
#include "engine/dnn/model_records.h"
#include "engine/privacy/pii_tagger_features.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace dlib
{
    class pii_sequence_tagger
    {
    public:
        pii_sequence_tagger();
        // A trained tagger with the record's hash bits and weights.
        explicit pii_sequence_tagger(const pii_tagger_record& record);

        bool is_trained() const noexcept { return trained; }
        const pii_tagger_features& features() const noexcept { return feature_space; }
        const std::vector<double>& weights() const noexcept { return w; }

        // Spans of the text in token order; raises dlib::fatal_error when
        // the tagger is not trained. It computes what best_labels and
        // emission give, in per-thread storage reused from text to text.
        std::vector<pii_span> find(const std::string& text) const;

        // The best labelling of the tokens' features.
        std::vector<unsigned long> best_labels(const std::vector<pii_token_features>& tokens) const;
        // The score of one labelling; minus infinity when the labelling breaks
        // the continue-label rule.
        double labelling_score(const std::vector<pii_token_features>& tokens,
                               const std::vector<unsigned long>& labels) const;
        // Emission score of label y at a token.
        double emission(const pii_token_features& token, unsigned long y) const;

        friend void deserialize(pii_sequence_tagger& tagger, std::istream& in);
        friend void serialize(const pii_sequence_tagger& tagger, std::ostream& out);

    private:
        // Readies the fast path of find for the weights in w.
        void prepare();

        bool trained = false;
        pii_tagger_features feature_space;
        std::vector<double> w;
        // The emission weights as floats when every one is a float (as in a
        // stored tagger), else empty; half the memory to read, and rows of
        // them fit a cache line of the per-thread row cache.
        std::vector<float> narrow;
        // Transition weights by previous label, to outside and the begin
        // labels in turn.
        std::vector<std::array<double, 8>> opening_transitions;
        // Transition weights to the continue labels 2, 4, ..., 14 from
        // their begin label and from themselves, each with a last zero.
        std::array<double, 8> continue_from_begin{}, continue_from_itself{};
        // Names these weights for the per-thread row caches.
        std::uint64_t identity = 0;
    };

    // The best labelling of the tokens' features under raw tagger weights
    // (2^hash_bits emission weights, then transitions and initial weights);
    // the trainer decodes with it while it updates the weights.
    std::vector<unsigned long> pii_best_labels(const std::vector<double>& weights, unsigned long hash_bits,
                                               const std::vector<pii_token_features>& tokens);

    // Index of the emission weight of label y and feature id f.
    std::uint64_t pii_weight_index(unsigned long y, std::uint32_t f, unsigned long hash_bits);
}
