/*
 * Merges the answers of two recognisers over the same text into one list of typed, scored byte
 * ranges. fuse_model_spans drops the span model's low scores, lets refine_model_spans exchange
 * some of the rest for tagger names, and then fills the places still free with tagger spans.
 * add_weak_model_spans is a separate step that appends to a list the caller already holds. No
 * state is kept between calls, and ranges are half-open offsets into text.
 */
#include "engine/privacy/model_fusion.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Handed to the refinement by fuse_model_spans, whose own strong argument decides on
        // tagger spans only.
        constexpr double refine_strong = 0.9;
        constexpr double hint_floor = 0.2;
        constexpr double given_name_slack = 0.02;
        constexpr std::uint64_t largest_name_gap = 2;

        // The ends are exclusive, so [0, 4) and [4, 8) do not overlap.
        bool overlaps(const pii_span& a, const pii_span& b) { return a.begin < b.end && b.begin < a.end; }

        // Only the first count entries are tested, so a caller can append to list and still
        // compare with what it held before.
        bool overlaps_any(const pii_span& a, const std::vector<pii_span>& list, std::size_t count)
        {
            for (std::size_t i = 0; i < count && i < list.size(); ++i)
                if (overlaps(a, list[i]))
                    return true;
            return false;
        }

        bool is_name(const pii_span& s) { return s.type == "GIVEN_NAME" || s.type == "FAMILY_NAME"; }

        bool is_gap_byte(char c) { return c == ' ' || c == '-'; }

        // Apart by at most two spaces or hyphen-minus signs, in either order.
        bool adjacent(std::string_view text, const pii_span& a, const pii_span& b)
        {
            if (overlaps(a, b))
                return false;
            const pii_span& first = a.begin < b.begin ? a : b;
            const pii_span& second = a.begin < b.begin ? b : a;
            // Touching ranges have a gap of 0 and pass; the names in "Anna - Rossi" are 3 bytes
            // apart and fail.
            if (second.begin < first.end || second.begin - first.end > largest_name_gap)
                return false;
            for (std::uint64_t i = first.end; i < second.begin; ++i)
                if (i >= text.size() || !is_gap_byte(text[i]))
                    return false;
            return true;
        }

        void sort_by_begin(std::vector<pii_span>& spans)
        {
            // Stable, so spans with the same begin stay in the order in which they were added.
            std::stable_sort(spans.begin(), spans.end(),
                             [](const pii_span& a, const pii_span& b) { return a.begin < b.begin; });
        }
    }

    std::vector<pii_span> refine_model_spans(std::string_view text, const std::vector<pii_span>& spans,
                                             const std::vector<pii_span>& tagger, double strong)
    {
        std::vector<pii_span> answer;
        for (const pii_span& s : spans) {
            // An organisation below strong gives way when tagger names that outscore it fill it.
            // For "Anna Rossi" at [0, 10), the names [0, 4) and [5, 10) do: byte 4 is a gap byte
            // and needs no cover.
            if (s.type == "ORGANIZATION" && s.score < strong) {
                std::vector<const pii_span*> names;
                for (const pii_span& b : tagger)
                    if (is_name(b) && overlaps(b, s) && b.score > s.score)
                        names.push_back(&b);
                bool covered = !names.empty();
                // One of these names reaching outside s is enough to rule the replacement out.
                for (const pii_span* b : names)
                    covered = covered && b->begin >= s.begin && b->end <= s.end;
                for (std::uint64_t i = s.begin; covered && i < s.end && i < text.size(); ++i) {
                    if (is_gap_byte(text[i]))
                        continue;
                    covered = std::any_of(names.begin(), names.end(),
                                          [&](const pii_span* b) { return b->begin <= i && i < b->end; });
                }
                if (covered) {
                    for (const pii_span* b : names)
                        answer.push_back(*b);
                    continue;
                }
            }
            if (s.type == "ORGANIZATION" || s.type == "CITY") {
                // Only a space ends a word here, so "Jean-Pierre" still counts as one.
                const std::size_t space = text.find(' ', s.begin);
                if (space == std::string_view::npos || space >= s.end) {
                    const pii_span* u = nullptr;
                    // The given name must have exactly the range of s but may score a little
                    // lower: a city at 0.92 yields to a name at 0.91, as 0.92 is below 0.91 +
                    // 0.02.
                    for (const pii_span& b : tagger)
                        if (b.type == "GIVEN_NAME" && b.begin == s.begin && b.end == s.end && b.score >= strong &&
                            s.score <= b.score + given_name_slack) {
                            u = &b;
                            break;
                        }
                    std::uint64_t first = s.end;
                    while (first < text.size() && is_gap_byte(text[first]))
                        ++first;
                    const pii_span* v = nullptr;
                    // The surname must start on the first byte past the gap, one or two bytes
                    // after s. With "Anna" at [0, 4) and one space, first is 5 and only a surname
                    // beginning at 5 fits; its score is not tested.
                    for (const pii_span& b : tagger)
                        if (b.type == "FAMILY_NAME" && b.begin >= s.end + 1 && b.begin <= s.end + 2 && b.begin == first) {
                            v = &b;
                            break;
                        }
                    if (u && v) {
                        answer.push_back(*u);
                        // An input span that overlaps the surname gets its own turn in the loop,
                        // so adding the surname as well could give overlapping entries.
                        if (!overlaps_any(*v, spans, spans.size()))
                            answer.push_back(*v);
                        continue;
                    }
                }
            }
            answer.push_back(s);
        }
        sort_by_begin(answer);
        return answer;
    }

    std::vector<pii_span> fuse_model_spans(std::string_view text, const std::vector<pii_span>& span_model,
                                           const std::vector<pii_span>& tagger, double threshold, double strong)
    {
        std::vector<pii_span> strong_enough;
        for (const pii_span& a : span_model)
            if (a.score >= threshold)
                strong_enough.push_back(a);
        const std::vector<pii_span> S = refine_model_spans(text, strong_enough, tagger, refine_strong);
        std::vector<pii_span> F = S;
        std::vector<pii_span> pending;
        for (const pii_span& b : tagger) {
            // Tested against the refined list, so a tagger name that has replaced an organisation
            // is not added a second time.
            if (overlaps_any(b, S, S.size()))
                continue;
            if (b.score >= strong)
                F.push_back(b);
            else if (b.score >= threshold && is_name(b))
                pending.push_back(b);
        }
        // Each name moved to F can make another one adjacent, so the search restarts after every
        // move. In "Anna Maria Rossi" with only Rossi kept, Maria joins first and then Anna, who
        // is too far from Rossi alone. Every further round removes one pending span, so the loop
        // ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (std::size_t p = 0; p < pending.size() && !moved; ++p) {
                moved = std::any_of(F.begin(), F.end(),
                                    [&](const pii_span& f) { return is_name(f) && adjacent(text, pending[p], f); });
                if (moved) {
                    F.push_back(pending[p]);
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(p));
                }
            }
        }
        sort_by_begin(F);
        return F;
    }

    void add_weak_model_spans(const std::vector<pii_span>& span_model, double threshold, std::vector<pii_span>& answer)
    {
        // Fixed before the loop, so hints are not tested against each other and may overlap.
        const std::size_t kept = answer.size();
        for (const pii_span& a : span_model) {
            if (!(a.score < threshold && a.score >= hint_floor))
                continue;
            if (!is_name(a) && a.type != "ORGANIZATION")
                continue;
            if (overlaps_any(a, answer, kept))
                continue;
            pii_span hint = a;
            hint.type = "WEAK";
            hint.kind = 0;
            answer.push_back(std::move(hint));
        }
    }
}
