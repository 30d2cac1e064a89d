#include "engine/detect/frame/model_candidates.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/model_span_words.h"
#include "engine/detect/names/name_refinement.h"
#include "engine/detect/organisations/holds_organisation_word.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/detect/vetoes/common_term_veto.h"
#include "engine/detect/vetoes/name_place_vetoes.h"
#include "engine/detect/vetoes/span_vetoes.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/privacy/pii_labels.h"

#include <algorithm>
#include <optional>

namespace dlib
{
    namespace
    {
        // Scores from which a model span counts as confident.
        constexpr double sector_tail_score = 0.6;
        constexpr double bonus_score = 0.7;
        constexpr double vouched_score = 0.9;
        constexpr std::int32_t confident_bonus = 10;
        // Widest gap over which an address takes in the rest of a rule's
        // address ("5, 3º izq").
        constexpr std::uint64_t max_address_tail = 24;
        // Greatest distance between a town and a state code after it.
        constexpr std::uint64_t max_state_gap = 3;

        std::uint32_t at(const decoded_text& decoded, std::uint64_t i) noexcept
        {
            return i < decoded.size() ? decoded.code_points[i] : 0;
        }

        bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
        bool is_hyphen_code(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }
        bool is_apostrophe_code(std::uint32_t c) noexcept { return c == '\'' || c == 0x02BC || c == 0x2019; }
        bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }

        bool is_address_trailer(std::uint32_t c) noexcept
        {
            return c == 0x20 || c == ',' || c == ';' || c == 0xA0 || is_hyphen_code(c) || c == 0x2013 || c == 0x2014;
        }

        // Where a span is vetted and kept: an identifier takes in an '@'
        // right before it that starts a word.
        std::uint64_t vetted_begin(const decoded_text& decoded, const model_span& r) noexcept
        {
            if (r.kind == KIND_ID && r.begin > 0 && at(decoded, r.begin - 1) == '@' &&
                (r.begin == 1 || !is_letter_or_digit(at(decoded, r.begin - 2))))
                return r.begin - 1;
            return r.begin;
        }

        bool is_name_or_place_kind(std::int32_t kind) noexcept
        {
            return kind == KIND_PERSON || kind == KIND_ORG || kind == KIND_LOCATION;
        }

        // True when r directly continues p: one name or place split by a
        // blank or hyphen, one identifier, one address cut between letters
        // or before its floor.
        bool continues(const rule_pass_text& pass, const model_span& p, const model_span& r)
        {
            if (p.kind != r.kind || r.begin < p.end)
                return false;
            const decoded_text& decoded = pass.decoded;
            const std::uint64_t gap = r.begin - p.end;
            switch (r.kind) {
            case KIND_ID:
                return gap == 0;
            case KIND_PERSON:
            case KIND_LOCATION:
                if (gap > 2)
                    return false;
                for (std::uint64_t i = p.end; i < r.begin; ++i)
                    if (!is_blank(at(decoded, i)) && !is_hyphen_code(at(decoded, i)))
                        return false;
                return true;
            case KIND_ADDRESS:
                if (gap == 0)
                    return r.begin > 0 && is_letter(at(decoded, r.begin - 1)) && is_letter(at(decoded, r.begin));
                if ((gap == 2 || gap == 3) && at(decoded, p.end) == ',' && is_blank(at(decoded, p.end + 1)) &&
                    (gap == 2 || is_blank(at(decoded, p.end + 2))))
                    return is_floor_designation(pass.utf8, decoded, p.begin, p.end) ||
                           is_floor_designation(pass.utf8, decoded, r.begin, r.end);
                return false;
            default:
                return false;
            }
        }

        // A name that the model's token carries on over a dot into small
        // letters ("Lefèvre.backup" of a file name) ends at the dot.
        std::uint64_t before_glued_suffix(const decoded_text& decoded, std::uint64_t first, std::uint64_t last)
        {
            for (std::uint64_t i = first + 2; i + 2 < last; ++i) {
                const std::uint32_t after = at(decoded, i + 1);
                if (at(decoded, i) == '.' && is_letter(at(decoded, i - 1)) && is_letter(at(decoded, i - 2)) &&
                    is_letter(after) && lower_code_point(after) == after && is_letter(at(decoded, i + 2)))
                    return i;
            }
            return last;
        }

        bool holds_digit(const decoded_text& decoded, std::uint64_t from, std::uint64_t to) noexcept
        {
            for (std::uint64_t i = from; i < to; ++i)
                if (at(decoded, i) - '0' < 10u)
                    return true;
            return false;
        }

