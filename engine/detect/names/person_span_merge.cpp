// The merge of neighbouring accepted spans into one PERSON span: a first
// name taken for an organisation or place before a surname, a surname in
// capitals before a first name, a first name before a particle and surname.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        bool is_plain_org_name(const rule_pass_text& pass, const rule_span& span)
        {
            return !known_organisations().contains(folded_text_of(pass, span.begin, span.end)) &&
                   !holds_organisation_word(pass.utf8, pass.decoded, span.begin, span.end);
        }

        std::string folded_word(const rule_pass_text& pass, const word_range& w)
        {
            return folded_text_of(pass, w.first, w.end);
        }

        bool is_small(std::uint32_t c) noexcept { return is_lower_letter(c); }

        bool first_name_before_surname(const rule_pass_text& pass, const rule_span& a, const rule_span& b)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            std::vector<word_range> first_words;
            std::vector<word_range> second_words;
            if (!split_words(pass.decoded, a.begin, a.end, first_words) || first_words.size() != 1 ||
                !split_words(pass.decoded, b.begin, b.end, second_words))
                return false;
            if (a.end - a.begin < 2 || !is_capital(cps[a.begin]) || !is_small(cps[a.begin + 1]) ||
                !is_capital(cps[b.begin]))
                return false;
            const std::string name = folded_text_of(pass, a.begin, a.end);
            if (!first_names().contains(name) || ambiguous_first_names().contains(name) ||
                known_organisations().contains(name))
                return false;
            for (const word_range& w : second_words) {
                const std::string f = folded_word(pass, w);
                if (street_types_fr().contains(f) || (street_type_words().contains(f) && !name_particles().contains(f)))
                    return false;
            }
            return true;
        }

        bool capital_surname_before_first_name(const rule_pass_text& pass, const rule_span& a, const rule_span& b)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            std::vector<word_range> first_words;
            std::vector<word_range> second_words;
            if (!split_words(pass.decoded, a.begin, a.end, first_words) || first_words.size() > 3 ||
                !split_words(pass.decoded, b.begin, b.end, second_words) || !is_plain_org_name(pass, a))
                return false;
            for (std::uint64_t k = a.begin; k < a.end; ++k)
                if (is_letter(cps[k]) && !is_capital(cps[k]))
                    return false;
            const word_range& w = second_words.front();
            if (w.end - w.first < 2 || !is_capital(cps[w.first]) || !is_small(cps[w.first + 1]))
                return false;
            std::uint64_t e = w.first;
            while (e < w.end && is_letter(cps[e]))
                ++e;
            return first_names().contains(folded_text_of(pass, w.first, e));
        }

        bool particle_surname_after_first_name(const rule_pass_text& pass, const rule_span& a, const rule_span& b)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            std::uint64_t s = a.end;
            while (s > a.begin && is_letter(cps[s - 1]))
                --s;
            if (s == a.end || !first_names().contains(folded_text_of(pass, s, a.end)))
                return false;
            std::vector<word_range> second_words;
            if (!split_words(pass.decoded, b.begin, b.end, second_words) || second_words.size() < 2 ||
                second_words.size() > 3)
                return false;
            if (known_organisations().contains(folded_text_of(pass, b.begin, b.end)) ||
                holds_organisation_word(pass.utf8, pass.decoded, b.begin, b.end))
                return false;
            const word_range& particle = second_words.front();
            if (!name_particles().contains(folded_word(pass, particle)) || !is_capital(cps[particle.first]))
                return false;
            for (std::size_t k = 1; k < second_words.size(); ++k) {
                const std::string f = folded_word(pass, second_words[k]);
                if (!is_capital(cps[second_words[k].first]) || common_words().contains(f) ||
                    function_words().contains(f))
                    return false;
            }
            return true;
        }
    }

    namespace
    {
        // One bit for each code point, set where a span begins.
        void set_bit(std::vector<std::uint64_t>& bits, std::uint64_t p) { bits[p / 64] |= std::uint64_t{1} << (p % 64); }
        bool bit_at(const std::vector<std::uint64_t>& bits, std::uint64_t p)
        {
            return (bits[p / 64] >> (p % 64) & 1) != 0;
        }

        // True when a bit is set in [from, to).
        bool any_bit(const std::vector<std::uint64_t>& bits, std::uint64_t from, std::uint64_t to)
        {
            for (std::uint64_t p = from; p < to;) {
                const std::uint64_t word = bits[p / 64] >> (p % 64);
                const std::uint64_t left = std::min<std::uint64_t>(64 - p % 64, to - p);
                if (left < 64 ? (word & ((std::uint64_t{1} << left) - 1)) != 0 : word != 0)
                    return true;
                p += left;
            }
            return false;
        }

        // A span that the next span by begin follows after one space, and
        // that next span.
        struct adjacent_pair
        {
            std::uint64_t begin;
            std::size_t first;
            std::size_t second;
        };
    }

    void merge_adjacent_person_spans(const pii_detector&, const rule_pass_text& pass, interval_set& occupied,
                                     std::vector<rule_span>& accepted)
    {
        if (accepted.size() < 2)
            return;
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        // The spans are walked by begin, each with the next one: a span
        // merges only with a next one that begins one space after its end,
        // and that one is the next by begin when no span begins within the
        // span or at its end. Those pairs are found through a bit for each
        // begin, without sorting the spans.
        // Scratch reused from call to call (nothing here comes back to
        // this function).
        thread_local std::vector<std::uint64_t> begins;
        thread_local std::vector<std::uint64_t> seconds;
        thread_local std::vector<adjacent_pair> pairs;
        thread_local std::vector<std::pair<std::uint64_t, std::size_t>> second_spans;
        thread_local std::vector<std::uint8_t> absorbed;
        // A pair's second span begins one past the text's last code point
        // at the latest: later begins take no bit.
        const std::uint64_t limit = cps.size() + 2;
        begins.assign(static_cast<std::size_t>(limit / 64 + 1), 0);
        for (const rule_span& span : accepted)
            if (span.begin < limit)
                set_bit(begins, span.begin);
        pairs.clear();
        for (std::size_t i = 0; i < accepted.size(); ++i) {
            const rule_span& a = accepted[i];
            if (a.end >= cps.size() || !is_space_or_nbsp(cps[a.end]) || !bit_at(begins, a.end + 1) ||
                a.end < a.begin || any_bit(begins, a.begin + 1, a.end + 1))
                continue;
            pairs.push_back({a.begin, i, 0});
        }
        if (pairs.empty())
            return;
        // The second span of each pair: the one that begins one after the
        // first's end.
        seconds.assign(begins.size(), 0);
        for (const adjacent_pair& p : pairs)
            set_bit(seconds, accepted[p.first].end + 1);
        second_spans.clear();
        for (std::size_t j = 0; j < accepted.size(); ++j)
            if (accepted[j].begin < limit && bit_at(seconds, accepted[j].begin))
                second_spans.emplace_back(accepted[j].begin, j);
        std::sort(second_spans.begin(), second_spans.end());
        for (adjacent_pair& p : pairs)
            p.second = std::lower_bound(second_spans.begin(), second_spans.end(),
                                        std::pair<std::uint64_t, std::size_t>{accepted[p.first].end + 1, 0})
                           ->second;
        std::sort(pairs.begin(), pairs.end(),
                  [](const adjacent_pair& x, const adjacent_pair& y) { return x.begin < y.begin; });
        absorbed.assign(accepted.size(), 0);
        std::size_t first_absorbed = accepted.size();
        auto is_place_or_org = [](std::int32_t kind) { return kind == KIND_ORG || kind == KIND_LOCATION; };
        // A span merged into the one before it is not walked itself.
        for (const adjacent_pair& p : pairs) {
            if (absorbed[p.first])
                continue;
            rule_span& a = accepted[p.first];
            rule_span& b = accepted[p.second];
            const bool merge =
                (is_place_or_org(a.kind) && b.kind == KIND_PERSON && first_name_before_surname(pass, a, b)) ||
                ((is_place_or_org(a.kind) || a.kind == KIND_ADDRESS) && b.kind == KIND_PERSON &&
                 capital_surname_before_first_name(pass, a, b)) ||
                (a.kind == KIND_PERSON && (b.kind == KIND_PERSON || is_place_or_org(b.kind) || b.kind == KIND_ADDRESS) &&
                 particle_surname_after_first_name(pass, a, b));
            if (!merge)
                continue;
            occupied.erase(b.begin);
            occupied[a.begin] = b.end;
            a.end = b.end;
            a.kind = KIND_PERSON;
            a.score = std::min(a.score, b.score);
            absorbed[p.second] = 1;
            first_absorbed = std::min(first_absorbed, p.second);
        }
        std::size_t kept = first_absorbed;
        for (std::size_t j = first_absorbed; j < accepted.size(); ++j)
            if (!absorbed[j])
                accepted[kept++] = accepted[j];
        accepted.resize(kept);
    }
}
