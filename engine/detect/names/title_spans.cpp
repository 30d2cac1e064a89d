// The civil or professional title written before an accepted person: glued
// to the name ("MadameMartin"), abbreviated ("D. Pedro"), just before it
// ("Mme Lefort", "M. et Mme Vodizu") or alone on the line above.
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/civil_title_reading.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"

#include <optional>

namespace dlib
{
    namespace
    {
        constexpr double title_score = 0.95;

        struct title_context
        {
            const pii_detector& detector;
            const rule_pass_text& pass;
            interval_set& occupied;
            std::vector<rule_span>& added;
            // The code points, read once: at() is asked a few times per person.
            const std::uint32_t* code_points = pass.decoded.code_points.data();
            std::uint64_t size = pass.decoded.size();

            const std::vector<word_token>& words() const { return pass.words; }
            std::uint32_t at(std::uint64_t p) const { return p < size ? code_points[p] : 0; }

            void add_title(std::uint64_t b, std::uint64_t e)
            {
                if (!range_is_free(occupied, b, e))
                    return;
                const std::size_t mark = added.size();
                detector.add_candidate(added, b, e, KIND_TITLE, title_score, 0, false);
                if (added.size() > mark)
                    occupied[b] = e;
            }

            // The last word ending at or before position, its "." counted,
            // when it ends there or two blanks at most before it.
            std::optional<std::size_t> title_word_before(std::uint64_t position) const
            {
                return title_word_before(position, first_word_at_or_after(pass, position + 1));
            }

            // title_word_before, given the number of words that begin at or
            // before position (the words are in text order, do not overlap
            // and are not empty, so the last one ending at or before
            // position is the last of them or the one before it).
            std::optional<std::size_t> title_word_before(std::uint64_t position, std::size_t begun) const
            {
                const std::vector<word_token>& ws = words();
                if (begun == 0)
                    return std::nullopt;
                if (ws[begun - 1].end <= position)
                    return title_word_ending(begun - 1, position);
                if (begun == 1)
                    return std::nullopt;
                return title_word_ending(begun - 2, position);
            }

            // The checks of title_word_before on word k, the last word
            // ending at or before position.
            std::optional<std::size_t> title_word_ending(std::size_t k, std::uint64_t position) const
            {
                const std::vector<word_token>& ws = words();
                std::uint64_t e = ws[k].end;
                if (e < position && at(e) == '.')
                    ++e;
                if (e > position || position - e > 2)
                    return std::nullopt;
                for (std::uint64_t p = e; p < position; ++p)
                    if (!is_space_or_nbsp(at(p)))
                        return std::nullopt;
                return k;
            }

            std::optional<std::size_t> title_on_previous_line(std::uint64_t position) const
            {
                std::uint64_t p = position;
                auto skip_blanks = [&] {
                    while (p > 0 && (at(p - 1) == '\t' || is_space_or_nbsp(at(p - 1))))
                        --p;
                };
                skip_blanks();
                if (p == 0 || at(p - 1) != '\n')
                    return std::nullopt;
                --p;
                if (p > 0 && at(p - 1) == '\r')
                    --p;
                skip_blanks();
                if (p > 0 && at(p - 1) == '.')
                    --p;
                const std::size_t k = word_index_ending_at(pass, p);
                if (k >= words().size())
                    return std::nullopt;
                // The title must start its line.
                std::uint64_t s = words()[k].begin;
                while (s > 0 && (at(s - 1) == '\t' || is_space_or_nbsp(at(s - 1))))
                    --s;
                if (s > 0 && at(s - 1) != '\n')
                    return std::nullopt;
                return k;
            }

            // The range a title word covers, with the index of its first word.
            // Inlined: it is asked of the word before every person.
            [[gnu::always_inline]] std::optional<code_point_range>
            title_range_of(std::size_t k, std::size_t* first_word = nullptr) const
            {
                const std::vector<word_token>& ws = words();
                const word_token& w = ws[k];
                if (first_word != nullptr)
                    *first_word = k;
                if (k > 0 && ws[k - 1].end + 1 == w.begin && at(ws[k - 1].end) == '.') {
                    const std::string_view prev = ws[k - 1].folded;
                    if ((prev == "sig" && (w.folded == "ra" || w.folded == "na")) ||
                        (prev == "d" && w.text == "\u00AA")) {
                        if (first_word != nullptr)
                            *first_word = k - 1;
                        return code_point_range{ws[k - 1].begin, w.end};
                    }
                }
                if (w.text == "d\u00AA")
                    return code_point_range{w.begin, w.end};
                // Asked of the word before every person: the quick test turns
                // most words away before the set's look-up.
                static const word_prefilter salutations(salutation_titles());
                if (!salutations.contains(w.folded))
                    return std::nullopt;
                const bool period = at(w.end) == '.';
                if (w.folded == "m" && !period)
                    return std::nullopt;
                return code_point_range{w.begin, w.end + (period ? 1 : 0)};
            }

