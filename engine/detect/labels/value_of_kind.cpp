/*
 * Turns a stretch of text whose kind is already known from its label or column into candidate
 * spans. find_value_of_kind trims the range and passes it to one reader chosen by kind; the reader
 * narrows it further, tests its shape and words, then adds candidates to out or leaves without
 * adding. Positions are code point indices, and the offsets of the decoded text turn them into
 * bytes of the UTF-8 text when a piece must be folded for a word list. The readers count on a
 * range that is trimmed and not empty, so the trimming has to come first.
 */
#include "engine/detect/labels/value_of_kind.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/labels/labelled_fields.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/names/civil_title_reading.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <string>

namespace dlib
{
    namespace
    {
        // Counted in unbroken runs of letters, not in words: "Jean-Paul d'Arc" has four.
        constexpr int max_name_runs = 6;
        constexpr std::uint64_t max_org_length = 80;
        constexpr std::size_t min_phone_digits = 8;
        constexpr std::size_t max_phone_digits = 17;
        // In code points, inner signs included: "A-1" is just long enough.
        constexpr std::uint64_t min_identifier_length = 3;

        // Looked up with folded text, so new entries must be written in the form fold_text gives.
        // The set is built on the first call and then shared.
        const word_set& name_tail_words()
        {
            static const word_set set = make_word_set(
                "au aux a de du des le la les et ou sur en par pour chez at on in of and or via tel");
            return set;
        }

        // location_value removes "/", "." and spaces before the lookup, so "n/a" is found as "na"
        // and an entry holding one of these signs would never match.
        const word_set& null_values()
        {
            static const word_set set = make_word_set("na nc nr nd none aucun aucune inconnu inconnue unknown neant");
            return set;
        }

        // The abbreviations whose final period item_values leaves inside the span.
        const word_set& short_salutations()
        {
            static const word_set set = make_word_set("m mme mmes mlle mlles mr mrs ms mx");
            return set;
        }

        bool is_blank(std::uint32_t c) noexcept { return is_field_white_space(c); }
        // The subtraction is unsigned: a code point below '0' wraps to a huge number, so one
        // comparison checks both bounds. Only ASCII digits pass.
        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool is_ascii_alnum(std::uint32_t c) noexcept
        {
            return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }
        // True when lower-casing changes the code point, so digits, signs and letters without case
        // are no capitals.
        bool is_capital(std::uint32_t c) { return lower_code_point(c) != c; }
        bool is_line_break(std::uint32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029; }

        // The listed code points count as small whatever upper_code_point gives; U+00DF, for one,
        // has no single capital in Unicode's simple case mapping.
        bool is_small_letter(std::uint32_t c)
        {
            return upper_code_point(c) != c || c == 0xDF || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x3C2;
        }

        // b and e are code point indices; offsets must have an entry for e too, even when e is the
        // end of the text.
        std::string folded(const rule_pass_text& pass, std::uint64_t b, std::uint64_t e)
        {
            const decoded_text& d = pass.decoded;
            return fold_text(pass.utf8.substr(d.offsets[b], d.offsets[e] - d.offsets[b]));
        }

        // Stops at begin, so a range of blanks only comes back empty and never reversed.
        std::uint64_t back_over_blanks(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            while (end > begin && is_blank(d.code_points[end - 1]))
                --end;
            return end;
        }

        // The first position of [begin, end) holding one of the signs, end
        // when none.
        std::uint64_t cut_at(const decoded_text& d, std::uint64_t begin, std::uint64_t end, std::u32string_view signs)
        {
            for (std::uint64_t k = begin; k < end; ++k)
                if (signs.find(static_cast<char32_t>(d.code_points[k])) != std::u32string_view::npos)
                    return k;
            return end;
        }

        bool is_label_word(std::string_view folded_word) { return field_labels().contains(folded_word); }

