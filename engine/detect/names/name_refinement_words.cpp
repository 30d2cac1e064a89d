/*
 * Cuts code-point ranges into name words and judges them by looking up their keys in word lists.
 * words() finds the ranges, key() reduces each to a folded form without dots and slashes, and the
 * lists are asked for that form. Where the key has lost what matters, such as capitals or dots,
 * the tests go back to the spelling in the text. An overload that takes a key therefore expects
 * the key of the very word passed with it.
 */
#include "engine/detect/names/name_refinement_words.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
// The function-local static is built on the first call, and the language guarantees that this
// happens once even with several threads. Entries have to be written the way key() returns words,
// in small letters without dots: "sarl" is what "S.A.R.L." is looked up as.
#define MVT_REFINEMENT_LIST(name, literal)                       \
    const word_set& name()                                       \
    {                                                            \
        static const word_set set = make_word_set(literal);      \
        return set;                                              \
    }

    MVT_REFINEMENT_LIST(name_connectors, "y i e et and und of de du des di da do del della dei der van von")
    MVT_REFINEMENT_LIST(surname_particles, "van von der den ter ten le la de du del di da dos")
    MVT_REFINEMENT_LIST(dutch_german_particles, "van von der den ter ten")
    MVT_REFINEMENT_LIST(dotted_form_abbreviations,
                        "inc corp kft bt zrt lda ltda co pte pvt cie bros sti ets ste univ assoc mfg ltd")
    MVT_REFINEMENT_LIST(standalone_company_forms,
                        "tov ooo oao zao pao ao sc sas sasu sarl eurl sci snc selarl pt sia uab")
    MVT_REFINEMENT_LIST(edge_articles, "le la les the el il lo der die das het")
    MVT_REFINEMENT_LIST(municipality_words,
                        "stadt kommune kommun gemeente gemeinde municipio ayuntamiento comune commune mairie "
                        "prefeitura belediyesi landratsamt magistrat primaria")
    MVT_REFINEMENT_LIST(municipality_suffixes, "kommun kommune belediyesi")
    MVT_REFINEMENT_LIST(institution_words,
                        "instituto institut institute istituto liceo lycee college colegio ecole escuela escola "
                        "scuola universite universidad hopital hospital clinique clinica fondation fundacion "
                        "fondazione foundation stiftung centre center museo musee museum teatro conservatoire "
                        "conservatorio academie accademia")
    MVT_REFINEMENT_LIST(cut_words,
                        "chez contre entre avec rejoint rejoindre quitte quitter from at with joins joined de du "
                        "des of")
    MVT_REFINEMENT_LIST(place_qualifiers, "north south east west upper lower new old great little saint sainte st")
    MVT_REFINEMENT_LIST(leading_articles, "der die das den dem des el la los las il lo gli le les the")

