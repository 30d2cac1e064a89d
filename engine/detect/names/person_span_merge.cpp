// The merge of neighbouring accepted spans into one PERSON span: a first
// name taken for an organisation or place before a surname, a surname in
// capitals before a first name, a first name before a particle and surname.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"

#include <numeric>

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

    void merge_adjacent_person_spans(const pii_detector&, const rule_pass_text& pass, interval_set& occupied,
                                     std::vector<rule_span>& accepted)
    {
        if (accepted.size() < 2)
            return;
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        // Scratch reused from call to call (nothing here comes back to
        // this function); filled as fresh vectors would be.
        thread_local std::vector<std::size_t> order;
        thread_local std::vector<std::uint8_t> absorbed;
        order.resize(accepted.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t x, std::size_t y) { return accepted[x].begin < accepted[y].begin; });
        absorbed.assign(accepted.size(), 0);
        auto is_place_or_org = [](std::int32_t kind) { return kind == KIND_ORG || kind == KIND_LOCATION; };
        std::size_t k = 0;
        while (k + 1 < order.size()) {
            rule_span& a = accepted[order[k]];
            rule_span& b = accepted[order[k + 1]];
            if (absorbed[order[k]] || b.begin != a.end + 1 || a.end >= cps.size() || !is_space_or_nbsp(cps[a.end])) {
                ++k;
                continue;
            }
            const bool merge =
                (is_place_or_org(a.kind) && b.kind == KIND_PERSON && first_name_before_surname(pass, a, b)) ||
                ((is_place_or_org(a.kind) || a.kind == KIND_ADDRESS) && b.kind == KIND_PERSON &&
                 capital_surname_before_first_name(pass, a, b)) ||
                (a.kind == KIND_PERSON && (b.kind == KIND_PERSON || is_place_or_org(b.kind) || b.kind == KIND_ADDRESS) &&
                 particle_surname_after_first_name(pass, a, b));
            if (!merge) {
                ++k;
                continue;
            }
            occupied.erase(b.begin);
            occupied[a.begin] = b.end;
            a.end = b.end;
            a.kind = KIND_PERSON;
            a.score = std::min(a.score, b.score);
            absorbed[order[k + 1]] = 1;
            k += 2;
        }
        std::size_t kept = 0;
        for (std::size_t j = 0; j < accepted.size(); ++j)
            if (!absorbed[j])
                accepted[kept++] = accepted[j];
        accepted.resize(kept);
    }
}
