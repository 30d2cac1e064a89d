/*
 * Rewrites a list of spans in stages: kinds and rough borders first, then joins, then places, and
 * last the edges of organisations. Later stages lean on earlier ones, since a join asks for at
 * least one KIND_ORG span and a firm reported as a person has to be re-kinded before that. The
 * stages share one name_text and decide by looking up folded word keys. Spans are expected in text
 * order, because neighbours in the list limit how far a span may grow.
 */
#include "engine/detect/names/name_refinement.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_left_edge.h"
#include "engine/detect/organisations/organisation_right_edge.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Greatest gap between two spans that may still join.
        constexpr std::uint64_t max_join_gap = 24;

        bool is_name_or_place(std::int32_t kind) noexcept { return kind == KIND_PERSON || kind == KIND_LOCATION; }

        bool ends_with_dot(const name_text& text, const name_word& w) noexcept
        {
            return w.end > w.begin && text.at(w.end - 1) == '.';
        }

        // The first word that names an organisation turns a person
        // or place into an organisation.
        bool names_organisation(const name_text& text, const model_span& span, const std::vector<name_word>& words)
        {
            for (std::size_t k = 0; k < words.size(); ++k) {
                const name_word& w = words[k];
                const std::string key = text.key(w);
                // A company form counts as the last of several words and needs further proof,
                // since a short one can also be an ordinary word. "Vodizu Sarl" passes if sarl is
                // a listed form, its key having 4 code points; a two-letter key needs a dot,
                // capitals throughout or the consent of is_short_legal_form.
                if (words.size() >= 2 && k + 1 == words.size() && text.is_company_form_word(w, key) &&
                    !first_names().contains(key) &&
                    (text.has_inner_dot(w) || ends_with_dot(text, w) || !text.has_small_letter(w) ||
                     (company_forms().contains(key) && decoded_text(key, false).size() >= 3) ||
                     text.is_short_legal_form(w, key)))
                    return true;
                if (municipality_words().contains(key) || partner_words().contains(key))
                    return true;
                // With no name beside the form the spelling decides: "SARL" and "Sarl" pass this
                // test, "sarl" and "S.A.R.L." do not.
                if (words.size() == 1 && standalone_company_forms().contains(key) && !text.starts_lower_case(w) &&
                    !text.has_inner_dot(w))
                    return true;
                if (span.kind == KIND_PERSON && key != "ste" &&
                    (organisation_words().contains(key) || trade_words().contains(key)))
                    return true;
            }
            return false;
        }

        // floor is the first position the begin may take: after the end of
        // the span before, or the text's start for the first span.
        void repair_organisation_borders(const name_text& text, model_span& span, std::uint64_t floor,
                                         std::uint64_t next_begin)
        {
            // Word start: an organisation that begins inside a word begins
            // at the word, unless a capital follows a small letter there.
            if (text.words(span.begin, span.end).size() >= 2) {
                // The begin moves back letter by letter: in "Bergenbank Vodizu" a begin at the "b"
                // of "bank" ends up at "B". In "McVodizu Bank" a begin at "V" stays, since the
                // small "c" before a capital looks like a real border.
                while (span.begin > floor) {
                    const std::uint32_t before = text.at(span.begin - 1);
                    const std::uint32_t at = text.at(span.begin);
                    if (!is_letter(before) || !is_letter(at) ||
                        (lower_code_point(before) == before && lower_code_point(at) != at))
                        break;
                    --span.begin;
                }
            }
            // Word end.
            if (span.end < next_begin && span.end > span.begin && is_letter(text.at(span.end - 1)) &&
                is_letter(text.at(span.end))) {
                std::uint64_t k = span.end - 1;
                while (k > span.begin && is_letter(text.at(k - 1)))
                    --k;
                std::uint64_t m = span.end;
                while (m < next_begin && m < text.size() && is_letter(text.at(m)))
                    ++m;
                // A capital after a small letter may start a new word, so here the end moves only
                // if the whole letter run is a company form: "Gmb" cut before "H" becomes "GmbH"
                // if gmbh is listed. At other cuts, as "Vodi" before "zu", the span takes the rest
                // of the run up to the next span.
                if (is_lower_letter(text.at(span.end - 1)) && is_upper_letter(text.at(span.end))) {
                    if (company_forms().contains(text.fold(k, m)))
                        span.end = m;
                } else {
                    span.end = m;
                }
            }
            // Trailing small words.
            for (;;) {
                // Read again on each turn, as the end has moved. The last remaining word is kept
                // whatever it is, so this loop cannot empty the span.
                const std::vector<name_word> words = text.words(span.begin, span.end);
                if (words.size() < 2 || !text.starts_lower_case(words.back()) ||
                    !function_words().contains(text.key(words.back())))
                    break;
                span.end = words[words.size() - 2].end;
            }
            // Leading small words.
            for (;;) {
                const std::vector<name_word> words = text.words(span.begin, span.end);
                if (words.size() < 2 || !text.starts_lower_case(words.front()))
                    break;
                const std::string key = text.key(words.front());
                // A small "de" or "du" heads the name only after a cut, as
                // in the left extension ("au nom de Durand SAS" is "Durand
                // SAS").
                const bool stray_particle = (key == "de" || key == "du") && !follows_cut(text, words.front().begin);
                // Surname particles are spared because a name may begin with them: "van" stays,
                // while "la", "der" and "den" go, being leading articles too. Without a cut before
                // it, "de la Vodizu SAS" loses "de" on one turn and "la" on the next.
                if (!((function_words().contains(key) && !surname_particles().contains(key)) ||
                      leading_articles().contains(key) || stray_particle))
                    break;
                span.begin = words[1].begin;
            }
            // Elision: d'Arcelor is Arcelor.
            const std::uint32_t first = text.at(span.begin);
            // The small "d" or "l" and the capital after the apostrophe are both required:
            // "l'Institut" starts at "I", "L'Institut" stays whole. A letter right before the span
            // means that the "d" or "l" ends a longer word, so nothing is cut.
            if (span.begin + 2 < span.end && (first == 'd' || first == 'l') &&
                is_refinement_apostrophe(text.at(span.begin + 1)) &&
                lower_code_point(text.at(span.begin + 2)) != text.at(span.begin + 2) &&
                is_letter(text.at(span.begin + 2)) && (span.begin == 0 || !is_letter(text.at(span.begin - 1))))
                span.begin += 2;
        }

        std::uint64_t next_begin_of(const name_text& text, const std::vector<model_span>& spans, std::size_t i)
        {
            return i + 1 < spans.size() ? spans[i + 1].begin : text.size();
        }

        bool is_exactly_one_blank(const name_text& text, std::uint64_t a, std::uint64_t b) noexcept
        {
            return b == a + 1 && is_name_blank(text.at(a));
        }

        bool first_word_is_organisation_word(const name_text& text, const model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            return !words.empty() && text.is_organisation_word(words.front());
        }

        bool last_word_is_organisation_word(const name_text& text, const model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            return !words.empty() && text.is_organisation_word(words.back());
        }

        std::string first_word_key(const name_text& text, const model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            return words.empty() ? std::string() : text.key(words.front());
        }

        // The conjunctions among the name connectors.
        bool is_coordinator(std::string_view key) noexcept
        {
            return key == "and" || key == "et" || key == "e" || key == "y" || key == "und" || key == "i";
        }

        bool is_de_like(std::string_view key) noexcept
        {
            return key == "de" || key == "of" || key == "di" || key == "do" || key == "da" || key == "del" ||
                   key == "du" || key == "des";
        }
    }

    void refine_span_kinds(const name_text& text, std::vector<model_span>& spans)
    {
        // Runs from left to right, so the floor uses the end of a span already repaired, while
        // next_begin is still the begin as reported. The extra 1 in the floor keeps at least one
        // code point between a begin that grows back and the span before it.
        for (std::size_t i = 0; i < spans.size(); ++i) {
            model_span& span = spans[i];
            // The word start never reaches the span before; the first span
            // may grow back to the text's start.
            const std::uint64_t floor = i > 0 ? spans[i - 1].end + 1 : 0;
            const std::uint64_t next_begin = next_begin_of(text, spans, i);
            if (is_name_or_place(span.kind) && names_organisation(text, span, text.words(span.begin, span.end)))
                span.kind = KIND_ORG;
            // Municipality suffix: "Bergen kommune".
            if (span.kind == KIND_LOCATION && span.end + 1 < next_begin && is_name_blank(text.at(span.end))) {
                // For "Bergen kommune" with the span [0, 6) the words are read from 7, the first
                // is [7, 14), and the span becomes [0, 14). The window of 19 code points has room
                // for the longest listed suffix, "belediyesi" with 10.
                const std::vector<name_word> after =
                    text.words(span.end + 1, std::min(span.end + 20, next_begin));
                if (!after.empty() && after.front().begin == span.end + 1 &&
                    municipality_suffixes().contains(text.key(after.front()))) {
                    span.end = after.front().end;
                    span.kind = KIND_ORG;
                }
            }
            // Tested after both changes of kind, so that a span which has just become an
            // organisation is repaired too.
            if (span.kind == KIND_ORG)
                repair_organisation_borders(text, span, floor, next_begin);
        }
    }

    bool joins_name_spans(const name_text& text, const model_span& current, const model_span& next)
    {
        if (current.kind != KIND_ORG && next.kind != KIND_ORG)
            return false;
        // The order test comes first because positions are unsigned and the difference would wrap
        // for overlapping spans.
        if (next.begin < current.end || next.begin - current.end > max_join_gap ||
            text.gap_has_line_break(current.end, next.begin))
            return false;
        const std::uint64_t a = current.end;
        const std::uint64_t b = next.begin;
        const bool single = is_exactly_one_blank(text, a, b);
        // The same limit as in gap_key, which gives an empty key for a longer gap; key says
        // something only when long_gap is false.
        const bool long_gap = b - a > 5;
        const std::string key = text.gap_key(a, b);
        const bool connector = key == "&" || name_connectors().contains(key);
        if (current.kind == KIND_ORG && next.kind == KIND_ORG) {
            if (a == b || single)
                return true;
            // Such punctuation may also part a firm from its town, so the next span has to open
            // with an organisation word. A pair that stays apart at a comma or parenthesis is
            // looked at again by mark_places_after_organisations.
            if (!long_gap && (key == "," || key == "(" || key == "-") && first_word_is_organisation_word(text, next))
                return true;
            // Two firms joined by "and", "et", "und" ... stay two; only
            // partners ("Durand et Fils") continue the name.
            if (!long_gap && is_coordinator(key))
                return partner_words().contains(first_word_key(text, next));
            // Coordinators have been answered above, which leaves "&" and connectors such as "de"
            // or "of"; one organisation word next to the gap is enough.
            if (!long_gap && connector &&
                (first_word_is_organisation_word(text, next) || last_word_is_organisation_word(text, current)))
                return true;
            return text.gap_holds_organisation_word(a, b);
        }
        if (current.kind == KIND_ORG && is_name_or_place(next.kind)) {
            const std::vector<name_word> own = text.words(current.begin, current.end);
            // One blank joins when the front is made of plain organisation nouns and so lacks a
            // name, when nothing but organisation words follow, or when an institution with a name
            // is followed by a person span that may continue that name.
            if (single)
                return text.only_organisation_nouns(own) ||
                       text.all_organisation_words(text.words(next.begin, next.end)) ||
                       (next.kind == KIND_PERSON && text.is_institution_with_name(own));
            if (long_gap)
                return false;
            if (text.only_organisation_nouns(own) && is_de_like(key))
                return true;
            return b == a + 1 && is_refinement_hyphen(text.at(a));
        }
        if (is_name_or_place(current.kind) && next.kind == KIND_ORG) {
            const std::vector<name_word> theirs = text.words(next.begin, next.end);
            if (single) {
                if (text.all_organisation_words(theirs))
                    return true;
                const std::vector<name_word> own = text.words(current.begin, current.end);
                // A front of several words stays apart. A single word that is neither an
                // organisation word nor a particle needs two or more words ending in a company
                // form behind it: "Durand" joins "Vodizu GmbH" if gmbh is listed, but not "Vodizu"
                // alone.
                if (own.size() != 1)
                    return false;
                const std::string own_key = text.key(own.front());
                return organisation_vocabulary().contains(own_key) || surname_particles().contains(own_key) ||
                       (theirs.size() >= 2 && company_forms().contains(text.key(theirs.back())));
            }
            // "Vodizu & Fils".
            return current.kind == KIND_PERSON && !long_gap && connector && !theirs.empty() &&
                   partner_words().contains(text.key(theirs.front()));
        }
        return false;
    }

    // Expects next to follow current, as its end is taken over unchecked. The lower score is kept:
    // 0.9 joined with 0.6 gives 0.6.
    void join_name_spans(model_span& current, const model_span& next) noexcept
    {
        current.end = next.end;
        current.kind = KIND_ORG;
        current.score = std::min(current.score, next.score);
        current.pieces += next.pieces;
    }

    void join_neighbour_spans(const name_text& text, std::vector<model_span>& spans)
    {
        // The kept spans form a stack; each new span is joined into the top
        // while the pair joins, and a grown top is tried again with the span
        // below it before the next new span comes in.
        std::vector<model_span> kept;
        kept.reserve(spans.size());
        // Take "Durand" (person), "Vodizu" and "GmbH" (organisations), one blank apart. "Vodizu"
        // does not join "Durand", but "GmbH" joins "Vodizu", and if gmbh is a listed form the
        // grown span then takes in "Durand" below it. Each join uses up one span, so the inner
        // loop ends.
        for (model_span span : spans) {
            while (!kept.empty() && joins_name_spans(text, kept.back(), span)) {
                model_span joined = kept.back();
                kept.pop_back();
                join_name_spans(joined, span);
                span = joined;
            }
            kept.push_back(span);
        }
        spans = std::move(kept);
    }

    void mark_places_after_organisations(const name_text& text, std::vector<model_span>& spans)
    {
        // A kind changed on one turn is seen by the next: in "Acme GmbH, Berlin, Essen", once
        // "Berlin" is a place, "Essen" no longer stands behind an organisation and keeps its kind.
        for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
            const model_span& current = spans[i];
            model_span& next = spans[i + 1];
            if (current.kind != KIND_ORG || next.kind != KIND_ORG || next.begin < current.end ||
                next.begin - current.end > 3 || text.gap_has_line_break(current.end, next.begin))
                continue;
            const std::string key = text.gap_key(current.end, next.begin);
            if ((key != "," && key != "(") || !last_word_is_organisation_word(text, current))
                continue;
            const std::vector<name_word> words = text.words(next.begin, next.end);
            if (words.empty() || words.size() > 3)
                continue;
            // Each word must be capitalised and no organisation cue. Ordinary words speak against
            // a place, except the qualifiers: "New" in "New Bergen" passes even when it is a
            // common word.
            const bool place = std::all_of(words.begin(), words.end(), [&](const name_word& w) {
                const std::string k = text.key(w);
                return text.is_capitalised(w) && !text.is_organisation_cue(w, k) &&
                       (place_qualifiers().contains(k) || (!common_words().contains(k) && !function_words().contains(k)));
            });
            if (place)
                next.kind = KIND_LOCATION;
        }
    }

    void refine_name_spans(const pii_detector&, std::string_view utf8, const decoded_text& decoded,
                           std::vector<model_span>& spans)
    {
        const name_text text(utf8, decoded);
        refine_span_kinds(text, spans);
        join_neighbour_spans(text, spans);
        // Comes after the joins, so that a span belonging to the organisation before it is already
        // part of it and is not taken for a place.
        mark_places_after_organisations(text, spans);
        // The edges of each organisation in list order; a span split off
        // one comes right after it and is settled next.
        std::vector<model_span> out;
        out.reserve(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            std::optional<model_span> current = spans[i];
            const std::uint64_t next_begin = next_begin_of(text, spans, i);
            while (current) {
                model_span span = *current;
                current.reset();
                if (span.kind == KIND_ORG) {
                    // The left limit is the end of the span settled last, so a part split off an
                    // organisation is bounded by the part it came from. The right limit comes from
                    // spans, which this loop leaves unchanged.
                    const organisation_edge_frame frame = make_organisation_edge_frame(
                        text, out.empty() ? 0 : out.back().end, next_begin, span.begin);
                    settle_organisation_left_edge(text, frame, span);
                    current = settle_organisation_right_edge(text, frame, span);
                }
                out.push_back(span);
            }
        }
        spans = std::move(out);
    }
}