            std::size_t title_before_title(std::size_t n, std::uint64_t position)
            {
                const std::optional<std::size_t> m = title_word_before(position);
                if (!m || *m >= n || words()[*m].folded == "m")
                    return n;
                std::size_t first = *m;
                const std::optional<code_point_range> r = title_range_of(*m, &first);
                if (!r || r->end > position || !range_is_free(occupied, r->begin, r->end))
                    return n;
                add_title(r->begin, r->end);
                return first;
            }

            void titles_joined(std::size_t a)
            {
                if (a < 2)
                    return;
                const std::string_view joiner = words()[a - 1].folded;
                if (joiner != "et" && joiner != "and" && joiner != "e" && joiner != "y" && joiner != "und")
                    return;
                const std::optional<std::size_t> before = title_word_before(words()[a].begin);
                if (!before || *before != a - 1)
                    return;
                const std::optional<code_point_range> r = title_range_of(a - 2);
                if (r && range_is_free(occupied, r->begin, r->end))
                    add_title(r->begin, r->end);
            }
        };
    }

    void find_title_spans(const pii_detector& detector, const rule_pass_text& pass, interval_set& occupied,
                          std::vector<rule_span>& accepted)
    {
        const std::vector<word_token>& words = pass.words;
        if (!detector.is_enabled(KIND_TITLE) || words.empty())
            return;
        std::vector<rule_span> added;
        title_context t{detector, pass, occupied, added};
        for (rule_span& span : accepted) {
            if (span.kind != KIND_PERSON)
                continue;
            // The words that begin at or before the span's begin.
            const std::size_t begun = first_word_at_or_after(pass, span.begin + 1);
            if (begun != 0) {
                const std::size_t ti = begun - 1;
                const word_token& T = words[ti];
                // Every glued title begins with "M" (glued_title_length).
                const std::uint64_t glued = t.at(T.begin) == 'M' ? title_length_at(pass.decoded, T) : 0;
                if (glued != 0 && span.begin >= T.begin && span.begin < T.end &&
                    (span.begin == T.begin || span.begin == T.begin + glued)) {
                    if (span.begin == T.begin) {
                        move_range(occupied, span.begin, T.begin + glued, span.end);
                        span.begin = T.begin + glued;
                    }
                    t.add_title(T.begin, T.begin + glued);
                    t.titles_joined(ti);
                    continue;
                }
                if (T.begin == span.begin && T.folded == "d" && t.at(T.end) == '.' && t.at(T.end + 1) == ' ' &&
                    ti + 1 < words.size()) {
                    const word_token& next = words[ti + 1];
                    if (next.begin == T.end + 2 && next.end < span.end && next.casing == casing_capitalised &&
                        male_first_names().contains(next.folded)) {
                        move_range(occupied, span.begin, next.begin, span.end);
                        span.begin = next.begin;
                        t.add_title(T.begin, T.end + 1);
                        t.title_before_title(ti, T.begin);
                        continue;
                    }
                }
            }
            std::optional<std::size_t> n = t.title_word_before(span.begin, begun);
            if (!n)
                n = t.title_on_previous_line(span.begin);
            if (!n)
                continue;
            std::size_t first = *n;
            const std::optional<code_point_range> range = t.title_range_of(*n, &first);
            if (!range || !range_is_free(occupied, range->begin, range->end))
                continue;
            const word_token& title = words[*n];
            if (title.folded == "m") {
                const std::optional<std::size_t> before = t.title_word_before(title.begin);
                if (before && in_list(words[*before], flag_civil_title) &&
                    words[*before].casing != casing_other) {
                    // "M." is the person's initial: "Mme M. Lefort", "Dr M. Lefort".
                    move_range(occupied, span.begin, title.begin, span.end);
                    span.begin = title.begin;
                    const std::optional<code_point_range> earlier = t.title_range_of(*before);
                    if (earlier && range_is_free(occupied, earlier->begin, earlier->end))
                        t.add_title(earlier->begin, earlier->end);
                    continue;
                }
            }
            t.add_title(range->begin, range->end);
            t.titles_joined(t.title_before_title(first, range->begin));
        }
        accepted.insert(accepted.end(), added.begin(), added.end());
    }
}