        // A LOCATION of two or three capitals that is a state code.
        bool is_state_code_span(const rule_pass_text& pass, const model_span& r)
        {
            const std::uint64_t length = r.end - r.begin;
            if (length < 2 || length > 3)
                return false;
            std::string code;
            for (std::uint64_t i = r.begin; i < r.end; ++i) {
                const std::uint32_t c = at(pass.decoded, i);
                if (c - 'A' >= 26u)
                    return false;
                code.push_back(static_cast<char>(c + 32));
            }
            return is_state_code(code);
        }

        bool near(std::uint64_t from, std::uint64_t to) noexcept { return to >= from && to - from <= max_state_gap; }

        // Everything between a model address and the end of a rule's
        // address is floor and door detail.
        bool is_address_tail(const rule_pass_text& pass, std::uint64_t from, std::uint64_t to)
        {
            static const word_set tail_words = make_word_set(
                "s n no nr izq izda izquierda dcha drcha derecha ctro centro bajo atico entresuelo portal local piso "
                "puerta pta esc escalera planta");
            const decoded_text& decoded = pass.decoded;
            std::uint64_t i = from;
            while (i < to) {
                const std::uint32_t c = at(decoded, i);
                if (c == 0xAA || c == 0xB0 || c == 0xBA || is_blank(c) || c == ',' || c == '-' || c == '.' ||
                    c == '/' || c - '0' < 10u || c == 0x2010 || c == 0x2011) {
                    ++i;
                    continue;
                }
                if (!is_letter(c))
                    return false;
                std::uint64_t e = i;
                while (e < to && is_letter(at(decoded, e)))
                    ++e;
                const bool single_capital = e == i + 1 && is_capital(c);
                if (!single_capital && !tail_words.contains(fold_range(pass.utf8, decoded, i, e)))
                    return false;
                i = e;
            }
            return true;
        }

        // M goes past W's end only by an apostrophe and letters ("Paul's").
        bool ends_inside_or_possessive(const decoded_text& decoded, const rule_span& w, const model_span& m)
        {
            if (m.end <= w.end)
                return true;
            if (!is_apostrophe_code(at(decoded, w.end)) || m.end < w.end + 2)
                return false;
            for (std::uint64_t i = w.end + 1; i < m.end; ++i)
                if (!is_letter(at(decoded, i)))
                    return false;
            return true;
        }

        struct record_state
        {
            double raised = 0.0;
            bool dropped = false;
            bool vouched = false;
        };