        // Titles read before the name are held in titles and added only once the name has passed
        // every test; a value made of titles alone adds nothing here.
        void person_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                          std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            std::vector<code_point_range> titles;
            const std::uint64_t s = read_title_group(pass.utf8, d, begin, end, titles);
            if (s >= end)
                return;
            std::uint64_t e = s;
            // A digit or one of these signs ends the name without refusing it: "Paul Vodizu
            // (bureau)" goes on as "Paul Vodizu".
            while (e < end && !is_digit(cp[e]) && std::u32string_view(U"<(,/;[|@").find(cp[e]) == std::u32string_view::npos)
                ++e;
            e = back_over_blanks(d, s, e);
            // "Paul Vodizu et": small tail words are cut.
            while (e > s) {
                std::uint64_t r = e;
                while (r > s && is_letter(cp[r - 1]))
                    --r;
                // Stops at r == s, so the first word is never cut, and at a word that starts with
                // a capital, which may be part of the name. The loop repeats, so "Paul Vodizu et
                // de" loses both small words.
                if (r == e || r == s || !is_blank(cp[r - 1]) || !is_small_letter(cp[r]) ||
                    !name_tail_words().contains(folded(pass, r, e)))
                    break;
                e = back_over_blanks(d, s, r);
            }
            if (e <= s)
                return;
            int runs = 0;
            for (std::uint64_t k = s; k < e; ++k) {
                const std::uint32_t c = cp[k];
                if (is_letter(c)) {
                    // A letter opens a run when it is the first code point or follows a
                    // non-letter.
                    if (k == s || !is_letter(cp[k - 1]))
                        ++runs;
                    continue;
                }
                // Any sign beyond spaces, apostrophes, hyphens and periods refuses the whole
                // value, not just its tail.
                if (c != ' ' && c != '\'' && c != 0x2019 && c != 0x2BC && c != '-' && c != 0x2010 && c != 0x2011 &&
                    c != '.' && c != 0xA0)
                    return;
            }
            if (runs < 1 || runs > max_name_runs)
                return;
            const std::string_view name = pass.utf8.substr(d.offsets[s], d.offsets[e] - d.offsets[s]);
            // The name is decoded on its own, so the token positions below are relative to it;
            // only their difference is used.
            const decoded_text own(name, true);
            bool cased = false;
            bool significant = false;
            for (const word_token& w : tokenize_words(own)) {
                cased = cased || w.casing == casing_capitalised || w.casing == casing_upper || w.casing == casing_camel;
                // A one-letter word can make the name cased but never significant, so initials
                // alone are not enough.
                if (w.end - w.begin < 2)
                    continue;
                const std::string_view f = w.folded;
                // One word found in none of these lists is enough; a value made up wholly of
                // listed words is taken for no name.
                if (!common_words().contains(f) && !civil_titles().contains(f) && !common_acronyms().contains(f) &&
                    !organisation_words().contains(f) && !street_types_fr().contains(f) &&
                    !office_titles().contains(f) && !software_names().contains(f) && !is_label_word(f) &&
                    !person_role_cues().contains(f))
                    significant = true;
            }
            // The whole name is looked up as well, since a label of several words would not show
            // in the word by word test.
            if (!cased || !significant || is_label_word(fold_text(name)))
                return;
            // The name's span starts after the titles, and each title becomes a candidate of its
            // own.
            detector.add_candidate(out, s, e, KIND_PERSON, 0.95, 8, true);
            for (const code_point_range& t : titles)
                detector.add_candidate(out, t.begin, t.end, KIND_TITLE, 0.95, 8, false);
        }

