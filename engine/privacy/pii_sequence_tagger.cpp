#include "engine/privacy/pii_sequence_tagger.h"

#include "engine/privacy/pii_labels.h"
#include "engine/privacy/pii_tagger_tokens.h"

#include <dlib/assert.h>
#include <dlib/matrix.h>
#include <dlib/optimization/find_max_factor_graph_viterbi.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

        // Street abbreviations whose period belongs to the address ("2º dcha.",
        // "High St.").
        bool street_abbreviation(std::string_view word)
        {
            static constexpr std::string_view words[] = {"dcha", "izda", "izq", "St",  "Rd",  "Ave",
                                                         "Av",   "Avda", "Str", "str",  "Pl",  "Sq",  "Ln",
                                                         "Dr",   "Bd",   "bd",  "Blvd", "Ct",  "Gdns", "Cres"};
            for (std::string_view w : words)
                if (w == word)
                    return true;
            return false;
        }

        // A period that ends a sentence after a street, postcode or town is no
        // part of it ("... 69003 Lyon."): the continue label of such a final
        // "." token becomes outside, unless the word before it is a street
        // abbreviation.
        void drop_final_periods(const std::string& text, const std::vector<pii_tagger_token>& tokens,
                                std::vector<unsigned long>& labels)
        {
            constexpr unsigned long street = 8, postcode = 10, town = 12;  // continue labels
            for (std::size_t t = 1; t < tokens.size(); ++t) {
                const unsigned long y = labels[t];
                if (y != street && y != postcode && y != town)
                    continue;
                if (tokens[t].second != tokens[t].first + 1 || text[tokens[t].first] != '.')
                    continue;
                if (t + 1 < tokens.size() && labels[t + 1] == y)
                    continue;
                const std::uint64_t after = tokens[t].second;
                if (after < text.size() && text[after] != ' ' && text[after] != '\n' && text[after] != '\r' &&
                    text[after] != '\t')
                    continue;
                const auto& before = tokens[t - 1];
                if (y == street && street_abbreviation(std::string_view(text).substr(before.first, before.second - before.first)))
                    continue;
                labels[t] = 0;
            }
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

    namespace
    {
        // The first step of pii_weight_index for each label.
        struct label_keys
        {
            std::uint64_t key[L];
            constexpr label_keys() : key()
            {
                for (unsigned long y = 0; y < L; ++y)
                    key[y] = (static_cast<std::uint64_t>(y) + 1) * 0x9E3779B97F4A7C15ULL;
            }
        };
        constexpr label_keys keys;

        inline std::uint64_t weight_slot(unsigned long y, std::uint32_t f, std::uint64_t mask)
        {
            std::uint64_t x = keys.key[y] ^ f;
            x = (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ULL;
            return (static_cast<std::uint32_t>(x) ^ static_cast<std::uint32_t>(x >> 32)) & mask;
        }

        // The emission weights of every label for one feature id, kept per
        // thread in a direct-mapped cache: two lines read instead of fifteen
        // scattered ones for the ids that come back (the fixed features,
        // shapes, frequent words). They are kept as doubles (each float
        // weight widened exactly), so that the sums add them as they are. A
        // sixteenth lane, always zero, lets the sums run in whole vectors.
        //
        // The lanes hold the labels in the order of the search's vectors:
        // outside and the begin labels first, then the continue labels
        // 2, 4, ..., 14; the emissions and the trellis rows keep that order.
        constexpr unsigned long lanes = 16;
        struct alignas(64) weight_row
        {
            double w[lanes];
        };
        static_assert(sizeof(weight_row) == 128 && L < lanes);

        // The labels that may follow any label (outside and the begin
        // labels): the first lanes.
        constexpr unsigned long opening_labels[] = {0, 1, 3, 5, 7, 9, 11, 13};
        constexpr unsigned long opening_count = sizeof opening_labels / sizeof opening_labels[0];
        constexpr unsigned long pad_lane = L;

        struct lane_maps
        {
            unsigned long label_of[lanes];  // pad_lane: none
            unsigned long lane_of[L];
            constexpr lane_maps() : label_of(), lane_of()
            {
                for (unsigned long j = 0; j < opening_count; ++j)
                    label_of[j] = opening_labels[j];
                for (unsigned long k = 0; k < (L - 1) / 2; ++k)
                    label_of[opening_count + k] = 2 * k + 2;
                label_of[pad_lane] = L;
                for (unsigned long j = 0; j < L; ++j)
                    lane_of[label_of[j]] = j;
            }
        };
        constexpr lane_maps lane_map;
        static_assert(opening_count + (L - 1) / 2 == L && lane_map.lane_of[2] == opening_count);
        constexpr unsigned row_cache_bits = 12;

        std::uint32_t row_slot(std::uint32_t f) { return (f * 0x9E3779B1u) >> (32 - row_cache_bits); }

        std::atomic<std::uint64_t> last_identity{0};

        // The sums of a token's first features, those of its own text alone
        // (pii_flat_features::own), kept per thread for recent words: the
        // rest of the token's sum goes on from them, so each lane adds the
        // same values in the same order as from zero. An entry is found by
        // the word's "w" id and taken only when all its ids are the same.
        constexpr std::size_t most_own = 1 + 12 + 12;
        struct alignas(64) own_sums
        {
            double sums[lanes];
            std::uint32_t count;  // 0: empty
            std::uint32_t ids[most_own];
        };
        constexpr unsigned own_cache_bits = 10;

        std::uint32_t own_slot(std::uint32_t word_id) { return (word_id * 0x9E3779B1u) >> (32 - own_cache_bits); }

        // The storage find reuses on its thread.
        struct tagger_scratch
        {
            std::uint64_t owner = 0;  // the identity of the tagger whose rows the cache holds
            std::unique_ptr<weight_row[]> rows;
            std::unique_ptr<std::uint32_t[]> row_keys;  // the feature id of each row
            std::unique_ptr<own_sums[]> owns;
            pii_flat_features features;
            std::vector<double> emissions, best;
            std::vector<unsigned char> back;
            std::vector<unsigned long> labels;
            std::vector<double> confidences;

            // Empties the cache for another tagger: an empty slot holds a key
            // that does not map to it.
            void take_rows_of(std::uint64_t identity)
            {
                constexpr std::size_t count = std::size_t(1) << row_cache_bits;
                constexpr std::size_t own_count = std::size_t(1) << own_cache_bits;
                if (!rows) {
                    rows.reset(new weight_row[count]);
                    row_keys.reset(new std::uint32_t[count]);
                    owns.reset(new own_sums[own_count]);
                }
                for (std::size_t i = 0; i < count; ++i) {
                    row_keys[i] = i == 0 ? 1 : 0;
                    rows[i].w[pad_lane] = 0.0;
                }
                for (std::size_t i = 0; i < own_count; ++i)
                    owns[i].count = 0;
                owner = identity;
            }

            void trim()
            {
                features.trim();
                if (best.capacity() > (std::size_t(1) << 16) * lanes) {
                    emissions = {};
                    best = {};
                    back = {};
                    labels = {};
                    confidences = {};
                }
            }
        };

        tagger_scratch& thread_scratch()
        {
            thread_local tagger_scratch scratch;
            return scratch;
        }

        // The emissions of one token: to[y] is from[y] plus the rows' lane y
        // in the features' order, each lane summed on its own as the scalar
        // sums of emission() (from zeros, or from the sums of the token's
        // first features); from and to hold all the lanes.
        template <typename ROW_OF>
        inline void sum_rows(const std::uint32_t* ids, std::size_t count, ROW_OF row_of, const double* from,
                             double* to)
        {
#if defined(__SSE2__)
            // Eight named accumulators rather than an array: the compiler
            // keeps them in registers instead of storing them back on every
            // feature.
            static_assert(lanes == 16);
            __m128d s0 = _mm_loadu_pd(from), s1 = _mm_loadu_pd(from + 2), s2 = _mm_loadu_pd(from + 4),
                    s3 = _mm_loadu_pd(from + 6), s4 = _mm_loadu_pd(from + 8), s5 = _mm_loadu_pd(from + 10),
                    s6 = _mm_loadu_pd(from + 12), s7 = _mm_loadu_pd(from + 14);
            for (std::size_t k = 0; k < count; ++k) {
                const double* w = row_of(ids[k]).w;
                s0 = _mm_add_pd(s0, _mm_load_pd(w));
                s1 = _mm_add_pd(s1, _mm_load_pd(w + 2));
                s2 = _mm_add_pd(s2, _mm_load_pd(w + 4));
                s3 = _mm_add_pd(s3, _mm_load_pd(w + 6));
                s4 = _mm_add_pd(s4, _mm_load_pd(w + 8));
                s5 = _mm_add_pd(s5, _mm_load_pd(w + 10));
                s6 = _mm_add_pd(s6, _mm_load_pd(w + 12));
                s7 = _mm_add_pd(s7, _mm_load_pd(w + 14));
            }
            _mm_storeu_pd(to, s0);
            _mm_storeu_pd(to + 2, s1);
            _mm_storeu_pd(to + 4, s2);
            _mm_storeu_pd(to + 6, s3);
            _mm_storeu_pd(to + 8, s4);
            _mm_storeu_pd(to + 10, s5);
            _mm_storeu_pd(to + 12, s6);
            _mm_storeu_pd(to + 14, s7);
#else
            double sums[lanes];
            std::memcpy(sums, from, sizeof sums);
            for (std::size_t k = 0; k < count; ++k) {
                const weight_row& row = row_of(ids[k]);
                for (unsigned long y = 0; y < lanes; ++y)
                    sums[y] += row.w[y];
            }
            std::memcpy(to, sums, sizeof sums);
#endif
        }

        // One step of the search: for every label y the best of
        // (emission + transition) + previous score over the allowed previous
        // labels p in order, the first of equal ones, from minus infinity
        // and 0 - as find_max_factor_graph_viterbi, where the forbidden
        // pairs score minus infinity and are never taken. The rows are in
        // lane order; opening holds the transitions of each previous label
        // to the opening lanes, from_begin and from_itself those to each
        // continue lane from its begin label and from itself. The labels
        // that may follow any label go through all previous labels in
        // vectors, each lane on its own; a continue label has two allowed
        // previous labels (its begin, then itself), none after a line break.
        // The pad lane's values are never read.
        inline void search_step(const double* et, const std::array<double, opening_count>* opening,
                                const double* from_begin, const double* from_itself, const double* previous,
                                bool line_break, double* top, unsigned char* from)
        {
#if defined(__SSE2__)
            // Named vectors rather than arrays, so that they stay in
            // registers through the loop.
            static_assert(opening_count == 8 && lanes == 16);
            const __m128d e0 = _mm_loadu_pd(et), e1 = _mm_loadu_pd(et + 2), e2 = _mm_loadu_pd(et + 4),
                          e3 = _mm_loadu_pd(et + 6);
            __m128d t0 = _mm_set1_pd(minus_infinity), t1 = t0, t2 = t0, t3 = t0;
            __m128d f0 = _mm_setzero_pd(), f1 = f0, f2 = f0, f3 = f0;
            // The label number p in both lanes, counted up by adding one
            // (exact for these small integers).
            __m128d label = _mm_setzero_pd();
            const __m128d step = _mm_set1_pd(1.0);
            // The labels only grow, so the label of the best so far is the
            // greatest of 0 and the labels that were better (from >= 0):
            // max(from, better & p) is better ? p : from.
            const auto lane_pair = [&](__m128d e, const double* opening_pair, __m128d before, __m128d& t, __m128d& f) {
                const __m128d value = _mm_add_pd(_mm_add_pd(e, _mm_loadu_pd(opening_pair)), before);
                const __m128d better = _mm_cmpgt_pd(value, t);
                // maxpd gives its first operand when it is greater, else
                // the second (NaN, equal): value > top ? value : top.
                t = _mm_max_pd(value, t);
                f = _mm_max_pd(f, _mm_and_pd(better, label));
            };
#pragma GCC unroll 15
            for (unsigned long p = 0; p < L; ++p) {
                const __m128d before = _mm_set1_pd(previous[lane_map.lane_of[p]]);
                const double* row = opening[p].data();
                lane_pair(e0, row, before, t0, f0);
                lane_pair(e1, row + 2, before, t1, f1);
                lane_pair(e2, row + 4, before, t2, f2);
                lane_pair(e3, row + 6, before, t3, f3);
                label = _mm_add_pd(label, step);
            }
            _mm_storeu_pd(top, t0);
            _mm_storeu_pd(top + 2, t1);
            _mm_storeu_pd(top + 4, t2);
            _mm_storeu_pd(top + 6, t3);
            // Continue lane 8 + k is label 2k + 2, whose begin label 2k + 1
            // is in lane k + 1.
            __m128d c0 = _mm_set1_pd(minus_infinity), c1 = c0, c2 = c0, c3 = c0;
            __m128d g0 = _mm_setzero_pd(), g1 = g0, g2 = g0, g3 = g0;
            if (!line_break) {
                const auto continue_pair = [&](unsigned long k, __m128d& t, __m128d& f) {
                    const __m128d e = _mm_loadu_pd(et + opening_count + k);
                    const __m128d begin_label =
                        _mm_set_pd(static_cast<double>(2 * k + 3), static_cast<double>(2 * k + 1));
                    const __m128d own_label = _mm_add_pd(begin_label, step);
                    const __m128d by_begin =
                        _mm_add_pd(_mm_add_pd(e, _mm_loadu_pd(from_begin + k)), _mm_loadu_pd(previous + k + 1));
                    __m128d better = _mm_cmpgt_pd(by_begin, t);
                    t = _mm_max_pd(by_begin, t);
                    f = _mm_and_pd(better, begin_label);
                    const __m128d by_itself = _mm_add_pd(_mm_add_pd(e, _mm_loadu_pd(from_itself + k)),
                                                         _mm_loadu_pd(previous + opening_count + k));
                    better = _mm_cmpgt_pd(by_itself, t);
                    t = _mm_max_pd(by_itself, t);
                    f = _mm_max_pd(f, _mm_and_pd(better, own_label));
                };
                continue_pair(0, c0, g0);
                continue_pair(2, c1, g1);
                continue_pair(4, c2, g2);
                continue_pair(6, c3, g3);
            }
            _mm_storeu_pd(top + 8, c0);
            _mm_storeu_pd(top + 10, c1);
            _mm_storeu_pd(top + 12, c2);
            _mm_storeu_pd(top + 14, c3);
            // The sixteen label numbers, exact small integers, as bytes.
            const auto four = [](__m128d a, __m128d b) {
                return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
            };
            const __m128i opening_from = _mm_packs_epi32(four(f0, f1), four(f2, f3));
            const __m128i continue_from = _mm_packs_epi32(four(g0, g1), four(g2, g3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(from), _mm_packus_epi16(opening_from, continue_from));
#else
            for (unsigned long j = 0; j < opening_count; ++j) {
                double best_value = minus_infinity;
                unsigned long best_from = 0;
                for (unsigned long p = 0; p < L; ++p) {
                    const double value = (et[j] + opening[p][j]) + previous[lane_map.lane_of[p]];
                    if (value > best_value) {
                        best_value = value;
                        best_from = p;
                    }
                }
                top[j] = best_value;
                from[j] = static_cast<unsigned char>(best_from);
            }
            for (unsigned long k = 0; k < lanes - opening_count; ++k) {
                const unsigned long j = opening_count + k;
                double best_value = minus_infinity;
                unsigned long best_from = 0;
                if (!line_break) {
                    const double by_begin = (et[j] + from_begin[k]) + previous[k + 1];
                    if (by_begin > best_value) {
                        best_value = by_begin;
                        best_from = 2 * k + 1;
                    }
                    const double by_itself = (et[j] + from_itself[k]) + previous[j];
                    if (by_itself > best_value) {
                        best_value = by_itself;
                        best_from = 2 * k + 2;
                    }
                }
                top[j] = best_value;
                from[j] = static_cast<unsigned char>(best_from);
            }
#endif
        }
    }

    std::uint64_t pii_weight_index(unsigned long y, std::uint32_t f, unsigned long hash_bits)
    {
        std::uint64_t x = ((static_cast<std::uint64_t>(y) + 1) * 0x9E3779B97F4A7C15ULL) ^ f;
        x = (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ULL;
        return (static_cast<std::uint32_t>(x) ^ static_cast<std::uint32_t>(x >> 32)) & ((1ULL << hash_bits) - 1);
    }

    pii_sequence_tagger::pii_sequence_tagger() : feature_space(20), w(pii_tagger_weight_count(20), 0.0) { prepare(); }

    pii_sequence_tagger::pii_sequence_tagger(const pii_tagger_record& record)
        : trained(record.trained), feature_space(record.hash_bits), w(record.weights)
    {
        DLIB_CASSERT(w.size() == pii_tagger_weight_count(record.hash_bits));
        prepare();
    }

    void pii_sequence_tagger::prepare()
    {
        identity = ++last_identity;
        narrow = {};
        opening_transitions = {};
        if (!trained)
            return;
        const double* transitions = w.data() + (std::size_t(1) << feature_space.hash_bits());
        opening_transitions.resize(L);
        for (unsigned long p = 0; p < L; ++p)
            for (unsigned long j = 0; j < opening_count; ++j)
                opening_transitions[p][j] = transitions[L * p + opening_labels[j]];
        continue_from_begin = {};
        continue_from_itself = {};
        for (unsigned long k = 0; k < (L - 1) / 2; ++k) {
            const unsigned long y = 2 * k + 2;
            continue_from_begin[k] = transitions[L * (y - 1) + y];
            continue_from_itself[k] = transitions[L * y + y];
        }
        const std::size_t count = std::size_t(1) << feature_space.hash_bits();
        narrow.assign(count, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            narrow[i] = static_cast<float>(w[i]);
            // A weight a float does not hold exactly leaves the doubles in use.
            if (static_cast<double>(narrow[i]) != w[i] || std::signbit(narrow[i]) != std::signbit(w[i])) {
                narrow = {};
                return;
            }
        }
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
        tagger_scratch& scratch = thread_scratch();
        const pii_flat_features& x = scratch.features;
        pii_tagger_flat_features(text, tokens, scratch.features);
        const std::size_t n = tokens.size();
        const std::uint64_t mask = (std::uint64_t(1) << feature_space.hash_bits()) - 1;

        // Emissions: each label's weights summed in the features' order, as
        // emission() sums them; a row of lanes per token.
        std::vector<double>& e = scratch.emissions;
        e.resize(n * lanes);
        if (!narrow.empty()) {
            if (scratch.owner != identity)
                scratch.take_rows_of(identity);
            weight_row* rows = scratch.rows.get();
            std::uint32_t* row_keys = scratch.row_keys.get();
            const auto row_of = [&](std::uint32_t f) -> const weight_row& {
                const std::uint32_t slot = row_slot(f);
                weight_row& row = rows[slot];
                if (row_keys[slot] != f) {
#pragma GCC unroll 15
                    for (unsigned long j = 0; j < L; ++j)
                        row.w[j] = narrow[weight_slot(lane_map.label_of[j], f, mask)];
                    row_keys[slot] = f;
                }
                return row;
            };
            own_sums* owns = scratch.owns.get();
            static constexpr double zeros[lanes] = {};
            for (std::size_t t = 0; t < n; ++t) {
                const std::uint32_t* ids = x.ids.data() + x.starts[t];
                const std::size_t count = x.starts[t + 1] - x.starts[t];
                const std::size_t own = x.own[t];
                double* sums = &e[t * lanes];
                if (own >= 2 && own <= most_own) {
                    own_sums& o = owns[own_slot(ids[1])];
                    if (o.count != own || std::memcmp(o.ids, ids, own * sizeof *ids) != 0) {
                        sum_rows(ids, own, row_of, zeros, o.sums);
                        std::memcpy(o.ids, ids, own * sizeof *ids);
                        o.count = static_cast<std::uint32_t>(own);
                    }
                    sum_rows(ids + own, count - own, row_of, o.sums, sums);
                } else {
                    sum_rows(ids, count, row_of, zeros, sums);
                }
            }
        } else {
            for (std::size_t t = 0; t < n; ++t) {
                double sums[L] = {};
                for (std::uint32_t k = x.starts[t]; k < x.starts[t + 1]; ++k)
                    for (unsigned long y = 0; y < L; ++y)
                        sums[y] += w[weight_slot(y, x.ids[k], mask)];
                for (unsigned long j = 0; j < L; ++j)
                    e[t * lanes + j] = sums[lane_map.label_of[j]];
                e[t * lanes + pad_lane] = 0;
            }
        }

        // Viterbi over the flat trellis, with the sums, the order of the
        // candidates and the ties of find_max_factor_graph_viterbi; a row of
        // lanes per token.
        const double* transitions = w.data() + mask + 1;
        std::vector<double>& best = scratch.best;
        std::vector<unsigned char>& back = scratch.back;
        best.resize(n * lanes);
        back.resize(n * lanes);
        for (unsigned long j = 0; j < lanes; ++j) {
            const unsigned long y = lane_map.label_of[j];
            best[j] = j == pad_lane || is_continue(y) ? minus_infinity : e[j] + transitions[L * L + y];
            back[j] = 0;
        }
        {
            // Plain pointers: the stores through them cannot touch the
            // vectors' own members, so nothing is read again per label.
            double* best_at = best.data();
            unsigned char* back_at = back.data();
            const double* e_at = e.data();
            const char* line_break = x.line_break.data();
            const std::array<double, opening_count>* opening = opening_transitions.data();
            for (std::size_t t = 1; t < n; ++t)
                search_step(e_at + t * lanes, opening, continue_from_begin.data(), continue_from_itself.data(),
                            best_at + (t - 1) * lanes, line_break[t] != 0, best_at + t * lanes, back_at + t * lanes);
        }
        std::vector<unsigned long>& labels = scratch.labels;
        labels.resize(n);
        {
            unsigned long from = 0;
            double top = minus_infinity;
            for (unsigned long y = 0; y < L; ++y)
                if (best[(n - 1) * lanes + lane_map.lane_of[y]] > top) {
                    top = best[(n - 1) * lanes + lane_map.lane_of[y]];
                    from = y;
                }
            for (std::size_t t = n; t-- > 0;) {
                labels[t] = from;
                from = back[t * lanes + lane_map.lane_of[from]];
            }
        }

        drop_final_periods(text, tokens, labels);

        std::vector<double>& confidences = scratch.confidences;
        confidences.assign(n, 1.0);
        for (std::size_t t = 0; t < n; ++t) {
            const unsigned long y = labels[t];
            if (y == 0)
                continue;
            const double s = e[t * lanes + lane_map.lane_of[y]] - e[t * lanes + lane_map.lane_of[0]];
            confidences[t] = 1.0 / (1.0 + std::exp(-s));
        }
        std::vector<pii_span> spans = pii_bio_to_spans(tokens, labels, confidences);
        scratch.trim();
        return spans;
    }

    void deserialize(pii_sequence_tagger& tagger, std::istream& in)
    {
        pii_tagger_record record = read_pii_tagger_record(in);
        tagger.feature_space = pii_tagger_features(record.hash_bits);
        tagger.w = std::move(record.weights);
        tagger.trained = record.trained;
        tagger.prepare();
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
