// The imposed terms of the host: finding them in a text and putting them
// into the detected spans.
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/frame/span_trimming.h"
#include "engine/detect/frame/term_tokenizer.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Kinds whose values are words: a piece that a term cuts out of them
        // loses the punctuation at its edges.
        bool is_name_like(std::int32_t kind) noexcept
        {
            switch (kind) {
            case KIND_PERSON:
            case KIND_ORG:
            case KIND_LOCATION:
            case KIND_ADDRESS:
            case KIND_TITLE:
            case KIND_GENDER:
            case KIND_NATIONALITY:
                return true;
            default:
                return false;
            }
        }

        bool by_begin(const detected_span& a, const detected_span& b) { return a.begin < b.begin; }

        // The matches of the detector's terms in the text into found,
        // sorted by their beginnings, the longest first among equals (not
        // yet freed of overlaps).
        void sorted_term_matches(std::string_view text, const pii_detector& detector, std::vector<term_match>& found)
        {
            // At most one match begins at a word and they come in the order
            // of their beginnings, so this sort finds them in order already.
            tokenize_skipping_tags(text, detector, found);
            const auto before = [](const term_match& a, const term_match& b) {
                return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
            };
            if (!std::is_sorted(found.begin(), found.end(), before))
                std::stable_sort(found.begin(), found.end(), before);
        }
    }

    std::vector<term_match> pii_detector::term_tokens(std::string_view text) const
    {
        std::vector<term_match> found;
        sorted_term_matches(text, *this, found);
        // The matches that overlap none kept before them, in place.
        std::size_t kept = 0;
        for (const term_match& m : found)
            if (kept == 0 || m.begin >= found[kept - 1].end)
                found[kept++] = m;
        found.resize(kept);
        return found;
    }

    void pii_detector::merge_imposed_terms(std::string_view text, std::vector<detected_span>& spans) const
    {
        // The matches and the pieces of the spans go into storage kept on
        // the thread (nothing here comes back to this function).
        thread_local std::vector<term_match> match_scratch;
        std::vector<term_match>& kept = match_scratch;
        // A long text's matches do not stay on the thread.
        struct release_long_matches
        {
            std::vector<term_match>& matches;
            ~release_long_matches()
            {
                if (matches.capacity() > 4096) {
                    matches.clear();
                    matches.shrink_to_fit();
                }
            }
        } release{kept};
        sorted_term_matches(text, *this, kept);
        if (kept.empty())
            return;
        // Spans mostly come sorted; a sorted range is its own stable sort.
        if (!std::is_sorted(spans.begin(), spans.end(), by_begin))
            std::stable_sort(spans.begin(), spans.end(), by_begin);

        // The terms of term_tokens, in one pass with the next step: a match
        // that overlaps one kept before it there goes (the end of the last
        // such one is end_of_token, whether or not it stays below). Then a
        // value of another kind that already covers a term keeps it; the
        // others are kept in place, in their order.
        std::size_t kept_count = 0;
        std::uint64_t end_of_token = 0;
        bool any_token = false;
        // The first span that begins after the term, found by a walk that
        // goes on from term to term as they come in the order of their
        // beginnings.
        auto after = spans.begin();
        for (const term_match& m : kept) {
            if (any_token && m.begin < end_of_token)
                continue;
            any_token = true;
            end_of_token = m.end;
            while (after != spans.end() && after->begin <= m.begin)
                ++after;
            if (after != spans.begin()) {
                const detected_span& s = *(after - 1);
                if (!is_name_like(s.kind) && s.end >= m.end)
                    continue;
            }
            kept[kept_count++] = m;
        }
        kept.resize(kept_count);
        if (kept.empty())
            return;

        // The pieces of the spans go first into their storage, then with
        // the terms into spans, whose own storage is reused.
        thread_local std::vector<detected_span> piece_scratch;
        std::vector<detected_span>& merged = piece_scratch;
        merged.clear();
        auto keep_piece = [&](const detected_span& span, std::uint64_t first, std::uint64_t end) {
            if (is_name_like(span.kind)) {
                keep_trimmed_remainder(text, span, first, end, merged);
                return;
            }
            // Other values keep their own punctuation ("+33", "(212)", "::1");
            // a piece without a letter or digit is no value.
            std::uint64_t a = first;
            std::uint64_t b = end;
            if (!trim_to_letters_and_digits(text, a, b))
                return;
            detected_span piece = span;
            piece.begin = first;
            piece.end = end;
            merged.push_back(piece);
        };
        // The first term that ends after the span's beginning, found by a
        // walk that goes on from span to span (matches are disjoint and
        // sorted, so their ends are sorted too, and so are the spans).
        auto first_term = kept.begin();
        for (const detected_span& span : spans) {
            while (first_term != kept.end() && first_term->end <= span.begin)
                ++first_term;
            auto m = first_term;
            if (m == kept.end() || m->begin >= span.end) {
                merged.push_back(span);
                continue;
            }
            std::uint64_t position = span.begin;
            for (; m != kept.end() && m->begin < span.end; ++m) {
                if (m->begin > position)
                    keep_piece(span, position, m->begin);
                position = std::max(position, m->end);
            }
            if (position < span.end)
                keep_piece(span, position, span.end);
        }
        // The spans are all read: what they become is written over them.
        std::vector<detected_span>& result = spans;
        result.clear();
        result.reserve(merged.size() + kept.size());
        // The terms are sorted; so are the pieces unless spans overlapped.
        // Merging two sorted runs, the first's elements first among equals,
        // gives what the stable sort of both gives.
        if (std::is_sorted(merged.begin(), merged.end(), by_begin)) {
            auto piece = merged.begin();
            for (const term_match& m : kept) {
                for (; piece != merged.end() && piece->begin <= m.begin; ++piece)
                    result.push_back(*piece);
                result.push_back(detected_span{m.begin, m.end, m.kind, 1.0});
            }
            result.insert(result.end(), piece, merged.end());
        } else {
            result.assign(merged.begin(), merged.end());
            for (const term_match& m : kept)
                result.push_back(detected_span{m.begin, m.end, m.kind, 1.0});
            std::stable_sort(result.begin(), result.end(), by_begin);
        }
        // A long text's pieces do not stay on the thread.
        if (merged.capacity() > 4096) {
            merged.clear();
            merged.shrink_to_fit();
        }
    }
}
