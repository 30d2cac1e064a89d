// The second name of "X et Y" and "X & Y" pairs next to an accepted person or
// organisation: a new span of the same kind, or a wider organisation.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

namespace dlib
{
    namespace
    {
        // A span with at least this score may bring in a neighbour by itself. A person from
        // hinted_score up to it may do so only when a hint overlaps the neighbour.
        constexpr double strong_score = 0.8;
        constexpr double hinted_score = 0.5;
        // The score of each new span. It lies under strong_score, but new spans are not examined
        // again in the same call anyway.
        constexpr double coordinated_score = 0.6;
        // These limits count the words stepped over on each side, including the short ones that
        // are left out of the ratio.
        constexpr std::size_t neighbourhood_before = 40;
        constexpr std::size_t neighbourhood_after = 39;
        // Next to an organisation, a word in capitals of at most this many code points is not
        // taken as its second name.
        constexpr std::uint64_t max_short_capitals = 5;

        // Words of one to three bytes beginning with 'a', 'e' or 'y' only
        // (is_coordinator tests that before the lookup).
        const word_set& coordinators()
        {
            static const word_set set = make_word_set("and et y e ed");
            return set;
        }

        // coordinators().contains(folded), asked of the set only for a word
        // of one to three bytes that begins with 'a', 'e' or 'y', as all of
        // its words do: the words next to most spans are turned away inline,
        // on their length and first byte.
        [[gnu::always_inline]] inline bool is_coordinator(std::string_view folded)
        {
            // For an empty word the subtraction wraps to the largest value, so it is refused here
            // too and front() is never called on an empty view.
            if (folded.size() - 1 >= 3)
                return false;
            const char first = folded.front();
            return (first == 'a' || first == 'e' || first == 'y') && coordinators().contains(folded);
        }

        // One of these in small letters after the candidate shows that the name goes on, so that
        // taking the single word would tag part of it.
        const word_set& joining_particles()
        {
            static const word_set set = make_word_set("de du des d of di del della dei da von van fur");
            return set;
        }

        // Capitalised words that often stand in pairs without being names. They are spelled
        // without accents because they are compared with the folded form of the word.
        const word_set& calendar_words()
        {
            static const word_set set = make_word_set(
                "january february march april may june july august september october november december "
                "monday tuesday wednesday thursday friday saturday sunday "
                "janvier fevrier mars avril mai juin juillet aout septembre octobre novembre decembre "
                "lundi mardi mercredi jeudi vendredi samedi dimanche "
                "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre "
                "lunedi martedi mercoledi giovedi venerdi sabato domenica "
                "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre "
                "lunes martes miercoles jueves viernes sabado domingo "
                "christmas easter halloween thanksgiving noel paques toussaint pentecote natale pasqua "
                "ferragosto navidad nochebuena pascua weihnachten ostern pfingsten silvester neujahr carnaval "
                "karneval ramadan hanukkah diwali epiphanie epifania befana nikolaus");
            return set;
        }

        bool is_capitalised_or_upper(const word_token& w)
        {
            return w.casing == casing_capitalised || w.casing == casing_upper;
        }

        // The blank must be exactly one code point, so two spaces or a line break end the pair.
        // The distance is tested first, which keeps the read at end before begin.
        bool one_blank_between(const decoded_text& decoded, std::uint64_t end, std::uint64_t begin)
        {
            return begin == end + 1 && is_space_or_nbsp(decoded.code_points[end]);
        }

        // Tells whether the name that holds position is an item of a list, by looking for a comma
        // or semicolon before it. The walk goes back over up to three capitalised words: in "Rome,
        // Paul Vodizu", asked at "Vodizu", it steps to "Paul" and finds the comma there. Callers
        // refuse the pair then, as the coordinator may just close an enumeration.
        bool after_list_separator(const rule_pass_text& pass, std::uint64_t position)
        {
            const std::vector<word_token>& words = pass.words;
            const decoded_text& decoded = pass.decoded;
            std::size_t k = word_index_at(pass, position);
            if (k >= words.size())
                return false;
            for (int through = 0; through <= 3; ++through) {
                std::uint64_t p = words[k].begin;
                while (p > 0 && is_space_or_nbsp(decoded.code_points[p - 1]))
                    --p;
                if (p > 0 && (decoded.code_points[p - 1] == ',' || decoded.code_points[p - 1] == ';'))
                    return true;
                // The fourth round only tests for the separator and does not step back further.
                if (through == 3 || k == 0)
                    return false;
                const word_token& prev = words[k - 1];
                // The step back needs blanks alone between the two words. Other punctuation makes
                // prev.end differ from p, and words that touch leave p at the start of the word.
                if (prev.end != p || p == words[k].begin || !is_capitalised_or_upper(prev))
                    return false;
                --k;
            }
            return false;
        }

