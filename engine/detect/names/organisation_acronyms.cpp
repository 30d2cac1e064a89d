// The acronym in brackets after an accepted organisation's name, when its
// letters are the name's initials: "Union Régionale des Artisans (URA)".
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
    namespace
    {
        // The most words, each starting with a letter that is not a capital, that may stand
        // between the accepted name and its bracket.
        constexpr int max_skipped_words = 3;
        // One more than max_bracket_code_points: a longer run is read up to thirteen code points,
        // which is enough to fail the length test.
        constexpr std::uint64_t max_acronym_code_points = 13;
        constexpr std::uint64_t min_bracket_code_points = 2;
        constexpr std::uint64_t max_bracket_code_points = 12;
        constexpr std::int32_t acronym_priority = 55;
        constexpr double acronym_score = 0.9;

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

        bool is_inner_joiner(std::uint32_t c) noexcept { return is_name_apostrophe(c) || is_name_hyphen(c); }

        // The folded initials of the runs of letters and digits of [b, e).
        std::string initials_of(const decoded_text& decoded, std::uint64_t b, std::uint64_t e)
        {
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            std::string out;
            std::uint64_t k = b;
            while (k < e) {
                if (!is_letter_or_digit(cps[k])) {
                    ++k;
                    continue;
                }
                std::uint64_t initial = k;
                std::vector<std::uint64_t> after_hyphens;
                std::uint64_t j = k;
                while (j < e) {
                    if (is_letter_or_digit(cps[j])) {
                        ++j;
                        continue;
                    }
                    // A joiner belongs to the word only when a letter or digit follows inside the
                    // range, so a trailing hyphen ends the run.
                    if (is_inner_joiner(cps[j]) && j + 1 < e && is_letter_or_digit(cps[j + 1]) && j > k) {
                        // An apostrophe moves the initial past the elided article, a hyphen adds
                        // one: "l'Artisanat" gives "a", "Saint-Denis" gives "sd".
                        if (is_name_apostrophe(cps[j]))
                            initial = j + 1;
                        else
                            after_hyphens.push_back(j + 1);
                        ++j;
                        continue;
                    }
                    break;
                }
                std::string piece;
                append_utf8(piece, cps[initial]);
                out += fold_text(piece);
                for (const std::uint64_t h : after_hyphens) {
                    // Parts that begin before the chosen initial are dropped, which keeps the
                    // output in text order.
                    if (h <= initial)
                        continue;
                    std::string p;
                    append_utf8(p, cps[h]);
                    out += fold_text(p);
                }
                k = j;
            }
            return out;
        }

        // Greedy match in order, with the first letter fixed: "ura" fits "urda" because the "d" of
        // "des" is stepped over, while "ra" fails on its first letter.
        bool is_subsequence(std::string_view letters, std::string_view initials)
        {
            if (letters.empty() || initials.empty() || letters.front() != initials.front())
                return false;
            std::size_t at = 1;
            for (std::size_t k = 1; k < letters.size(); ++k) {
                while (at < initials.size() && initials[at] != letters[k])
                    ++at;
                if (at == initials.size())
                    return false;
                ++at;
            }
            return true;
        }
    }

    // Tests each accepted organisation for a matching bracket, widens its span over the small
    // words that led there, and adds the acronym as a span of its own. New spans wait in added
    // until the loop ends, since growing accepted would invalidate the reference to the current
    // span.
    void extend_organisation_spans(const pii_detector& detector, const rule_pass_text& pass, interval_set& occupied,
                                   std::vector<rule_span>& accepted)
    {
        if (!detector.is_enabled(KIND_ORG))
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::uint64_t n = cps.size();
        std::vector<rule_span> added;
        for (std::size_t index = 0; index < accepted.size(); ++index) {
            rule_span& span = accepted[index];
            if (span.kind != KIND_ORG || span.end > n)
                continue;
            // Small words after the name: "Union des artisans de ... (UAD)".
            std::uint64_t words_end = span.end;
            std::uint64_t p = span.end;
            // Each turn passes blanks, then one word. After three words a last turn passes only
            // the blanks, so p rests on the next code point to test while words_end stays at the
            // end of the last word, without the blanks.
            for (int skipped = 0; skipped <= max_skipped_words; ++skipped) {
                std::uint64_t q = words_end;
                while (q < n && is_space_or_nbsp(cps[q]))
                    ++q;
                p = q;
                if (q == words_end || skipped == max_skipped_words || q >= n || !is_letter(cps[q]) || is_capital(cps[q]))
                    break;
                std::uint64_t e = q;
                while (e < n && (is_letter(cps[e]) ||
                                 (is_inner_joiner(cps[e]) && e + 1 < n && is_letter(cps[e + 1]))))
                    ++e;
                words_end = e;
                p = e;
            }
            if (p >= n || cps[p] != '(')
                continue;
            const std::uint64_t open = p + 1;
            std::uint64_t q = open;
            std::string letters;
            // Digits, "&" and "-" may stand in the bracket but are not matched: "R&D" leaves "rd".
            // A small letter stops the walk before the closing bracket and the candidate is
            // dropped.
            while (q < n && q - open < max_acronym_code_points &&
                   (is_capital(cps[q]) || cps[q] == '&' || cps[q] == '-' || is_ascii_digit(cps[q]))) {
                if (is_capital(cps[q]))
                    append_utf8(letters, lower_code_point(cps[q]));
                ++q;
            }
            if (q >= n || cps[q] != ')' || q - open < min_bracket_code_points || q - open > max_bracket_code_points)
                continue;
            // Folded like the output of initials_of, so that both sides compare byte by byte.
            letters = fold_text(letters);
            if (letters.size() < 2)
                continue;
            if (is_common_word(folded_text_of(pass, open, q), false))
                continue;
            // A span whose kind is known or that is anchored skips this veto; others are judged
            // with the small words included.
            if (!span.known_kind && !span.anchored && rejects_candidate(detector, pass, span.begin, words_end, KIND_ORG))
                continue;
            if (!is_subsequence(letters, initials_of(decoded, span.begin, words_end)))
                continue;
            // The name grows only once the acronym has matched. The occupied entry is rewritten
            // under the same begin, to agree with the span.
            if (words_end > span.end && range_is_free(occupied, span.end, words_end)) {
                occupied[span.begin] = words_end;
                span.end = words_end;
            }
            // The bracket may already be taken: an organisation with exactly these bounds,
            // accepted earlier or added in this loop, is marked as an acronym instead of being
            // added twice.
            if (!range_is_free(occupied, open, q)) {
                for (rule_span& other : accepted)
                    if (other.kind == KIND_ORG && other.begin == open && other.end == q)
                        other.acronym = true;
                for (rule_span& other : added)
                    if (other.begin == open && other.end == q)
                        other.acronym = true;
                continue;
            }
            rule_span acronym;
            acronym.begin = open;
            acronym.end = q;
            acronym.kind = KIND_ORG;
            acronym.priority = acronym_priority;
            acronym.score = acronym_score;
            acronym.known_kind = true;
            acronym.acronym = true;
            added.push_back(acronym);
            // Recorded at once, as later organisations in this loop test occupied before added is
            // merged.
            occupied[open] = q;
        }
        accepted.insert(accepted.end(), added.begin(), added.end());
    }
}
