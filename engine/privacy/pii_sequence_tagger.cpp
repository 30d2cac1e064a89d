#include "engine/privacy/pii_sequence_tagger.h"

#include "engine/privacy/pii_labels.h"

#include <dlib/assert.h>
#include <dlib/matrix.h>
#include <dlib/optimization/find_max_factor_graph_viterbi.h>

#include <cmath>
#include <limits>

namespace dlib
{
    namespace
    {
        constexpr unsigned long L = pii_label_count;
        constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

        bool is_continue(unsigned long y) { return y != 0 && y % 2 == 0; }

        // A continue label needs a previous label of its own type, on the
        // same line.
        bool allowed(unsigned long y, unsigned long previous, bool first, bool line_break)
        {
            if (!is_continue(y))
                return true;
            if (first || line_break || previous == 0)
                return false;
            return (previous - 1) / 2 == (y - 1) / 2;
        }

        // The chain for dlib's Viterbi search, over precomputed emissions.
        struct tagger_chain
        {
            const std::vector<double>& emissions;  // nodes x L
            const std::vector<pii_token_features>& tokens;
            const double* transitions;  // L x L, then L initial weights

            unsigned long order() const { return 1; }
            unsigned long num_states() const { return L; }
            unsigned long number_of_nodes() const { return tokens.size(); }

            template <typename EXP>
            double factor_value(unsigned long node, const matrix_exp<EXP>& states) const
            {
                const unsigned long y = states(0);
                if (node == 0) {
                    if (!allowed(y, 0, true, tokens[0].line_break))
                        return minus_infinity;
                    return emissions[y] + transitions[L * L + y];
                }
                const unsigned long p = states(1);
                if (!allowed(y, p, false, tokens[node].line_break))
                    return minus_infinity;
                return emissions[node * L + y] + transitions[L * p + y];
            }
        };
    }

    std::uint64_t pii_weight_index(unsigned long y, std::uint32_t f, unsigned long hash_bits)
    {
        std::uint64_t x = ((static_cast<std::uint64_t>(y) + 1) * 0x9E3779B97F4A7C15ULL) ^ f;
        x = (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ULL;
        return (static_cast<std::uint32_t>(x) ^ static_cast<std::uint32_t>(x >> 32)) & ((1ULL << hash_bits) - 1);
    }

    pii_sequence_tagger::pii_sequence_tagger() : feature_space(20), w(pii_tagger_weight_count(20), 0.0) {}

    pii_sequence_tagger::pii_sequence_tagger(const pii_tagger_record& record)
        : trained(record.trained), feature_space(record.hash_bits), w(record.weights)
    {
        DLIB_CASSERT(w.size() == pii_tagger_weight_count(record.hash_bits));
    }

    double pii_sequence_tagger::emission(const pii_token_features& token, unsigned long y) const
    {
        const unsigned long bits = feature_space.hash_bits();
        double sum = 0;
        for (std::uint32_t f : token.ids)
            sum += w[pii_weight_index(y, f, bits)];
        return sum;
    }

    std::vector<unsigned long> pii_best_labels(const std::vector<double>& weights, unsigned long hash_bits,
                                               const std::vector<pii_token_features>& tokens)
    {
        DLIB_CASSERT(weights.size() == pii_tagger_weight_count(hash_bits));
        std::vector<unsigned long> labels;
        if (tokens.empty())
            return labels;
        // The labels' sums advance together, feature by feature: each sum
        // adds its weights in the features' order as before, while the
        // fifteen scattered loads of one feature are in flight at once.
        std::vector<double> emissions(tokens.size() * L);
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            double sums[L] = {};
            for (std::uint32_t f : tokens[t].ids)
                for (unsigned long y = 0; y < L; ++y)
                    sums[y] += weights[pii_weight_index(y, f, hash_bits)];
            for (unsigned long y = 0; y < L; ++y)
                emissions[t * L + y] = sums[y];
        }
        const tagger_chain chain{emissions, tokens, weights.data() + (std::size_t(1) << hash_bits)};
        find_max_factor_graph_viterbi(chain, labels);
        return labels;
    }

    std::vector<unsigned long> pii_sequence_tagger::best_labels(const std::vector<pii_token_features>& tokens) const
    {
        return pii_best_labels(w, feature_space.hash_bits(), tokens);
    }

    double pii_sequence_tagger::labelling_score(const std::vector<pii_token_features>& tokens,
                                                const std::vector<unsigned long>& labels) const
    {
        const double* transitions = w.data() + (std::size_t(1) << feature_space.hash_bits());
        double score = 0;
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const unsigned long y = labels[t];
            const unsigned long p = t == 0 ? 0 : labels[t - 1];
            if (!allowed(y, p, t == 0, tokens[t].line_break))
                return minus_infinity;
            score += emission(tokens[t], y) + (t == 0 ? transitions[L * L + y] : transitions[L * p + y]);
        }
        return score;
    }

    std::vector<pii_span> pii_sequence_tagger::find(const std::string& text) const
    {
        DLIB_CASSERT(trained, "pii_sequence_tagger::find(): the tagger is not trained");
        const std::vector<pii_tagger_token> tokens = pii_tagger_tokenize(text);
        if (tokens.empty())
            return {};
        const std::vector<pii_token_features> records = pii_tagger_token_features(feature_space, text, tokens);
        const std::vector<unsigned long> labels = best_labels(records);
        std::vector<double> confidences(tokens.size(), 1.0);
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const unsigned long y = labels[t];
            if (y == 0)
                continue;
            const double s = emission(records[t], y) - emission(records[t], 0);
            confidences[t] = 1.0 / (1.0 + std::exp(-s));
        }
        return pii_bio_to_spans(tokens, labels, confidences);
    }

    void deserialize(pii_sequence_tagger& tagger, std::istream& in)
    {
        pii_tagger_record record = read_pii_tagger_record(in);
        tagger.feature_space = pii_tagger_features(record.hash_bits);
        tagger.w = std::move(record.weights);
        tagger.trained = record.trained;
    }

    void serialize(const pii_sequence_tagger& tagger, std::ostream& out)
    {
        pii_tagger_record record;
        record.trained = tagger.trained;
        record.hash_bits = tagger.feature_space.hash_bits();
        record.weights = tagger.w;
        write_pii_tagger_record(record, out);
    }
}