#undef MVT_REFINEMENT_LIST

    namespace
    {
        // The two tests split the letters between them: whatever lower_code_point leaves unchanged
        // counts as small.
        bool is_capital_letter(std::uint32_t c) noexcept { return is_letter(c) && lower_code_point(c) != c; }
        bool is_small_letter(std::uint32_t c) noexcept { return is_letter(c) && lower_code_point(c) == c; }
    }

    std::vector<name_word> name_text::words(std::uint64_t a, std::uint64_t b) const
    {
        std::vector<name_word> out;
        b = std::min<std::uint64_t>(b, size());
        // False at or past b, so the look-ahead below neither reads beyond the range nor ends a
        // word on a joining mark.
        const auto inner = [&](std::uint64_t i) { return i < b && is_letter_or_digit(decoded_.code_points[i]); };
        std::uint64_t i = a;
        while (i < b) {
            if (!inner(i)) {
                ++i;
                continue;
            }
            const std::uint64_t start = i;
            // "A&B" and "Inc." are one word each, while "A & B" gives two, as a word cannot start
            // with "&". In "d'Arcelor" the apostrophe and the "A" are taken together and the word
            // is [0, 9); in "Vodizu- " the hyphen has no letter behind it and the word ends at 6.
            while (i < b) {
                const std::uint32_t c = decoded_.code_points[i];
                if (is_letter_or_digit(c) || c == '&' || c == '.')
                    ++i;
                else if ((is_refinement_apostrophe(c) || c == '-' || c == '/' || c == 0x2010 || c == 0x2011) &&
                         inner(i + 1))
                    i += 2;
                else
                    break;
            }
            out.push_back({start, i});
        }
        return out;
    }

    std::string name_text::fold(std::uint64_t a, std::uint64_t b) const
    {
        return fold_range(utf8_, decoded_, a, b);
    }

    std::string name_text::key(const name_word& w) const
    {
        std::string folded = fold(w.begin, w.end);
        // Working on bytes is enough, since in UTF-8 the bytes of "." and "/" do not occur inside
        // longer sequences. "G.m.b.H." becomes "gmbh" and "A/S" becomes "as".
        folded.erase(std::remove_if(folded.begin(), folded.end(), [](char c) { return c == '.' || c == '/'; }),
                     folded.end());
        return folded;
    }

    bool name_text::is_capitalised(const name_word& w) const noexcept
    {
        return w.begin < w.end && is_capital_letter(at(w.begin));
    }

    // Not the opposite of is_capitalised: a word that starts with a digit is neither.
    bool name_text::starts_lower_case(const name_word& w) const noexcept
    {
        return w.begin < w.end && is_small_letter(at(w.begin));
    }

    bool name_text::has_inner_dot(const name_word& w) const noexcept
    {
        // Stops one short of the end, so a closing dot does not count: "Inc." gives false, "S.A."
        // gives true.
        for (std::uint64_t i = w.begin; i + 1 < w.end; ++i)
            if (at(i) == '.' && is_letter_or_digit(at(i + 1)))
                return true;
        return false;
    }

    bool name_text::has_small_letter(const name_word& w) const noexcept
    {
        for (std::uint64_t i = w.begin; i < w.end; ++i)
            if (is_small_letter(at(i)))
                return true;
        return false;
    }

    bool name_text::is_short_legal_form(const name_word& w, std::string_view key) const
    {
        if (!short_company_forms().contains(key))
            return false;
        // A dot, a slash or the absence of small letters marks a short form as deliberate. With
        // the key as in the list, "A/S" and "AS" pass and "As" fails; "Oy" passes as one of the
        // four Title case exceptions, while "oy" fails for want of a capital.
        bool marked = false;
        for (std::uint64_t i = w.begin; i < w.end; ++i)
            if (at(i) == '.' || at(i) == '/')
                marked = true;
        // "Oy", "Bt" in Title case are forms; "As", "Ab" are words.
        if (!marked && has_small_letter(w))
            return is_capitalised(w) && (key == "oy" || key == "bt" || key == "ky" || key == "sti");
        return true;
    }

    bool name_text::is_company_form_word(const name_word& w, std::string_view key) const
    {
        return company_forms().contains(key) || is_short_legal_form(w, key);
    }

    bool name_text::is_organisation_word(const name_word& w, std::string_view key) const
    {
        return organisation_vocabulary().contains(key) || is_short_legal_form(w, key);
    }

    bool name_text::is_organisation_cue(const name_word& w, std::string_view key) const
    {
        return is_company_form_word(w, key) || partner_words().contains(key) || organisation_words().contains(key) ||
               business_activity_words().contains(key) || trade_words().contains(key);
    }

    bool name_text::all_organisation_words(const std::vector<name_word>& words) const
    {
        // all_of is true for an empty list, so the first test is what makes a range without words
        // answer false.
        return !words.empty() &&
               std::all_of(words.begin(), words.end(), [&](const name_word& w) { return is_organisation_word(w); });
    }

    bool name_text::only_organisation_nouns(const std::vector<name_word>& words) const
    {
        return !words.empty() && std::all_of(words.begin(), words.end(), [&](const name_word& w) {
                   const std::string k = key(w);
                   // Company forms and partner words belong behind a name, so they are taken out;
                   // what remains are nouns that can still expect a name after them.
                   return organisation_vocabulary().contains(k) && !company_forms().contains(k) &&
                          !partner_words().contains(k);
               });
    }

    bool name_text::all_standalone_forms(const std::vector<name_word>& words) const
    {
        return !words.empty() && std::all_of(words.begin(), words.end(), [&](const name_word& w) {
                   return standalone_company_forms().contains(key(w)) && !starts_lower_case(w);
               });
    }

    bool name_text::is_institution_with_name(const std::vector<name_word>& words) const
    {
        // One institution word followed by one or two names: "Institut Vodizu" qualifies,
        // "Institut" alone does not. The loop refuses a small, common, function or organisation
        // word among the names.
        if (words.size() < 2 || words.size() > 3 || !institution_words().contains(key(words[0])))
            return false;
        for (std::size_t k = 1; k < words.size(); ++k) {
            const std::string wk = key(words[k]);
            if (!is_capitalised(words[k]) || common_words().contains(wk) || function_words().contains(wk) ||
                is_organisation_word(words[k], wk))
                return false;
        }
        return true;
    }

    std::string name_text::gap_key(std::uint64_t a, std::uint64_t b) const
    {
        // The order of a and b is tested first, because b - a would wrap for overlapping spans.
        if (b < a || b - a > 5)
            return {};
        std::string bytes;
        // Blanks are dropped but punctuation stays: " et " gives "et", whereas ", et " gives ",et"
        // and matches no connector.
        for (std::uint64_t i = a; i < b && i < size(); ++i)
            if (!is_name_blank(at(i)))
                append_utf8(bytes, at(i));
        return fold_text(bytes);
    }

    bool name_text::gap_holds_organisation_word(std::uint64_t a, std::uint64_t b) const
    {
        // The shortest gap that fits is a blank, one character and a blank, hence 3. Both ends
        // must be blanks, and the words found have to touch them, so stray punctuation or a double
        // blank at either end is refused.
        if (b < a + 3 || b - a > 24 || b > size() || !is_name_blank(at(a)) || !is_name_blank(at(b - 1)))
            return false;
        const std::vector<name_word> inner = words(a + 1, b - 1);
        if (inner.empty() || inner.size() > 3 || inner.front().begin != a + 1 || inner.back().end != b - 1)
            return false;
        bool organisation = false;
        for (std::size_t k = 0; k < inner.size(); ++k) {
            if (k > 0) {
                const std::uint64_t gap = inner[k].begin - inner[k - 1].end;
                const std::uint64_t s = inner[k - 1].end;
                const bool one_blank = gap == 1 && is_name_blank(at(s));
                const bool ampersand =
                    gap == 3 && is_name_blank(at(s)) && at(s + 1) == '&' && is_name_blank(at(s + 2));
                if (!one_blank && !ampersand)
                    return false;
            }
            // " Holding de " passes if holding is an organisation word, since "de" is a connector.
            // " van der " fails because connectors alone leave organisation false, and " de la "
            // fails because "la" is no connector.
            const std::string k_key = key(inner[k]);
            if (is_capitalised(inner[k]) && is_organisation_word(inner[k], k_key))
                organisation = true;
            else if (!name_connectors().contains(k_key))
                return false;
        }
        return organisation;
    }

    bool name_text::gap_has_line_break(std::uint64_t a, std::uint64_t b) const noexcept
    {
        for (std::uint64_t i = a; i < b && i < size(); ++i)
            if (is_gap_break(at(i)))
                return true;
        return false;
    }
}
