/*
 * Cuts a model span that covers several joined names into one span per name, wherever rule
 * candidates of the same kind mark the names on both sides of a joiner. The candidates inside a
 * span are merged into disjoint ranges, and each gap between two neighbouring ranges is put to a
 * test of its joiner and of the legal forms around it. Spans of other kinds, and spans with fewer
 * than two ranges, pass through unchanged and in their order. Separately, it breaks a code-point
 * range into runs of letters and digits.
 */
#include "engine/detect/organisations/joined_organisations.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <string>

namespace dlib
{
namespace
{

const word_set& organisation_joiners()
{
    static const word_set set = make_word_set("and et und y e ed or ou o oder & ,");
    return set;
}

// The folded word of [from, limit) over letters, ASCII digits and '.',
// without its dots.
std::string dotless_word(std::string_view utf8, const decoded_text& decoded, std::size_t from, std::size_t to)
{
    // offsets is read at to as well, so it needs an entry there even when to is the text's size.
    // "S.A.R.L." comes out as "sarl".
    std::string folded = fold_text(utf8.substr(decoded.offsets[from], decoded.offsets[to] - decoded.offsets[from]));
    folded.erase(std::remove(folded.begin(), folded.end(), '.'), folded.end());
    return folded;
}

// The dot counts as part of a word so that a dotted form such as "S.A." is read as one word and
// not as two letters.
bool word_code_point(std::uint32_t c)
{
    return is_letter(c) || is_digit(c) || c == '.';
}

bool last_word_is_form(std::string_view utf8, const decoded_text& decoded, std::size_t begin, std::size_t end)
{
    while (end > begin && decoded.code_points[end - 1] == '.')
        --end;
    std::size_t start = end;
    while (start > begin && word_code_point(decoded.code_points[start - 1]))
        --start;
    const std::string word = dotless_word(utf8, decoded, start, end);
    return company_forms().contains(word) || short_company_forms().contains(word);
}

// True when the gap between the merged ranges a and b is a cut point.
bool cuts_at(std::string_view utf8, const decoded_text& decoded, const model_span& p,
             const std::pair<std::uint64_t, std::uint64_t>& a, const std::pair<std::uint64_t, std::uint64_t>& b)
{
    // Ranges that touch have no joiner between them. The limit of 8 code points includes the
    // blanks: " oder " takes 6.
    if (b.first <= a.second || b.first - a.second > 8)
        return false;
    // The gap without its blanks must be exactly one joiner: " & " gives "&" and passes, while ",
    // and " gives ",and" and does not. A tab or line break in the gap rules out the cut.
    std::string key;
    for (std::uint64_t i = a.second; i < b.first; ++i) {
        const std::uint32_t c = decoded.code_points[i];
        if ((c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029)
            return false;
        if (c != 0x20 && c != 0xA0)
            append_utf8(key, c);
    }
    if (!organisation_joiners().contains(fold_text(key)))
        return false;
    // Read up to the span's end, not the range's, so that a word the range covers only in part is
    // still looked up whole.
    std::size_t stop = b.first;
    while (stop < p.end && stop < decoded.size() && word_code_point(decoded.code_points[stop]))
        ++stop;
    const std::string first = dotless_word(utf8, decoded, b.first, stop);
    // A partner word or legal form after the joiner continues the name before it, so the two stay
    // together.
    if (partner_words().contains(first) || company_forms().contains(first))
        return false;
    // A form that only the right side ends with may belong to both names: with "gmbh" a listed
    // form, "Braun & Keller GmbH" stays whole, while "Braun GmbH & Keller GmbH" is cut.
    return !last_word_is_form(utf8, decoded, b.first, b.second) ||
           last_word_is_form(utf8, decoded, a.first, a.second);
}

}