        void reconcile(const pii_detector&, const rule_pass_text& pass, bool person_context,
                       const std::vector<rule_span>& rules, std::vector<model_span>& records,
                       std::vector<record_state>& state)
        {
            const decoded_text& decoded = pass.decoded;
            const std::size_t n = records.size();
            std::vector<std::uint64_t> begins(n);
            std::vector<std::uint64_t> max_end(n);
            for (std::size_t i = 0; i < n; ++i) {
                begins[i] = records[i].begin;
                max_end[i] = std::max(records[i].end, i > 0 ? max_end[i - 1] : 0);
            }
            std::vector<std::size_t> hits;
            for (const rule_span& w : rules) {
                if (w.begin >= w.end)
                    continue;
                // The records that begin before W ends and reach past its
                // begin, found from the right by the running maximum.
                hits.clear();
                for (std::size_t j = static_cast<std::size_t>(std::lower_bound(begins.begin(), begins.end(), w.end) -
                                                              begins.begin());
                     j > 0 && max_end[j - 1] > w.begin; --j)
                    hits.push_back(j - 1);
                for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
                    const std::size_t j = *it;
                    model_span& m = records[j];
                    record_state& s = state[j];
                    if (s.dropped || m.begin >= w.end || m.end <= w.begin)
                        continue;
                    const bool inside = w.begin <= m.begin && m.end <= w.end;
                    // A model place strictly inside a rule place would shrink
                    // it and leave the rest in the clear ("09124" of "09124
                    // Cagliari"): the rule's place stands.
                    // So would one strictly inside a rule organisation
                    // ("Verona" of "Comune di Verona"), leaving the rest of
                    // the name in the clear.
                    if (inside && m.kind == KIND_LOCATION && (w.kind == KIND_LOCATION || w.kind == KIND_ORG) &&
                        (m.begin != w.begin || m.end != w.end)) {
                        s.dropped = true;
                        continue;
                    }
                    if (w.anchored) {
                        const bool same = m.begin == w.begin && m.end == w.end && m.kind == w.kind;
                        const bool crosses = (m.begin < w.begin && m.end < w.end) || (m.begin > w.begin && m.end > w.end);
                        if ((inside && !same) || (m.kind == KIND_ORG && w.kind == KIND_ORG && crosses)) {
                            s.dropped = true;
                            continue;
                        }
                    }
                    if (w.vouched && w.kind == KIND_PERSON && m.begin >= w.begin &&
                        (m.kind == KIND_ORG || m.kind == KIND_LOCATION || m.kind == KIND_ADDRESS) &&
                        ends_inside_or_possessive(decoded, w, m) &&
                        (person_context || name_cue_before(pass.utf8, decoded, w.begin)) &&
                        !holds_organisation_word(pass.utf8, decoded, m.begin, m.end))
                        m.kind = KIND_PERSON;
                    if (w.kind != m.kind)
                        continue;
                    s.vouched = s.vouched || w.vouched;
                    s.raised = std::max(s.raised, w.score);
                    if (m.kind != KIND_ADDRESS)
                        continue;
                    if (m.end < w.end && w.end - m.end <= max_address_tail && is_address_tail(pass, m.end, w.end)) {
                        m.end = w.end;
                        // Keep the running maximum true for the candidates after W.
                        for (std::size_t k = j; k < n && max_end[k] < m.end; ++k)
                            max_end[k] = m.end;
                    }
                    if (w.begin < m.begin &&
                        fold_range(pass.utf8, decoded, w.begin, m.begin) == "gran")
                        m.begin = w.begin;
                }
            }
        }
    }

    std::vector<model_span> convert_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                                const std::vector<pii_span>& spans, double weight)
    {
        const decoded_text& decoded = pass.decoded;
        const std::uint64_t n = decoded.size();
        const auto starts_end = decoded.offsets.begin() + static_cast<std::ptrdiff_t>(n);
        std::vector<model_span> records;
        records.reserve(spans.size());
        for (const pii_span& span : spans) {
            if (span.begin >= span.end || span.end > pass.utf8.size() || !(span.score >= weight) || n == 0)
                continue;
            const std::int32_t kind = span.kind != 0 ? span.kind : kind_of_model_label(span.type);
            if (kind == 0 || !detector.is_enabled(kind))
                continue;
            // The code point that holds the begin byte, and the first code
            // point at or after the end byte.
            const auto b = std::upper_bound(decoded.offsets.begin(), starts_end, span.begin) - 1;
            const auto e = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), span.end);
            std::uint64_t first = static_cast<std::uint64_t>(b - decoded.offsets.begin());
            std::uint64_t last = static_cast<std::uint64_t>(e - decoded.offsets.begin());
            if (first >= last || last > n)
                continue;
            if (is_name_or_place_kind(kind)) {
                trim_regulation_reference(detector, pass, first, last);
                last = before_glued_suffix(decoded, first, last);
                // The "SS" of "N° SS Marie Lefèvre" belongs to the label
                // before the name: neither taken nor learned with it.
                first = after_field_label_piece(pass, first, last);
            }
            else if (kind == KIND_ADDRESS)
                while (last > first && is_address_trailer(at(decoded, last - 1)))
                    --last;
            if (first >= last)
                continue;
            records.push_back({first, last, kind, span.score, 1, {}});
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const model_span& x, const model_span& y) { return x.begin < y.begin; });
        return records;
    }

    void merge_model_spans(const pii_detector& detector, const rule_pass_text& pass, std::vector<model_span>& records)
    {
        const decoded_text& decoded = pass.decoded;
        // Vetting.
        std::vector<model_span> vetted;
        vetted.reserve(records.size());
        std::optional<std::size_t> last_place;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const model_span& r = records[i];
            const model_span* next = i + 1 < records.size() ? &records[i + 1] : nullptr;
            if (r.kind == KIND_ORG && is_capital(at(decoded, r.begin)) && next != nullptr && next->kind == KIND_ORG &&
                next->begin == r.end + 1 && is_blank(at(decoded, r.end))) {
                vetted.push_back(r);
                continue;
            }
            // "Austin, TX": the state code of a town is no place of its own.
            if (r.kind == KIND_LOCATION && is_state_code_span(pass, r) &&
                ((last_place && near(vetted[*last_place].end, r.begin)) ||
                 (next != nullptr && next->kind == KIND_LOCATION && near(r.end, next->begin))))
                continue;
            const bool attached = !vetted.empty() && continues(pass, vetted.back(), r);
            // A town that is also a word ("Reading", "Bath") stands when its
            // postcode follows it as the next piece of the place: dropping
            // it would leave the town in the clear beside its postcode.
            const bool before_postcode = r.kind == KIND_LOCATION && next != nullptr && continues(pass, r, *next) &&
                                         holds_digit(decoded, next->begin, next->end);
            if (!before_postcode &&
                is_common_term_span(detector, pass.utf8, decoded, r.begin, r.end, r.kind, attached))
                continue;
            if (r.kind == KIND_LOCATION)
                last_place = vetted.size();
            vetted.push_back(r);
        }
        // Merging.
        std::vector<model_span> merged;
        merged.reserve(vetted.size());
        for (const model_span& r : vetted) {
            if (!merged.empty() && continues(pass, merged.back(), r)) {
                model_span& kept = merged.back();
                kept.end = r.end;
                kept.score = std::min(kept.score, r.score);
                kept.pieces += 1;
                continue;
            }
            merged.push_back(r);
        }
        // Organisation tails over sector words; what the widened end now
        // covers leaves the records after it.
        records.clear();
        std::uint64_t covered = 0;
        for (model_span r : merged) {
            if (r.begin < covered) {
                if (r.end <= covered)
                    continue;
                r.begin = covered;
            }
            if (r.kind == KIND_ORG && r.score >= sector_tail_score) {
                const std::uint64_t end = extend_over_sector_words(pass.utf8, decoded, r.end);
                if (end > r.end) {
                    r.end = end;
                    covered = std::max(covered, end);
                }
            }
            records.push_back(r);
        }
    }

    std::vector<model_span> settle_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                               const std::vector<pii_span>& spans, double weight)
    {
        const decoded_text& decoded = pass.decoded;
        std::vector<model_span> records = convert_model_spans(detector, pass, spans, weight);
        if (records.empty())
            return records;
        merge_model_spans(detector, pass, records);
        refine_name_spans(detector, pass.utf8, decoded, records);
        // The vetoes' answers that read the text alone, for the span as
        // add_settled_model_spans vets it.
        const bool capitals = has_capital_words(decoded);
        for (model_span& r : records) {
            const std::uint64_t begin = vetted_begin(decoded, r);
            if (begin < r.end)
                r.vetoes = span_text_vetoes(pass, begin, r.end, r.kind, capitals);
        }
        return records;
    }

    void add_model_spans(const pii_detector& detector, const rule_pass_text& pass, const std::vector<pii_span>& spans,
                         double weight, bool person_context, std::vector<rule_span>& candidates)
    {
        add_settled_model_spans(detector, pass, settle_model_spans(detector, pass, spans, weight), person_context,
                                candidates);
    }

    void add_settled_model_spans(const pii_detector& detector, const rule_pass_text& pass,
                                 const std::vector<model_span>& settled, bool person_context,
                                 std::vector<rule_span>& candidates)
    {
        if (settled.empty())
            return;
        const decoded_text& decoded = pass.decoded;
        // The vetoes read the memory (a learned person value passes them),
        // so that test runs in every pass; the answers of the others came
        // with the settled spans.
        std::vector<model_span> kept;
        kept.reserve(settled.size());
        for (model_span r : settled) {
            r.begin = vetted_begin(decoded, r);
            if (r.begin >= r.end || vetoes_span(detector, pass, r.begin, r.end, r.kind, r.vetoes))
                continue;
            kept.push_back(r);
        }
        split_joined_organisations(detector, pass.utf8, decoded, candidates, kept);
        std::stable_sort(kept.begin(), kept.end(), [](const model_span& x, const model_span& y) { return x.begin < y.begin; });

        std::vector<record_state> state(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            state[i].raised = kept[i].score;
            state[i].vouched = kept[i].kind == KIND_PERSON && kept[i].score >= vouched_score && kept[i].pieces >= 2;
        }
        reconcile(detector, pass, person_context, candidates, kept, state);

        for (std::size_t i = 0; i < kept.size(); ++i) {
            const model_span& r = kept[i];
            if (state[i].dropped || r.begin >= r.end)
                continue;
            const std::size_t before = candidates.size();
            detector.add_candidate(candidates, r.begin, r.end, r.kind, state[i].raised,
                                   r.score >= bonus_score ? confident_bonus : 0, state[i].vouched);
            if (candidates.size() > before)
                candidates.back().from_model = true;
        }
    }
}