        void organisation_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                                std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            // "Vodizu SA, Lyon" becomes "Vodizu SA". A value that opens with one of the signs
            // becomes empty and finds no capital below.
            end = back_over_blanks(d, begin, cut_at(d, begin, end, U"(,;[|"));
            bool capital = false;
            for (std::uint64_t k = begin; k < end && !capital; ++k)
                capital = is_capital(d.code_points[k]);
            // One capital anywhere is enough, so a name that starts with a small letter still
            // passes.
            if (capital && end - begin >= 2 && end - begin <= max_org_length)
                detector.add_candidate(out, begin, end, KIND_ORG, 0.9, 8, false);
        }

        void location_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                            std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            end = back_over_blanks(d, begin, cut_at(d, begin, end, U",(;"));
            if (begin >= end)
                return;
            bool letter = false;
            bool digits_only = true;
            for (std::uint64_t k = begin; k < end; ++k) {
                letter = letter || is_letter(d.code_points[k]);
                digits_only = digits_only && is_digit(d.code_points[k]);
            }
            const std::uint64_t length = end - begin;
            // Without a letter only a bare number of four or five digits passes: "69003" does,
            // "690" and "69 003" do not.
            if (!letter && !(digits_only && (length == 4 || length == 5)))
                return;
            std::string key;
            // The signs are dropped from the key only; the span added keeps them.
            for (char c : folded(pass, begin, end))
                if (c != '/' && c != '.' && c != ' ')
                    key += c;
            if (!null_values().contains(key))
                detector.add_candidate(out, begin, end, KIND_LOCATION, 0.9, 8, false);
        }

        // The last ',' of [begin, end) after its first code point, end when none.
        std::uint64_t last_comma(const decoded_text& d, std::uint64_t begin, std::uint64_t end)
        {
            // k - 1 stays above begin, so a leading comma is not found and the part before the
            // comma is never empty.
            for (std::uint64_t k = end; k > begin + 1; --k)
                if (d.code_points[k - 1] == ',')
                    return k - 1;
            return end;
        }

        // The end is looked at twice, country first, then town. "12 rue Vodizu, 69003 Lyon,
        // France" loses ", France", then splits at the remaining comma into the address "12 rue
        // Vodizu" and the location "69003 Lyon".
        void address_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                           std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            // "…, France": the country is no part of the address.
            std::uint64_t comma = last_comma(d, begin, end);
            if (comma < end) {
                std::uint64_t a = comma + 1;
                while (a < end && is_blank(cp[a]))
                    ++a;
                std::uint64_t b = a;
                // The country is compared up to the first period, so text after one does not hide
                // it.
                while (b < end && cp[b] != '.')
                    ++b;
                b = back_over_blanks(d, a, b);
                if (a < b && country_names().contains(folded(pass, a, b))) {
                    end = back_over_blanks(d, begin, comma);
                    if (begin >= end)
                        return;
                }
            }
            // Searched again because end may have moved back before the comma found first.
            comma = last_comma(d, begin, end);
            if (comma < end) {
                std::uint64_t t = comma + 1;
                while (t < end && is_blank(cp[t]))
                    ++t;
                std::uint64_t digits = t;
                while (digits < end && is_digit(cp[digits]))
                    ++digits;
                // The space after the digits is required, so a longer number or a bare postcode
                // does not count.
                const bool postcode = (digits - t == 4 || digits - t == 5) && digits < end && cp[digits] == ' ';
                // Without a postcode, a capital after the comma is trusted only when the address
                // starts with a digit: "12 rue Vodizu, Lyon" splits, "Tour Vodizu, Lyon" stays one
                // address.
                const bool town = t < end && is_capital(cp[t]) && is_digit(cp[begin]);
                if (postcode || town) {
                    detector.add_candidate(out, begin, back_over_blanks(d, begin, comma), KIND_ADDRESS, 0.9, 8, false);
                    detector.add_candidate(out, t, end, KIND_LOCATION, 0.9, 8, false);
                    return;
                }
            }
            detector.add_candidate(out, begin, end, KIND_ADDRESS, 0.9, 8, false);
        }

        void phone_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                         std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            // "01 23 45 67 89 (bureau)".
            for (std::uint64_t k = begin + 1; k < end; ++k)
                if (cp[k] == '(' && !(k + 1 < end && is_digit(cp[k + 1]))) {
                    end = back_over_blanks(d, begin, k);
                    break;
                }
            std::size_t digits = 0;
            for (std::uint64_t k = begin; k < end; ++k) {
                const std::uint32_t c = cp[k];
                // Only digits are counted, while a sign outside the list refuses the whole value:
                // "01 23 45 67 89" counts 10.
                if (is_digit(c))
                    ++digits;
                else if (std::u32string_view(U" \u00A0()+-.").find(c) == std::u32string_view::npos)
                    return;
            }
            if (digits >= min_phone_digits && digits <= max_phone_digits)
                detector.add_candidate(out, begin, end, KIND_PHONE, 0.9, 2, false);
        }

        void identifier_value(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                              std::uint64_t end, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            auto to_letter_or_digit = [&](std::uint64_t p) {
                while (p < end && !is_letter_or_digit(cp[p]))
                    ++p;
                return p;
            };
            begin = to_letter_or_digit(begin);
            // Leading words are dropped only if a digit follows somewhere; otherwise the value is
            // read from its first letter.
            bool digit = false;
            for (std::uint64_t k = begin; k < end && !digit; ++k)
                digit = is_digit(cp[k]);
            // "Passeport n° 12AB34567" starts at the number.
            while (digit && begin < end && is_letter(cp[begin])) {
                std::uint64_t r = begin;
                while (r < end && is_letter(cp[r]))
                    ++r;
                // Letters joined to a digit, hyphen or underscore are part of the identifier, so
                // "AB-123" keeps its "AB". In "Passeport n° 12AB34567" both words are followed by
                // something else and are skipped.
                if (r < end && (is_digit(cp[r]) || cp[r] == '-' || cp[r] == '_'))
                    break;
                begin = to_letter_or_digit(r);
            }
            std::uint64_t e = begin;
            while (e < end) {
                const std::uint32_t c = cp[e];
                if (is_ascii_alnum(c)) {
                    ++e;
                } else if ((c == '-' || c == '.' || c == '/' || c == '_') && e + 1 < end && is_ascii_alnum(cp[e + 1])) {
                    // Steps over the sign and the character after it, already tested, so the
                    // identifier never ends on a sign.
                    e += 2;
                } else if (c == ' ' && e + 1 < end && is_digit(cp[e + 1])) {
                    // A space is crossed only before a digit: "123 456 du" ends after "456".
                    e += 2;
                } else {
                    break;
                }
            }
            // Also the way out when begin stands on a letter outside ASCII, where the length is 0.
            if (e - begin < min_identifier_length)
                return;
            const std::string f = folded(pass, begin, e);
            // Keeps a plain word after the label from being taken for an identifier.
            if (!is_label_word(f) && !common_words().contains(f))
                detector.add_candidate(out, begin, e, KIND_ID, 0.85, 4, false);
        }

        // TITLE, GENDER and NATIONALITY: a list of items, each of the kind.
        void item_values(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                         std::uint64_t end, std::int32_t kind, std::vector<rule_span>& out)
        {
            const decoded_text& d = pass.decoded;
            const std::vector<std::uint32_t>& cp = d.code_points;
            auto joiner_at = [&](std::uint64_t k) -> std::uint64_t {
                // " et " or " and ", one space on each side; its length.
                for (std::u32string_view j : {std::u32string_view(U" et "), std::u32string_view(U" and ")})
                    if (k + j.size() <= end && std::equal(j.begin(), j.end(), cp.begin() + static_cast<std::ptrdiff_t>(k)))
                        return j.size();
                return 0;
            };
            std::uint64_t p = begin;
            // Each turn reads one item. In "Française et Belge" the first ends at " et ", and p
            // then jumps the joiner's 4 code points to "Belge". The blanks and signs skipped first
            // ensure that an item has at least one code point, so p moves on in every turn.
            while (true) {
                while (p < end && (is_blank(cp[p]) || cp[p] == ',' || cp[p] == '/' || cp[p] == ';'))
                    ++p;
                if (p >= end || cp[p] == '(')
                    return;
                std::uint64_t q = p;
                std::uint64_t joiner = 0;
                // joiner_at comes last in the test, so joiner is 0 when a sign, a line break or
                // the end stopped the item; the next turn skips that sign or break.
                while (q < end && cp[q] != '(' && cp[q] != ',' && cp[q] != '/' && cp[q] != ';' && !is_line_break(cp[q]) &&
                       (joiner = joiner_at(q)) == 0)
                    ++q;
                std::uint64_t e = back_over_blanks(d, p, q);
                // The first item that does not fit ends the list, but those already added stay.
                if (!value_fits_kind(static_cast<entity_kind>(kind), folded(pass, p, e)))
                    return;
                // The period goes only after the item has been tested with it; "Mme." keeps its
                // own.
                if (e > p && cp[e - 1] == '.' && !short_salutations().contains(folded(pass, p, e - 1)))
                    --e;
                detector.add_candidate(out, p, e, kind, 0.95, 6, false);
                p = q + joiner;
            }
        }
    }

    // position is the index of the period itself, so the word before it ends there. Titles always
    // keep it at this stage because item_values decides for each item.
    bool keeps_final_period(std::int32_t kind, std::uint64_t begin, const decoded_text& decoded,
                            std::string_view utf8, std::uint64_t position)
    {
        if (kind == KIND_TITLE)
            return true;
        if (kind != KIND_ORG)
            return false;
        // Walks back to the start of the last word, not past begin: "Vodizu Inc." keeps its
        // period, "Vodizu SA." does not.
        std::uint64_t r = position;
        while (r > begin && is_letter(decoded.code_points[r - 1]))
            --r;
        const std::string word = fold_text(utf8.substr(decoded.offsets[r], decoded.offsets[position] - decoded.offsets[r]));
        return word == "inc" || word == "co" || word == "corp";
    }

    void find_value_of_kind(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                            std::uint64_t end, std::int32_t kind, std::vector<rule_span>& out)
    {
        const decoded_text& d = pass.decoded;
        const std::vector<std::uint32_t>& cp = d.code_points;
        // Must come before the trimming, which reads cp[end - 1].
        end = std::min<std::uint64_t>(end, d.size());
        while (begin < end && is_blank(cp[begin]))
            ++begin;
        // Blanks and signs are removed in one loop because taking one may uncover another, as in
        // "Lyon. ,". A period that is kept stops it.
        while (end > begin) {
            const std::uint32_t c = cp[end - 1];
            if (is_blank(c) || c == ',' || c == ';' ||
                (c == '.' && !keeps_final_period(kind, begin, d, pass.utf8, end - 1)))
                --end;
            else
                break;
        }
        // address_value reads cp[begin] and adds its range without an emptiness test, so nothing
        // empty may go further.
        if (begin >= end)
            return;
        switch (kind) {
            case KIND_PERSON: person_value(detector, pass, begin, end, out); break;
            case KIND_ORG: organisation_value(detector, pass, begin, end, out); break;
            case KIND_LOCATION: location_value(detector, pass, begin, end, out); break;
            case KIND_ADDRESS: address_value(detector, pass, begin, end, out); break;
            case KIND_PHONE: phone_value(detector, pass, begin, end, out); break;
            // These three share a reader that adds them all as KIND_ID, so the label's finer kind
            // is not passed on.
            case KIND_SIRET:
            case KIND_ID:
            case KIND_PLATE: identifier_value(detector, pass, begin, end, out); break;
            // item_values needs the kind, both to test each item and to add it.
            case KIND_TITLE:
            case KIND_GENDER:
            case KIND_NATIONALITY: item_values(detector, pass, begin, end, kind, out); break;
            // A label of any other kind adds no candidate here.
            default: break;
        }
    }
}