    void alnum_runs_into(const decoded_text& decoded, std::size_t a, std::size_t b,
                         std::vector<std::pair<std::size_t, std::size_t>>& runs)
    {
        runs.clear();
        b = std::min(b, decoded.size());
        const auto inner = [&](std::size_t i) { return i < b && is_letter_or_digit(decoded.code_points[i]); };
        std::size_t i = a;
        while (i < b) {
            if (!inner(i)) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < b) {
                const std::uint32_t c = decoded.code_points[i];
                // An apostrophe or hyphen stays in a run only when a letter or digit follows it
                // before b, and the step of two takes both. "O'Neil-" gives the run "O'Neil", and
                // "A--B" gives two runs.
                if (is_letter_or_digit(c))
                    ++i;
                else if ((c == '\'' || c == 0x2019 || c == '-') && inner(i + 1))
                    i += 2;
                else
                    break;
            }
            runs.emplace_back(start, i);
        }
    }

    std::vector<std::pair<std::size_t, std::size_t>> alnum_runs(const decoded_text& decoded, std::size_t a,
                                                                std::size_t b)
    {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        // Candidates hold a few words: one allocation instead of a growth
        // step per word.
        if (a < std::min(b, decoded.size()))
            runs.reserve(8);
        alnum_runs_into(decoded, a, b, runs);
        return runs;
    }

    void split_joined_organisations(const pii_detector&, std::string_view utf8, const decoded_text& decoded,
                                    const std::vector<rule_span>& candidates, std::vector<model_span>& spans)
    {
        // The rule candidates that can cut a span, by begin, so that each
        // span finds those inside it by bisection.
        std::vector<const rule_span*> sides;
        // The pointers refer to the elements of candidates, which must stay in place until the
        // spans are done.
        for (const rule_span& q : candidates)
            if ((q.kind == KIND_ORG || q.kind == KIND_PERSON) && !q.from_model && q.begin < q.end &&
                (q.anchored || q.score >= 0.8))
                sides.push_back(&q);
        std::stable_sort(sides.begin(), sides.end(),
                         [](const rule_span* a, const rule_span* b) { return a->begin < b->begin; });
        std::vector<model_span> result;
        result.reserve(spans.size());
        // The candidates inside a span and their merged ranges, in storage
        // reused from span to span.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> inner;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const model_span& p : spans) {
            if (p.kind != KIND_ORG && p.kind != KIND_PERSON) {
                result.push_back(p);
                continue;
            }
            inner.clear();
            for (auto it = std::lower_bound(sides.begin(), sides.end(), p.begin,
                                            [](const rule_span* q, std::uint64_t b) { return q->begin < b; });
                 it != sides.end() && (*it)->begin < p.end; ++it)
                if ((*it)->kind == p.kind && (*it)->end <= p.end)
                    inner.emplace_back((*it)->begin, (*it)->end);
            std::sort(inner.begin(), inner.end());
            merged.clear();
            for (const auto& r : inner) {
                // Overlapping ranges become one, touching ones stay apart: [0,5), [3,9), [9,12)
                // give [0,9), [9,12).
                if (merged.empty() || r.first >= merged.back().second)
                    merged.push_back(r);
                else
                    merged.back().second = std::max(merged.back().second, r.second);
            }
            if (merged.size() < 2) {
                result.push_back(p);
                continue;
            }
            // from is the begin of the piece still open. With the span [10,40), the ranges
            // [10,18), [21,29), [32,38) and a cut at both gaps, the pieces are [10,18), [21,29),
            // [32,40): the joiners drop out, and the text after the last range stays with the last
            // piece. Without a cut the span comes out as it was.
            std::uint64_t from = p.begin;
            for (std::size_t k = 0; k + 1 < merged.size(); ++k) {
                if (!cuts_at(utf8, decoded, p, merged[k], merged[k + 1]))
                    continue;
                if (merged[k].second > from) {
                    // A copy of the span, so that a piece keeps its kind and other fields and
                    // differs only in its bounds.
                    model_span piece = p;
                    piece.begin = from;
                    piece.end = merged[k].second;
                    result.push_back(piece);
                }
                from = merged[k + 1].first;
            }
            if (p.end > from) {
                model_span piece = p;
                piece.begin = from;
                result.push_back(piece);
            }
        }
        spans = std::move(result);
    }
}
