/*
 * Decides whether a proposed range is dropped for its kind. span_text_vetoes refuses ranges that
 * are empty or run past the text, then sends the range to the identifier, address, or name and
 * place rules; vetoes_span combines that answer with a question to the detector about cut names.
 * The rules of one kind index the code points directly and rely on that range check, so a direct
 * caller must pass a non-empty range inside the text. Lookups in word lists go through fold_range,
 * as the lists hold folded words. No state is kept between calls except word sets built on first
 * use.
 */
#include "engine/detect/vetoes/span_vetoes.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/detect/vetoes/name_place_vetoes.h"
#include "engine/detect/vetoes/regulation_references.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // The subtraction is unsigned, so a code point below '0' wraps to a huge value and one
        // comparison covers both bounds: '9' gives 9, '/' gives 0xFFFFFFFF.
        bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        // Digits, marks and letters without case are their own lower form, so they do not count as
        // capitals.
        bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }
        bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }

        const word_set& standard_body_names()
        {
            static const word_set set =
                make_word_set("iso iec en nf din une uni bs nist sp rfc cei etsi ieee ansi itu ecma cen cenelec");
            return set;
        }

        const word_set& time_and_unit_words()
        {
            static const word_set set = make_word_set(
                "h heure heures min mn minute minutes s sec seconde secondes j jour jours semaine semaines mois an "
                "ans annee annees km m cm mm kg g mg l ml hour hours minute day days week weeks month months year "
                "years pct pts points");
            return set;
        }

        // A hit in one list is enough. vetoes_address uses this as a reason to keep a span, so a
        // word added to these lists makes it veto less.
        bool is_street_word(std::string_view folded)
        {
            return street_types_fr().contains(folded) || street_types_en().contains(folded) ||
                   street_type_words().contains(folded);
        }

        // Gives 0 past the end, which equals none of the marks it is compared with, so a rule can
        // look one or two places ahead without its own bounds check.
        std::uint32_t at(const decoded_text& decoded, std::uint64_t i) noexcept
        {
            return i < decoded.size() ? decoded.code_points[i] : 0;
        }

        // True for an empty range; end must not exceed the size of the text.
        bool all_code_points(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end,
                             bool (*test)(std::uint32_t))
        {
            for (std::uint64_t i = begin; i < end; ++i)
                if (!test(decoded.code_points[i]))
                    return false;
            return true;
        }


        bool is_file_extension_tail(std::string_view folded)
        {
            const std::size_t dot = folded.rfind('.');
            if (dot == std::string_view::npos)
                return false;
            // The whole tail is tried first, so an extension that itself ends in a digit can
            // match. Only then are closing digits cut: "pdf2" is looked up as "pdf2", then as
            // "pdf". A tail of digits alone, as in "1.25", is cut to nothing and does not match in
            // the second lookup.
            std::string_view tail = folded.substr(dot + 1);
            if (file_extensions().contains(tail))
                return true;
            while (!tail.empty() && is_ascii_digit(static_cast<unsigned char>(tail.back())))
                tail.remove_suffix(1);
            return !tail.empty() && file_extensions().contains(tail);
        }
    }

    bool has_capital_words(const decoded_text& decoded) noexcept
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        int found = 0;
        // Starts at 1 because each step reads the code point before. "Call Anna Berg" reaches two
        // with A and B, while "Anna Berg" counts only B and gives false. The count rises only when
        // the two tests before it hold.
        for (std::size_t i = 1; i < cps.size(); ++i)
            if (is_capital(cps[i]) && !is_letter_or_digit(cps[i - 1]) && ++found >= 2)
                return true;
        return false;
    }

    bool follows_standard_name(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                               std::uint64_t end)
    {
        // The first code point must be a digit; the marks allowed further on, as in "27001-2",
        // cannot open the number.
        if (begin >= end || end > decoded.size() || !is_ascii_digit(decoded.code_points[begin]))
            return false;
        for (std::uint64_t i = begin; i < end; ++i) {
            const std::uint32_t c = decoded.code_points[i];
            if (!is_ascii_digit(c) && c != '-' && c != '.' && c != ':')
                return false;
        }
        // Walks left over blanks to p, the end of the word before, then over its letters to s: for
        // "ISO 9001" p is 3 and s is 0. No blank is required, so the number in "ISO9001" is found
        // too.
        std::uint64_t p = begin;
        while (p > 0 && is_blank(decoded.code_points[p - 1]))
            --p;
        std::uint64_t s = p;
        while (s > 0 && is_letter(decoded.code_points[s - 1]))
            --s;
        // Without letters there is no name, and a digit right before them means they are the tail
        // of a longer code, as in "2ISO 9001".
        if (s == p || (s > 0 && is_letter_or_digit(decoded.code_points[s - 1])))
            return false;
        const std::string name = fold_range(utf8, decoded, s, p);
        if (!standard_body_names().contains(name))
            return false;
        // "en" in small letters is the French preposition.
        return name != "en" || (p - s == 2 && is_capital(decoded.code_points[s + 1]));
    }

    bool vetoes_identifier(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                           std::uint64_t end)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        // A letter, digit or underscore on the left means the span is a piece cut from a longer
        // token.
        if (begin > 0 && (is_letter_or_digit(cps[begin - 1]) || cps[begin - 1] == '_'))
            return true;
        // On the right an underscore counts only when a letter or digit follows it, so a closing
        // underscore, as in "AB12_ ", does not veto.
        if (end < cps.size() &&
            (is_letter_or_digit(cps[end]) || (cps[end] == '_' && is_letter_or_digit(at(decoded, end + 1)))))
            return true;
        if (end - begin == 1)
            return true;
        bool underscore = false;
        for (std::uint64_t i = begin; i < end; ++i)
            underscore = underscore || cps[i] == '_';
        // is_short_code_parts also accepts one part without an underscore, such as "AB1", so the
        // flag is needed to keep short plain codes. "A_B_12" is dropped here, "USER_4821" is not,
        // as its parts have four code points.
        if (underscore && is_short_code_parts(decoded, begin, end))
            return true;
        if (at(decoded, end) == ':' && (is_letter(at(decoded, end + 1)) || at(decoded, end + 1) == '/'))
            return true;
        const std::string folded = fold_range(utf8, decoded, begin, end);
        if (is_file_extension_tail(folded))
            return true;
        // One code point repeated four times or more, such as "0000" or "xxxx", is filler; "000"
        // is too short for this rule.
        if (end - begin > 3 && std::all_of(cps.begin() + static_cast<std::ptrdiff_t>(begin),
                                           cps.begin() + static_cast<std::ptrdiff_t>(end),
                                           [&](std::uint32_t c) { return c == cps[begin]; }))
            return true;
        // These three lists are asked only for spans made wholly of letters. Software names below
        // have no such condition, so an entry with digits or marks can match.
        const bool letters = all_code_points(decoded, begin, end, [](std::uint32_t c) { return is_letter(c); });
        if (letters && (common_acronyms().contains(folded) || office_titles().contains(folded) ||
                        procurement_terms().contains(folded)))
            return true;
        if (software_names().contains(folded))
            return true;
        // Ordinary words veto only when every code point is a small letter; one capital or digit
        // is enough to escape this last test.
        const bool small = all_code_points(decoded, begin, end,
                                           [](std::uint32_t c) { return is_letter(c) && lower_code_point(c) == c; });
        return small && (common_words().contains(folded) || function_words().contains(folded) ||
                         is_field_label(folded) || greeting_words().contains(folded));
    }

    bool vetoes_address(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        // Must come before the digits branch, which returns in every case and could keep "9001"
        // because of the word after it.
        if (follows_standard_name(utf8, decoded, begin, end))
            return true;
        // A bare number is judged by the word that follows it: "12" before "rue" may open an
        // address, "45" before "minutes" is a measure, and a number with no word after it is
        // dropped.
        if (all_code_points(decoded, begin, end, [](std::uint32_t c) { return is_ascii_digit(c) || c == 0x20; })) {
            std::uint64_t p = end;
            while (p < cps.size() && is_blank(cps[p]))
                ++p;
            if (p >= cps.size() || !is_letter(cps[p]))
                return true;
            std::uint64_t e = p;
            while (e < cps.size() && is_letter(cps[e]))
                ++e;
            const std::string word = fold_range(utf8, decoded, p, e);
            // The word must end where its letters end: in "30 m2" the letter run "m" is followed
            // by a digit, so the unit test does not apply.
            if (time_and_unit_words().contains(word) && (e >= cps.size() || !is_letter_or_digit(cps[e])))
                return true;
            // A capital keeps the number, as a street name may follow it; a small common word
            // vetoes unless it is a street word.
            return is_lower_letter(cps[p]) && is_common_word(word, true) && !is_street_word(word);
        }
        const auto runs = alnum_runs(decoded, begin, end);
        // "§ 19 UStG": an article's number and the code of law it cites.
        if (runs.size() == 2 &&
            all_code_points(decoded, runs[0].first, runs[0].second, [](std::uint32_t c) { return is_ascii_digit(c); }) &&
            is_capital(cps[runs[1].first]) && follows_article_citation(utf8, decoded, runs[1].first))
            return true;
        // One run that fills the span means a single word or code without separators. Spans of
        // ASCII digits alone have already returned above.
        if (runs.size() == 1 && runs.front().first == begin && runs.front().second == end) {
            const std::string folded = fold_range(utf8, decoded, begin, end);
            if (is_field_label(folded) || is_common_word_or_compound(folded))
                return true;
            bool letter = false;
            for (std::uint64_t i = begin; i < end; ++i)
                letter = letter || is_letter(cps[i]);
            // Up to three code points with a letter among them, such as "B4", are too little for
            // an address.
            if (letter && end - begin <= 3)
                return true;
            if (letter && is_common_word(folded, true))
                return true;
        }
        // Past this point only spans that open with a digit can be vetoed, so an address that
        // begins with its street name is kept.
        if (begin >= end || !is_ascii_digit(cps[begin]))
            return false;
        // Each run with something other than digits must speak against the span, and at least one
        // must do so. "12-14" has only digit runs, so against stays false and the span is kept.
        bool against = false;
        for (const auto& [b, e] : runs) {
            if (all_code_points(decoded, b, e, [](std::uint32_t c) { return is_ascii_digit(c); }))
                continue;
            const std::string run = fold_range(utf8, decoded, b, e);
            // A street word keeps the span at once, whatever earlier runs said.
            if (is_street_word(run))
                return false;
            // A run that opens with a digit, such as "3bis", is not a small start, so only the
            // acronym list can turn it against the span.
            const bool small_start = is_letter(cps[b]) && !is_capital(cps[b]);
            if (small_start && common_words().contains(run)) {
                against = true;
                continue;
            }
            // Acronyms count only when not written with a small first letter. Another run with a
            // capital may be a proper name and keeps the span; a small one must still pass
            // is_common_word.
            if (!common_acronyms().contains(run) || small_start) {
                if (!small_start)
                    return false;
                if (!is_common_word(run, true))
                    return false;
                against = true;
                continue;
            }
            against = true;
        }
        return against;
    }

    text_vetoes span_text_vetoes(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end,
                                 std::int32_t kind, bool text_has_capitals)
    {
        text_vetoes answer;
        // A bad range is vetoed through before, so vetoes_span returns without handing these
        // positions to the detector. Kinds without rules are not vetoed here.
        if (begin >= end || end > pass.decoded.size()) {
            answer.before = kind == KIND_ID || kind == KIND_ADDRESS || kind == KIND_PERSON || kind == KIND_ORG ||
                            kind == KIND_LOCATION;
            return answer;
        }
        switch (kind) {
        case KIND_ID:
            answer.before = vetoes_identifier(pass.utf8, pass.decoded, begin, end);
            break;
        case KIND_ADDRESS:
            answer.before = vetoes_address(pass.utf8, pass.decoded, begin, end);
            break;
        case KIND_PERSON:
        case KIND_ORG:
        case KIND_LOCATION:
            // The name rules fill the whole answer, as they may have findings for both before and
            // after; the ID and ADDRESS rules set before alone.
            answer = name_or_place_text_vetoes(pass, begin, end, kind, text_has_capitals);
            break;
        default:
            break;
        }
        return answer;
    }

    // The text answer must come from span_text_vetoes for the same pass, range and kind, as
    // nothing here checks that they match. The order is before, then the detector's cut-name test,
    // then after, so the detector is asked only when before is false.
    bool vetoes_span(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                     std::uint64_t end, std::int32_t kind, const text_vetoes& text)
    {
        if (text.before)
            return true;
        // A span the text alone does not veto lies inside the text.
        if ((kind == KIND_PERSON || kind == KIND_ORG || kind == KIND_LOCATION) &&
            vetoes_cut_name(detector, pass, begin, end, kind))
            return true;
        return text.after;
    }

    // For a span judged once: it computes the text part and hands it straight on. A caller that
    // judges the same span again can keep that part and use the other overload.
    bool vetoes_span(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                     std::uint64_t end, std::int32_t kind, bool text_has_capitals)
    {
        return vetoes_span(detector, pass, begin, end, kind,
                           span_text_vetoes(pass, begin, end, kind, text_has_capitals));
    }
}
