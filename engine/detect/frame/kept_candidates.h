// The candidates of the rule pass's families as the scans hold them: in
// full while a pass fills them, in 12 bytes a candidate once kept for a
// later pass over the same text (the learning pass keeps them for every
// text of a document, and value-dense texts have many).
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dlib
{
    // The scores the families give most: a kept candidate reads one of them
    // from here, any other from the scores kept before its vector's
    // candidates.
    inline constexpr double common_scores[] = {1.0, 0.99, 0.97, 0.95, 0.9, 0.85, 0.8, 0.75, 0.7, 0.6, 0.5};
    inline constexpr std::size_t common_score_count = std::size(common_scores);

    // A candidate in 12 bytes: the first code point in 32 bits, the length
    // and the priority in 16, the kind in 8, the flags a bit each, and the
    // score as its place in common_scores, or past them among the scores
    // kept before the candidates (the families give few scores, so a
    // text's candidates share a handful).
    struct kept_candidate
    {
        std::uint32_t begin = 0;
        std::uint16_t length = 0;
        std::int16_t priority = 0;
        std::uint8_t kind = 0;
        std::uint8_t flags = 0;
        std::uint8_t score = 0;

        enum : std::uint8_t { vouched = 1, anchored = 2, from_model = 4, known_kind = 8, acronym = 16 };

        static bool fits(const rule_span& span) noexcept
        {
            return span.begin <= span.end && span.end <= std::numeric_limits<std::uint32_t>::max() &&
                   span.end - span.begin <= std::numeric_limits<std::uint16_t>::max() &&
                   span.priority >= std::numeric_limits<std::int16_t>::min() &&
                   span.priority <= std::numeric_limits<std::int16_t>::max() && span.kind >= 0 &&
                   span.kind <= std::numeric_limits<std::uint8_t>::max();
        }
        // For a span that fits, whose score is at score (see span).
        static kept_candidate of(const rule_span& span, std::uint8_t score) noexcept
        {
            return {static_cast<std::uint32_t>(span.begin),
                    static_cast<std::uint16_t>(span.end - span.begin),
                    static_cast<std::int16_t>(span.priority),
                    static_cast<std::uint8_t>(span.kind),
                    static_cast<std::uint8_t>((span.vouched ? vouched : 0) | (span.anchored ? anchored : 0) |
                                              (span.from_model ? from_model : 0) |
                                              (span.known_kind ? known_kind : 0) | (span.acronym ? acronym : 0)),
                    score};
        }
        // own_scores: those kept before the candidates.
        rule_span span(const double* own_scores) const noexcept
        {
            rule_span s;
            s.begin = begin;
            s.end = std::uint64_t{begin} + length;
            s.kind = kind;
            s.priority = priority;
            s.score = score < common_score_count ? common_scores[score] : own_scores[score - common_score_count];
            s.vouched = (flags & vouched) != 0;
            s.anchored = (flags & anchored) != 0;
            s.from_model = (flags & from_model) != 0;
            s.known_kind = (flags & known_kind) != 0;
            s.acronym = (flags & acronym) != 0;
            return s;
        }
    };
    static_assert(sizeof(kept_candidate) == 12);

    // The candidates of one family step in 16 bytes: while a pass fills
    // them, they own a block of the heap in full; a kept record views them
    // in its own piece (see keep_at), as kept_candidate after their
    // distinct scores but the common ones, or in full when one does not fit
    // that form or those scores are more than max_scores. Either way they
    // read back as the full candidates, exactly.
    class candidate_vector
    {
    public:
        using size_type = std::size_t;
        static constexpr std::size_t max_scores = 16;
        // Of the elements in a kept piece: the scores' and the candidates'.
        static constexpr std::size_t kept_alignment = alignof(rule_span);

        candidate_vector() noexcept = default;
        candidate_vector(const candidate_vector&) = delete;
        candidate_vector& operator=(const candidate_vector&) = delete;
        candidate_vector(candidate_vector&& other) noexcept
            : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
              scores_(std::exchange(other.scores_, 0)), compact_(std::exchange(other.compact_, false)),
              owned_(std::exchange(other.owned_, false))
        {
        }
        candidate_vector& operator=(candidate_vector&& other) noexcept
        {
            if (this != &other) {
                free();
                data_ = std::exchange(other.data_, nullptr);
                size_ = std::exchange(other.size_, 0);
                scores_ = std::exchange(other.scores_, 0);
                compact_ = std::exchange(other.compact_, false);
                owned_ = std::exchange(other.owned_, false);
            }
            return *this;
        }
        ~candidate_vector() { free(); }

        // The candidates [first, last) in full, in a block of their own.
        template <typename Iterator>
        void assign(Iterator first, Iterator last)
        {
            const auto n = static_cast<size_type>(std::distance(first, last));
            if (n > std::numeric_limits<std::uint32_t>::max() / 2)
                throw std::length_error("candidate_vector: too many candidates");
            rule_span* block = n != 0 ? static_cast<rule_span*>(::operator new(n * sizeof(rule_span))) : nullptr;
            std::copy(first, last, block);
            free();
            data_ = block;
            size_ = static_cast<std::uint32_t>(n);
            owned_ = n != 0;
        }

        size_type size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        // Whether they lie in the 12-byte form.
        bool compact() const noexcept { return compact_; }
        // Where the elements lie.
        const void* data() const noexcept { return data_; }

        rule_span operator[](size_type k) const noexcept
        {
            return compact() ? compact_data()[k].span(scores()) : full_data()[k];
        }
        void append_to(std::vector<rule_span>& out) const
        {
            if (!compact()) {
                out.insert(out.end(), full_data(), full_data() + size_);
                return;
            }
            out.reserve(out.size() + size_);
            const kept_candidate* const candidates = compact_data();
            for (size_type k = 0; k < size_; ++k)
                out.push_back(candidates[k].span(scores()));
        }

        // Reads the candidates in turn, by value.
        class const_iterator
        {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = rule_span;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = rule_span;
            const_iterator(const candidate_vector* v, size_type k) noexcept : v_(v), k_(k) {}
            rule_span operator*() const noexcept { return (*v_)[k_]; }
            const_iterator& operator++() noexcept
            {
                ++k_;
                return *this;
            }
            bool operator==(const const_iterator& other) const noexcept { return k_ == other.k_; }

        private:
            const candidate_vector* v_;
            size_type k_;
        };
        const_iterator begin() const noexcept { return {this, 0}; }
        const_iterator end() const noexcept { return {this, size_}; }

        // How kept candidates lie, for a record that holds it apart: the
        // count of the scores kept before them, or in_full.
        static constexpr std::uint8_t in_full = 0xFF;
        std::uint8_t form() const noexcept { return compact_ ? scores_ : in_full; }
        // Views the n candidates kept at in form (of keep_at there).
        static candidate_vector viewing(const void* at, size_type n, std::uint8_t form) noexcept
        {
            candidate_vector kept;
            if (n == 0)
                return kept;
            kept.data_ = const_cast<void*>(at);
            kept.size_ = static_cast<std::uint32_t>(n);
            kept.compact_ = form != in_full;
            kept.scores_ = kept.compact_ ? form : 0;
            return kept;
        }

        // The bytes the candidates take in a kept piece, from an address
        // aligned to kept_alignment.
        size_type kept_bytes() const noexcept
        {
            std::size_t scores = 0;
            return kept_bytes(size_, kept_scores(nullptr, scores) ? static_cast<std::uint8_t>(scores) : in_full);
        }
        // Those of n candidates kept in form.
        static size_type kept_bytes(size_type n, std::uint8_t form) noexcept
        {
            return form == in_full ? n * sizeof(rule_span) : form * sizeof(double) + n * sizeof(kept_candidate);
        }
        // Writes the candidates at (kept_bytes there) and views them there.
        candidate_vector keep_at(void* at) const noexcept
        {
            candidate_vector kept;
            if (size_ == 0)
                return kept;
            kept.data_ = at;
            kept.size_ = size_;
            double* const scores = static_cast<double*>(at);
            std::size_t n_scores = 0;
            if (!kept_scores(scores, n_scores)) {
                rule_span* to = static_cast<rule_span*>(at);
                each([&](const rule_span& span) { *to++ = span; });
                return kept;
            }
            kept.scores_ = static_cast<std::uint8_t>(n_scores);
            kept.compact_ = true;
            auto* to = reinterpret_cast<kept_candidate*>(scores + n_scores);
            score_places places;
            each([&](const rule_span& span) {
                *to++ = kept_candidate::of(span, static_cast<std::uint8_t>(places.of(scores, n_scores, span.score)));
            });
            return kept;
        }

    private:
        const rule_span* full_data() const noexcept { return static_cast<const rule_span*>(data_); }
        const double* scores() const noexcept { return static_cast<const double*>(data_); }
        const kept_candidate* compact_data() const noexcept
        {
            return reinterpret_cast<const kept_candidate*>(scores() + scores_);
        }

        // Scores are the same when their bits are (-0.0 is not 0.0).
        static bool same_score(double a, double b) noexcept
        {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, &a, sizeof(x));
            std::memcpy(&y, &b, sizeof(y));
            return x == y;
        }
        static std::size_t place_in(const double* scores, std::size_t n, double score) noexcept
        {
            std::size_t k = 0;
            while (k < n && !same_score(scores[k], score))
                ++k;
            return k;
        }
        // The place of a score for kept_candidate, among the n own scores
        // past the common ones (common_score_count + n when not there), the
        // last one's remembered: a family's candidates come in runs of one
        // score.
        struct score_places
        {
            bool any = false;
            double last = 0.0;
            std::size_t last_place = 0;

            std::size_t of(const double* own, std::size_t n, double score) noexcept
            {
                if (any && same_score(score, last))
                    return last_place;
                const std::size_t common = place_in(common_scores, common_score_count, score);
                const std::size_t place =
                    common < common_score_count ? common : common_score_count + place_in(own, n, score);
                // A score not found is not remembered: its place changes once it is added.
                any = place != common_score_count + n;
                last = score;
                last_place = place;
                return place;
            }
        };
        // f on each candidate in turn.
        template <typename F>
        void each(F&& f) const
        {
            if (!compact()) {
                for (const rule_span& span : std::span<const rule_span>(full_data(), size_))
                    f(span);
                return;
            }
            for (size_type k = 0; k < size_; ++k)
                f(compact_data()[k].span(scores()));
        }
        // Whether the candidates all fit the 12-byte form; if so, n counts
        // their distinct scores but the common ones, in the order they come,
        // written to own when not null.
        bool kept_scores(double* own, std::size_t& n) const noexcept
        {
            double found[max_scores];
            n = 0;
            bool fit = true;
            score_places places;
            each([&](const rule_span& span) {
                if (!fit)
                    return;
                if (!kept_candidate::fits(span)) {
                    fit = false;
                    return;
                }
                if (places.of(found, n, span.score) == common_score_count + n) {
                    if (n == max_scores) {
                        fit = false;
                        return;
                    }
                    found[n++] = span.score;
                }
            });
            if (!fit)
                return false;
            if (own != nullptr)
                std::copy(found, found + n, own);
            return true;
        }
        void free() noexcept
        {
            if (owned_)
                ::operator delete(data_);
            data_ = nullptr;
            size_ = 0;
            scores_ = 0;
            compact_ = false;
            owned_ = false;
        }

        void* data_ = nullptr;
        std::uint32_t size_ = 0;
        // When compact: the scores kept before the candidates.
        std::uint8_t scores_ = 0;
        bool compact_ = false;
        bool owned_ = false;
    };
}