        // Looks up the whole phrase, coordinator included, so that a place name such as "Trinidad
        // and Tobago" is not split into two names when the lists hold it.
        bool is_country_or_region_phrase(const rule_pass_text& pass, std::uint64_t b, std::uint64_t e)
        {
            // Folded into room reused from phrase to phrase: a phrase of two
            // names and a coordinator is seldom short enough to fold without
            // an allocation.
            thread_local std::string folded;
            fold_text_into(utf8_view(pass.decoded, pass.utf8, b, e), folded);
            return country_names().contains(folded) || french_regions().contains(folded);
        }

        // Tells whether the words around index, on its own line, mostly carry capitals, as in a
        // heading, where a capital says little about a word being a name. The word at index is not
        // counted. At least two counted words and a share of 60% are needed: 3 of 5 passes (30 >=
        // 30), 2 of 4 does not (20 < 24).
        bool mostly_capitalised_neighbourhood(const rule_pass_text& pass, std::size_t index)
        {
            const std::vector<word_token>& words = pass.words;
            const decoded_text& decoded = pass.decoded;
            std::size_t counted = 0;
            std::size_t capitalised = 0;
            auto count = [&](const word_token& w) {
                // Words of three code points or fewer are mostly small linking words and would
                // blur the ratio.
                if (w.end - w.begin <= 3)
                    return;
                ++counted;
                if (is_capitalised_or_upper(w))
                    ++capitalised;
            };
            for (std::size_t k = index, seen = 0; k > 0 && seen < neighbourhood_before; --k, ++seen) {
                if (!has_no_line_break(decoded, words[k - 1].end, words[k].begin))
                    break;
                count(words[k - 1]);
            }
            for (std::size_t k = index, seen = 0; k + 1 < words.size() && seen < neighbourhood_after; ++k, ++seen) {
                if (!has_no_line_break(decoded, words[k].end, words[k + 1].begin))
                    break;
                count(words[k + 1]);
            }
            return counted >= 2 && capitalised * 10 >= counted * 6;
        }

        // Decides whether the single word at index can be the other name of a pair. reference is
        // the nearest word of the accepted span, and field_start tells that the capital may come
        // from the word's position alone.
        bool is_coordinated_name_word(const rule_pass_text& pass, const interval_set& occupied, std::size_t index,
                                      const word_token& reference, bool field_start)
        {
            const word_token& w = pass.words[index];
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            if (!is_capitalised_or_upper(w) || w.end - w.begin < 2 || !range_is_free(occupied, w.begin, w.end))
                return false;
            // A word in capitals beside a name that is not in capitals is more likely an acronym:
            // "Vodizu et TVA" is refused, "VODIZU et MARTIN" goes on to the other tests.
            if (w.casing == casing_upper && reference.casing != casing_upper)
                return false;
            // This test and the next refuse a word that is one part of a hyphenated or apostrophe
            // form, since the span would cover only that part of it.
            if (w.begin > 0 && (is_name_apostrophe(cps[w.begin - 1]) || is_name_hyphen(cps[w.begin - 1])))
                return false;
            if (w.end + 1 < cps.size() && (is_name_hyphen(cps[w.end]) || is_name_apostrophe(cps[w.end])) &&
                is_letter_or_digit(cps[w.end + 1]))
                return false;
            const std::string_view f = w.folded;
            // A hit in one of these lists refuses the word whatever its casing or surroundings.
            for (const word_set* set :
                 {&function_words(), &salutation_titles(), &civil_titles(), &office_titles(), &company_forms(),
                  &partner_words(), &organisation_words(), &public_body_words(), &country_names(), &french_regions(),
                  &common_acronyms(), &greeting_words(), &calendar_words()})
                if (set->contains(f))
                    return false;
            // A common word can still be a surname, but then its capital is the only evidence. It
            // counts only where neither full capitals, a field start nor a capitalised
            // neighbourhood explains that capital.
            if (common_words().contains(f))
                return w.casing != casing_upper && !field_start && !mostly_capitalised_neighbourhood(pass, index);
            return true;
        }

