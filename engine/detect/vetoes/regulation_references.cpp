/*
 * Decides whether a word of the text names a regulation or standard, and cuts such words off the
 * ends of a proposed span. Positions are code point indices into the decoded text, and words are
 * compared in folded form. is_regulation_reference is the core: a listed acronym passes at once, a
 * short ambiguous word needs evidence around it, if need be from a neighbour asked one level
 * deeper. trim_regulation_reference applies that test from the back of the span, then from the
 * front, and its overload for a rule pass first checks cheaply whether trimming can matter.
 * follows_article_citation is a separate backward scan for a cited article number.
 */
#include "engine/detect/vetoes/regulation_references.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Words too common or too short to count alone; is_regulation_reference asks for more
        // evidence before it accepts one.
        const word_set& short_regulation_words()
        {
            static const word_set set = make_word_set("dora nis soc pci dss ens ai act data");
            return set;
        }

        const word_set& regulation_pairs()
        {
            // Each key is a word, a colon and the word that follows it, the form
            // is_regulation_reference builds for its lookups.
            static const word_set set = make_word_set("ai:act data:act pci:dss act:ai act:data dss:pci");
            return set;
        }

        const word_set& regulation_conjunctions()
        {
            static const word_set set = make_word_set("e y et and und o u or oder ou");
            return set;
        }

        // The subtraction is unsigned, so a code point below '0' wraps to a huge value and one
        // comparison checks both bounds.
        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
        bool is_hyphen(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }

        std::string phrase(std::string_view utf8, const decoded_text& decoded, std::uint64_t a, std::uint64_t e)
        {
            // offsets turns code point indices into byte positions. It is read at e, which may
            // equal the text size, so it needs an entry past the last code point.
            return fold_text(utf8.substr(decoded.offsets[a], decoded.offsets[e] - decoded.offsets[a]));
        }

        bool all_digits(const decoded_text& decoded, std::uint64_t a, std::uint64_t e)
        {
            for (std::uint64_t k = a; k < e; ++k)
                if (!is_digit(decoded.code_points[k]))
                    return false;
            // An empty range is not a number.
            return a < e;
        }

        // The neighbour across a comma or one conjunction, forward or back;
        // true when it is a reference at depth + 1.
        bool neighbour_is_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t a,
                                    std::uint64_t e, int depth, bool forward)
        {
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            auto skippable = [](std::uint32_t c) { return is_blank(c) || c == ','; };
            std::uint64_t p = forward ? e : a;
            // The second look exists only for a conjunction found by the first. In "NIS, DORA
            // 2022", asked from "NIS", the comma and blank are skipped and "DORA" is tested at
            // once; with "et" between them it is tested on the second look.
            for (int look = 0; look < 2; ++look) {
                std::uint64_t rb = 0;
                std::uint64_t re = 0;
                if (forward) {
                    while (p < cp.size() && skippable(cp[p]))
                        ++p;
                    if (p >= cp.size())
                        return false;
                    rb = p;
                    re = letter_run_end(decoded, p);
                } else {
                    while (p > 0 && skippable(cp[p - 1]))
                        --p;
                    if (p == 0)
                        return false;
                    re = p;
                    rb = letter_run_start(decoded, p);
                }
                // The neighbour must be a word: a digit or other sign here gives an empty letter
                // run and ends the search.
                if (rb == re)
                    return false;
                if (look == 0 && regulation_conjunctions().contains(phrase(utf8, decoded, rb, re))) {
                    p = forward ? re : rb;
                    continue;
                }
                return is_regulation_reference(utf8, decoded, rb, re, depth + 1);
            }
            return false;
        }
    }

    const word_set& regulation_words()
    {
        // The entries must be spelled as fold_text returns them, since they are looked up with the
        // result of phrase.
        static const word_set set = make_word_set(
            "reglement regulation regolamento reglamento verordnung directive directiva direttiva richtlinie loi "
            "law ley legge gesetz norme norma norm standard certification certificazione certificacion "
            "zertifizierung conformite compliance conformita cumplimiento konformitat referentiel framework quadro "
            "marco rahmenwerk audit exigences requirements requisiti requisitos anforderungen");
        return set;
    }

    std::string word_after(const decoded_text& decoded, std::string_view utf8, std::uint64_t position)
    {
        // Only blanks are passed over, so a comma, hyphen or digit right after them yields an
        // empty string.
        while (position < decoded.size() && is_blank(decoded.code_points[position]))
            ++position;
        if (position >= decoded.size())
            return {};
        return phrase(utf8, decoded, position, letter_run_end(decoded, position));
    }

    // The tests run from cheap to costly, and the first that succeeds decides. The context is read
    // from the whole text, not from a span, so words outside [a, e) can confirm the reference.
    bool is_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t a,
                                 std::uint64_t e, int depth)
    {
        if (a >= e || e > decoded.size())
            return false;
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        const std::string p = phrase(utf8, decoded, a, e);
        if (regulation_acronyms().contains(p))
            return true;
        if (!short_regulation_words().contains(p))
            return false;
        // This comes before the capitals test, so "ai act" in small letters passes at "ai": the
        // key becomes "ai:act".
        if (regulation_pairs().contains(p + ":" + word_after(decoded, utf8, e)))
            return true;
        // The short words count only in capitals.
        for (std::uint64_t k = a; k < e; ++k)
            if (is_letter(cp[k]) && lower_code_point(cp[k]) == cp[k])
                return false;
        std::uint64_t i = e;
        // At most two blanks or hyphens may separate the word from what follows: "NIS 2" and "NIS-
        // 2" reach the digit, "NIS - 2" does not.
        for (int step = 0; step < 2 && i < cp.size() && (is_blank(cp[i]) || is_hyphen(cp[i])); ++step)
            ++i;
        if (i < cp.size() && is_digit(cp[i]))
            return true;  // "NIS 2", "DORA 2022"
        // i > e ensures that cp[i - 1] is a separator and not the last character of the word
        // itself.
        if (i > e && is_hyphen(cp[i - 1]) && regulation_words().contains(word_after(decoded, utf8, i)))
            return true;  // "NIS-Richtlinie"
        // "directive NIS", "règlement DORA".
        std::uint64_t from = a;
        // Up to three words back are tried, enough for "directive NIS et DORA", where "DORA" meets
        // "et", "NIS" and then "directive". A comma or other sign gives an empty run and stops the
        // walk.
        for (int look = 0; look < 3; ++look) {
            while (from > 0 && (is_blank(cp[from - 1]) || cp[from - 1] == '\'' || cp[from - 1] == 0x2019 ||
                                cp[from - 1] == 0x2BC))
                --from;
            if (from == 0)
                break;
            const std::uint64_t start = letter_run_start(decoded, from);
            if (start == from)
                break;
            const std::string q = phrase(utf8, decoded, start, from);
            if (regulation_words().contains(q) || regulation_pairs().contains(q + ":" + p))
                return true;
            from = start;
        }
        // Neighbours are asked only at depth 0. Without this limit two unconfirmed words side by
        // side would ask each other without end.
        if (depth >= 1)
            return false;
        return neighbour_is_reference(utf8, decoded, a, e, depth, true) ||
               neighbour_is_reference(utf8, decoded, a, e, depth, false);
    }

    // Walks backward from begin in two stages, joining words first and then the article number.
    // For "article L. 121-1 du code", asked at "code", it takes "du", the digits, the hyphen and
    // the single "L", then finds "article" and returns true.
    bool follows_article_citation(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin)
    {
        static const word_set joining = make_word_set("du de des la of the del dello della dei degli der des al");
        static const word_set article = make_word_set("art arts article articles artikel articolo articoli articulo articulos");
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        if (begin == 0 || begin > cp.size() || !is_blank(cp[begin - 1]))
            return false;
        std::uint64_t p = begin;
        // One or two joining words right before the code: "du", "of the".
        int joins = 0;
        for (; joins < 2; ++joins) {
            while (p > 0 && is_blank(cp[p - 1]))
                --p;
            const std::uint64_t s = letter_run_start(decoded, p);
            if (s == p || !joining.contains(phrase(utf8, decoded, s, p)))
                break;
            p = s;
        }
        // An article word counts only with a joining word and a number; the section sign needs the
        // number alone.
        const bool joined = joins > 0;
        // Then the article's number: digits, single capitals ("L.", "B"),
        // "bis", "ter", dots, hyphens and blanks, back to "art." or "§",
        // within 24 code points.
        bool number = false;
        // The floor is held at 0 near the start of the text, where the unsigned subtraction would
        // wrap.
        const std::uint64_t floor = p > 24 ? p - 24 : 0;
        while (p > floor) {
            const std::uint32_t c = cp[p - 1];
            if (is_digit(c)) {
                number = true;
                --p;
            } else if (is_blank(c) || c == '.' || is_hyphen(c) || c == ',') {
                --p;
            } else if (c == 0xA7) {
                return number;  // "§ 19 UStG", "§ 3 des BGB"
            } else if (is_letter(c)) {
                const std::uint64_t s = letter_run_start(decoded, p);
                const std::string w = phrase(utf8, decoded, s, p);
                if (article.contains(w))
                    return number && joined;
                if (!(p - s == 1 || w == "bis" || w == "ter" || w == "quater"))
                    return false;
                p = s;
            } else {
                return false;
            }
        }
        return false;
    }

    // Works on word indices, keeping [first, last) as what remains, and writes begin and end only
    // if something was cut. "Vodizu directive NIS 2" loses "NIS 2", then "directive", and leaves
    // "Vodizu".
    void trim_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t& begin,
                                   std::uint64_t& end)
    {
        if (begin >= end || end > decoded.size())
            return;
        const auto words = alnum_runs(decoded, begin, end);
        std::size_t first = 0;
        std::size_t last = words.size();
        bool trimmed = false;
        auto reference = [&](std::size_t k) {
            return is_regulation_reference(utf8, decoded, words[k].first, words[k].second);
        };
        auto folded = [&](std::size_t k) { return phrase(utf8, decoded, words[k].first, words[k].second); };
        while (last > first) {
            const std::size_t l = last - 1;
            // l > first keeps l - 1 inside the span, so a number is dropped only together with a
            // reference that is also in it.
            if (all_digits(decoded, words[l].first, words[l].second) && l > first && reference(l - 1)) {
                last -= 2;  // "ISO 27001", "NIS 2"
                trimmed = true;
                continue;
            }
            // Conjunctions and general words such as "audit" go only once a reference behind them
            // has been cut; a name that merely ends in one keeps it.
            if (trimmed) {
                const std::string w = folded(l);
                if (regulation_conjunctions().contains(w) || regulation_words().contains(w)) {
                    --last;
                    continue;
                }
            }
            if (reference(l)) {
                --last;
                trimmed = true;
                continue;
            }
            break;
        }
        while (last > first) {
            // In the example below, "Directive" goes first because "NIS" follows. "NIS" is then
            // still confirmed by "Directive", since the test reads the full text and not the
            // shrunken span.
            if (!reference(first)) {
                // "Directive NIS Vodizu".
                if (!(regulation_words().contains(folded(first)) && last - first >= 2 && reference(first + 1)))
                    break;
            }
            ++first;
            while (first < last && (all_digits(decoded, words[first].first, words[first].second) ||
                                    regulation_conjunctions().contains(folded(first))))
                ++first;
            trimmed = true;
        }
        // Leaving here keeps an untouched span exactly as given; the assignments below would move
        // its bounds to word edges and drop outer punctuation.
        if (!trimmed)
            return;
        if (first < last) {
            begin = words[first].first;
            end = words[last - 1].second;
        } else {
            // Nothing is left: the caller gets an empty span at the old begin.
            end = begin;
        }
    }

    const word_set& reference_letter_parts()
    {
        // Built from the same two lists that is_regulation_reference matches a word against, so a
        // list added there belongs here too.
        static const word_set set = [] {
            word_set parts;
            for (const word_set* entries : {&regulation_acronyms(), &short_regulation_words()})
                for (const std::string_view entry : *entries) {
                    std::size_t start = 0;
                    // k runs one past the last character so that a part ending the entry is stored
                    // as well. Two non-letters in a row leave k equal to start, and no empty part
                    // is inserted.
                    for (std::size_t k = 0; k <= entry.size(); ++k) {
                        const bool letter = k < entry.size() && entry[k] >= 'a' && entry[k] <= 'z';
                        if (letter)
                            continue;
                        if (k > start)
                            parts.insert(entry.substr(start, k - start));
                        start = k + 1;
                    }
                }
            return parts;
        }();
        return set;
    }

    void trim_regulation_reference(const pii_detector&, const rule_pass_text& pass, std::uint64_t& begin,
                                   std::uint64_t& end)
    {
        const word_prefilter& parts = reference_parts();
        const std::vector<word_token>& words = pass.words;
        // Without tokens there is nothing to filter on, so the full trim runs.
        if (words.empty()) {
            trim_regulation_reference(pass.utf8, pass.decoded, begin, end);
            return;
        }
        // Finds the first token that ends after begin, including one that begin cuts through. The
        // binary search needs the tokens in text order.
        auto w = std::lower_bound(words.begin(), words.end(), begin,
                                  [](const word_token& t, std::uint64_t b) { return t.end <= b; });
        for (; w != words.end() && w->begin < end; ++w)
            if (parts.contains(w->folded)) {
                // A hit only means that a reference is possible; the full trim decides. It covers
                // the whole span and may move both bounds, so the loop must not go on.
                trim_regulation_reference(pass.utf8, pass.decoded, begin, end);
                return;
            }
    }
}
