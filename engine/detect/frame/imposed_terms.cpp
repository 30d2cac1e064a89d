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
    }

    std::vector<term_match> pii_detector::term_tokens(std::string_view text) const
    {
        // At most one match begins at a word and they come in the order of
        // their beginnings, so this sort finds them in order already.
        std::vector<term_match> found = tokenize_skipping_tags(text, *this);
        const auto before = [](const term_match& a, const term_match& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        };
        if (!std::is_sorted(found.begin(), found.end(), before))
            std::stable_sort(found.begin(), found.end(), before);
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
        const std::vector<term_match> matches = term_tokens(text);
        if (matches.empty())
            return;
        // Spans mostly come sorted; a sorted range is its own stable sort.
        if (!std::is_sorted(spans.begin(), spans.end(), by_begin))
            std::stable_sort(spans.begin(), spans.end(), by_begin);

        // A value of another kind that already covers a term keeps it.
        std::vector<term_match> kept;
        for (const term_match& m : matches) {
            auto after = std::upper_bound(spans.begin(), spans.end(), m.begin,
                                          [](std::uint64_t b, const detected_span& s) { return b < s.begin; });
            if (after != spans.begin()) {
                const detected_span& s = *(after - 1);
                if (!is_name_like(s.kind) && s.end >= m.end)
                    continue;
            }
            kept.push_back(m);
        }
        if (kept.empty())
            return;

        std::vector<detected_span> merged;
        merged.reserve(spans.size() + kept.size() * 2);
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
        for (const detected_span& span : spans) {
            // Matches are disjoint and sorted, so their ends are sorted too.
            auto m = std::upper_bound(kept.begin(), kept.end(), span.begin,
                                      [](std::uint64_t b, const term_match& t) { return b < t.end; });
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
        const auto pieces_end = static_cast<std::ptrdiff_t>(merged.size());
        for (const term_match& m : kept)
            merged.push_back(detected_span{m.begin, m.end, m.kind, 1.0});
        // The terms are sorted; so are the pieces unless spans overlapped.
        // Merging two sorted runs, the first's elements first among equals,
        // gives what the stable sort of both gives.
        if (std::is_sorted(merged.begin(), merged.begin() + pieces_end, by_begin))
            std::inplace_merge(merged.begin(), merged.begin() + pieces_end, merged.end(), by_begin);
        else
            std::stable_sort(merged.begin(), merged.end(), by_begin);
        spans = std::move(merged);
    }
}