        // Tests the last word of [b, e) without its periods: for "Vodizu S.A." the final period is
        // dropped, the walk back stops at the blank, and "s.a" becomes "sa" for the lookup.
        bool ends_with_company_form(const rule_pass_text& pass, std::uint64_t b, std::uint64_t e)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            while (e > b && cps[e - 1] == '.')
                --e;
            std::uint64_t s = e;
            while (s > b && (is_letter_or_digit(cps[s - 1]) || cps[s - 1] == '.'))
                --s;
            if (s == e)
                return false;
            std::string folded = folded_text_of(pass, s, e);
            std::erase(folded, '.');
            return company_forms().contains(folded) || short_company_forms().contains(folded);
        }

        // Ranges are half open, so a hint [5, 9) does not overlap a word that begins at 9.
        bool overlaps_hint(const std::vector<code_point_range>& hints, const word_token& w)
        {
            for (const code_point_range& h : hints)
                if (h.begin < w.end && w.begin < h.end)
                    return true;
            return false;
        }

        // True at the start of the text, or when the last mark before the blanks and tabs ends a
        // line or sentence, opens a quotation or bracket, or introduces an item or value. A
        // capital is expected there even on an ordinary word.
        bool at_field_start_for_names(const decoded_text& decoded, std::uint64_t position)
        {
            std::uint64_t p = position;
            while (p > 0 && (decoded.code_points[p - 1] == '\t' || is_space_or_nbsp(decoded.code_points[p - 1])))
                --p;
            if (p == 0)
                return true;
            const std::uint32_t c = decoded.code_points[p - 1];
            return c == '.' || is_line_end(c) || c == '!' || c == '"' || c == '(' || c == '-' || c == ':' ||
                   c == '?' || c == 0x201C || c == 0x2022 || c == 0xAB;
        }
    }

    // Tries the word after each accepted person or organisation, then the word before it. A person
    // gives a new person span. An organisation is widened over the pair, except that a name after
    // a finished company form becomes an organisation of its own. occupied is updated at once, so
    // a later span cannot claim the same word.
    void find_coordinated_names(const pii_detector& detector, const rule_pass_text& pass,
                                const std::vector<code_point_range>& hints, interval_set& occupied,
                                std::vector<rule_span>& accepted)
    {
        const std::vector<word_token>& words = pass.words;
        const decoded_text& decoded = pass.decoded;
        if (words.size() < 3)
            return;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        // New spans wait here until the loop ends: growing accepted inside it would invalidate the
        // reference to span and the loop's iterators.
        std::vector<rule_span> added;
        auto add_span = [&](const word_token& w, std::int32_t kind) {
            const std::size_t mark = added.size();
            // add_candidate may add nothing, so the word is marked occupied only when the list has
            // grown.
            detector.add_candidate(added, w.begin, w.end, kind, coordinated_score, 0, false);
            if (added.size() > mark)
                occupied[w.begin] = w.end;
        };
        // Takes exactly space, ampersand, space. The ampersand is looked for in the code points
        // between two neighbouring words, not as a word.
        auto ampersand_gap = [&](std::uint64_t end, std::uint64_t begin) {
            return begin == end + 3 && cps[end] == ' ' && cps[end + 1] == '&' && cps[end + 2] == ' ';
        };
        for (rule_span& span : accepted) {
            if (span.kind != KIND_PERSON && span.kind != KIND_ORG)
                continue;
            const bool strong = span.score >= strong_score;
            if (!strong && !(span.kind == KIND_PERSON && span.score >= hinted_score && !hints.empty()))
                continue;
            const std::size_t first = word_index_at(pass, span.begin);
            const std::size_t last = first < words.size() && span.end > span.begin
                                         ? word_index_ending_at_from(pass, first, span.end)
                                         : word_index_ending_at(pass, span.end);
            // An organisation made of one word in capitals is not paired with what follows it; the
            // word before it is still tried below.
            const bool single_capitals_org = span.kind == KIND_ORG && first < words.size() && first == last &&
                                             words[first].casing == casing_upper;
            if (last < words.size() && last + 1 < words.size() && !single_capitals_org) {
                // words.size() stands for no candidate, and the bound check on c below relies on
                // it.
                std::size_t c = words.size();
                const word_token& after = words[last + 1];
                // The coordinator must have casing_other, so a single capital "E" or "Y", likely
                // an initial, does not link two names.
                if (is_coordinator(after.folded) && after.casing == casing_other && last + 2 < words.size() &&
                    one_blank_between(decoded, span.end, after.begin) &&
                    one_blank_between(decoded, after.end, words[last + 2].begin))
                    c = last + 2;
                else if (ampersand_gap(span.end, after.begin))
                    c = last + 1;
                bool ok = c < words.size() && (strong || overlaps_hint(hints, words[c]));
                if (ok && c + 1 < words.size()) {
                    const word_token& w = words[c];
                    const word_token& next = words[c + 1];
                    // The candidate must stand alone. In "Paul Vodizu et Marie Martin" it is
                    // "Marie", and tagging it without "Martin" would give half a name.
                    if (one_blank_between(decoded, w.end, next.begin) && is_capitalised_or_upper(next))
                        ok = false;
                    else if (joining_particles().contains(next.folded) && next.casing == casing_other &&
                             next.begin <= w.end + 2 && has_no_line_break(decoded, w.end, next.begin))
                        ok = false;
                }
                if (ok) {
                    const word_token& w = words[c];
                    if (span.kind == KIND_ORG && w.casing == casing_upper && w.end - w.begin <= max_short_capitals)
                        ok = false;
                    else if (after_list_separator(pass, span.begin) ||
                             is_country_or_region_phrase(pass, span.begin, w.end) ||
                             !is_coordinated_name_word(pass, occupied, c, words[last], false))
                        ok = false;
                }
                if (ok) {
                    const word_token& w = words[c];
                    // "Vodizu SA et Martin" gives two organisations, as the company form closes
                    // the first name. "Vodizu & Martin", with the span [0, 6), becomes the single
                    // organisation [0, 15).
                    if (span.kind == KIND_PERSON || ends_with_company_form(pass, span.begin, span.end)) {
                        add_span(w, span.kind);
                    } else {
                        occupied[span.begin] = w.end;
                        span.end = w.end;
                    }
                }
            }
            // The same search to the left. span.end may have been widened just above, so the tests
            // and the move below work on the wider range.
            if (first < words.size() && first > 0) {
                std::size_t c = words.size();
                const word_token& before = words[first - 1];
                if (is_coordinator(before.folded) && before.casing == casing_other && first >= 2 &&
                    one_blank_between(decoded, before.end, span.begin) &&
                    one_blank_between(decoded, words[first - 2].end, before.begin))
                    c = first - 2;
                else if (ampersand_gap(before.end, span.begin))
                    c = first - 1;
                if (c >= words.size())
                    continue;
                const word_token& w = words[c];
                if (!strong && !overlaps_hint(hints, w))
                    continue;
                // Mirrors the test on the right: in "Paul Martin et Vodizu" the word "Martin"
                // belongs to a longer name and is left alone.
                if (c > 0 && one_blank_between(decoded, words[c - 1].end, w.begin) &&
                    is_capitalised_or_upper(words[c - 1]))
                    continue;
                if (span.kind == KIND_ORG && w.casing == casing_upper && w.end - w.begin <= max_short_capitals)
                    continue;
                // The list test starts from the candidate here, because it is now the leftmost
                // name of the pair.
                if (after_list_separator(pass, w.begin) || is_country_or_region_phrase(pass, w.begin, span.end))
                    continue;
                // Only the left name can open a sentence or field; the right one follows a
                // coordinator, so false is passed for it.
                const bool field_start = at_field_start_for_names(decoded, w.begin);
                if (!is_coordinated_name_word(pass, occupied, c, words[first], field_start))
                    continue;
                if (span.kind == KIND_ORG) {
                    // occupied is keyed by where a range begins, so the entry has to move, and
                    // this must come before span.begin changes since the old key is needed. No
                    // company form is asked for: in "Martin & Vodizu SA" the form closes the whole
                    // pair.
                    move_range(occupied, span.begin, w.begin, span.end);
                    span.begin = w.begin;
                } else {
                    add_span(w, KIND_PERSON);
                }
            }
        }
        accepted.insert(accepted.end(), added.begin(), added.end());
    }
}
