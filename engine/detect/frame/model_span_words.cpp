/*
 * Answers small questions about words in a decoded text: whether a span opens like a floor or door
 * detail, whether a code names a state, how far an organisation's end can move right over sector
 * words, and whether a name label or title stands just before a position. Positions count code
 * points, and words are folded before they are looked up, so the lists hold folded spellings.
 * Apart from the word sets, built on first use, nothing is kept between calls.
 */
#include "engine/detect/frame/model_span_words.h"

#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t max_floor_designation = 30;
        // Counts sector words alone: a conjunction or '&' in front of one uses no step.
        constexpr int max_sector_words = 3;
        // How far back the label of "label:" is read.
        constexpr std::uint64_t max_label_code_points = 40;

        const word_set& floor_words()
        {
            static const word_set set = make_word_set(
                "planta piso portal local puerta pta nave bajo atico entresuelo escalera esc izq izda izquierda "
                "dcha drcha derecha ctro scala interno int piano palazzina bat batiment appartement apt etage "
                "escalier flat apartment unit suite floor hinterhaus vorderhaus gartenhaus og eg dg wohnung whg "
                "aufgang");
            return set;
        }

        const word_set& state_codes()
        {
            // Codes of several countries share the set, so a hit does not tell the country: "wa"
            // fits both Washington and Western Australia.
            static const word_set set = make_word_set(
                "al ak az ar ca co ct de fl ga hi id il in ia ks ky la me md ma mi mn ms mo mt ne nv nh nj nm ny nc "
                "nd oh ok or pa ri sc sd tn tx ut vt va wa wv wi wy dc nsw vic qld sa tas act nt ab bc mb nb nl ns "
                "nu on pe qc sk yt ac ap am ba ce df es go mg pb pr pi rj rn rs ro rr sp se to");
            return set;
        }

        const word_set& conjunctions()
        {
            static const word_set set = make_word_set("and et e y und");
            return set;
        }

        const word_set& name_label_phrases()
        {
            // Whole labels are looked up here, so an entry has to be spelled as
            // normalize_field_label gives it.
            static const word_set set = make_phrase_set(
                "nom|prenom|prenoms|nom de famille|nom de naissance|nom d usage|nom marital|nom complet|nom et "
                "prenom|nom prenom|name|surname|last name|first name|given name|family name|full name|nome|cognome|"
                "nome e cognome|cognome e nome|nominativo|nombre|apellido|apellidos|primer apellido|segundo "
                "apellido|nombre y apellidos|nombre completo|vorname|nachname|familienname|geburtsname|vor und "
                "nachname|vollstandiger name");
            return set;
        }

        const word_set& short_titles()
        {
            static const word_set set = make_word_set(
                "m mr mrs ms mx mme mmes mlle mlles madame monsieur mademoiselle messieurs mesdames me maitre dr "
                "docteur pr professeur sir dame herr herrn frau sig sigg signor signore signora signorina sr sra srta "
                "senor senora senorita don dona dna dott prof");
            return set;
        }

        std::uint32_t at(const decoded_text& decoded, std::uint64_t i) noexcept
        {
            // Zero past the end is no letter, digit or blank, so callers can look one or two
            // places ahead without a bounds test.
            return i < decoded.size() ? decoded.code_points[i] : 0;
        }

        bool is_hyphen_code(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }

        bool ends_label(std::uint32_t c) noexcept
        {
            return (c >= 0x09 && c <= 0x0D) || c == ':' || c == ',' || c == ';' || c == '|' || c == 0x2028 ||
                   c == 0x2029;
        }
    }

    bool is_floor_designation(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                              std::uint64_t end)
    {
        end = std::min<std::uint64_t>(end, decoded.size());
        if (begin >= end || end - begin > max_floor_designation)
            return false;
        // The subtraction is unsigned: a code point below '0' wraps to a huge value, so one
        // comparison tests both ends of the digit range.
        std::uint64_t i = begin;
        while (i < end && at(decoded, i) - '0' < 10u)
            ++i;
        // Leading digits count only with an ordinal or degree sign inside the span, after an
        // optional dot: "3º izq" and "3.º" pass, "35 bis" does not.
        if (i > begin) {
            if (i < end && at(decoded, i) == '.')
                ++i;
            const std::uint32_t c = at(decoded, i);
            return i < end && (c == 0xAA || c == 0xB0 || c == 0xBA);
        }
        while (i < end && is_letter(at(decoded, i)))
            ++i;
        // The first word decides alone; what follows it, as in "planta 2", is not read.
        return i > begin && floor_words().contains(fold_range(utf8, decoded, begin, i));
    }

    // Returns the folded word that starts at position and sets end just past it. A hyphen is taken
    // in only between letters, so "Agro-Food" is one word while "Agro- " ends before the hyphen.
    // Without a letter at position the word is empty and end equals position.
    std::string read_word_at(std::string_view utf8, const decoded_text& decoded, std::uint64_t position,
                             std::uint64_t& end)
    {
        std::uint64_t i = position;
        while (i < decoded.size()) {
            if (is_letter(at(decoded, i)))
                ++i;
            else if (i > position && is_hyphen_code(at(decoded, i)) && is_letter(at(decoded, i + 1)))
                i += 2;
            else
                break;
        }
        end = i;
        return fold_range(utf8, decoded, position, i);
    }

    // Each step takes in one blank and one capitalised sector word, with an optional "&" or
    // conjunction before it. The end moves only once the word is accepted, so a dangling "and" or
    // "&" stays outside, and the given end comes back when nothing fits.
    std::uint64_t extend_over_sector_words(std::string_view utf8, const decoded_text& decoded, std::uint64_t end)
    {
        for (int step = 0; step < max_sector_words; ++step) {
            if (at(decoded, end) != 0x20)
                return end;
            std::uint64_t p = end + 1;
            if (at(decoded, p) == '&' && at(decoded, p + 1) == 0x20) {
                p += 2;
            } else if (is_letter(at(decoded, p)) && lower_code_point(at(decoded, p)) == at(decoded, p)) {
                std::uint64_t word_end = p;
                const std::string word = read_word_at(utf8, decoded, p, word_end);
                // A small-letter word that is no conjunction leaves p in place, and the capital
                // test below then stops the widening.
                if (conjunctions().contains(word) && at(decoded, word_end) == 0x20)
                    p = word_end + 1;
            }
            const std::uint32_t first = at(decoded, p);
            if (!is_letter(first) || lower_code_point(first) == first)
                return end;
            std::uint64_t word_end = p;
            const std::string word = read_word_at(utf8, decoded, p, word_end);
            // A digit glued to the word makes it another token, so it is refused even when its
            // letters are listed.
            if (is_letter_or_digit(at(decoded, word_end)) || !sector_words().contains(word))
                return end;
            // Folding hides the case, so the text itself is read again to tell "IT" from the
            // pronoun "It".
            if (word == "it" && !(at(decoded, p) == 'I' && at(decoded, p + 1) == 'T'))
                return end;
            end = word_end;
        }
        return end;
    }

    bool is_state_code(std::string_view folded) { return state_codes().contains(folded); }

    bool name_cue_before(std::string_view utf8, const decoded_text& decoded, std::uint64_t position)
    {
        std::uint64_t p = std::min<std::uint64_t>(position, decoded.size());
        while (p > 0 && (at(decoded, p - 1) == '\t' || at(decoded, p - 1) == 0x20 || at(decoded, p - 1) == 0xA0))
            --p;
        // After a colon the label alone decides, and titles are not tried. In "Ville: Lyon, Nom :
        // Marie" the blank before the colon is skipped and the reading back stops at the comma.
        if (p > 0 && at(decoded, p - 1) == ':') {
            std::uint64_t e = p - 1;
            while (e > 0 && (at(decoded, e - 1) == 0x20 || at(decoded, e - 1) == 0xA0))
                --e;
            std::uint64_t s = e;
            while (s > 0 && e - s < max_label_code_points && !ends_label(at(decoded, s - 1)))
                --s;
            // The offsets turn code point positions into the byte positions that substr needs.
            const std::string label = normalize_field_label(
                utf8.substr(decoded.offsets[s], decoded.offsets[e] - decoded.offsets[s]));
            return name_label_phrases().contains(label);
        }
        // Drops the dot of an abbreviated title, as in "Dr. Marie".
        if (p > 0 && at(decoded, p - 1) == '.')
            --p;
        std::uint64_t s = p;
        while (s > 0 && is_letter(at(decoded, s - 1)))
            --s;
        if (s == p)
            return false;
        const std::string word = fold_range(utf8, decoded, s, p);
        // The backward reading stops at a dot, so "Sig.ra" leaves only "ra" with s at 4; the test
        // below then looks for "sig" in the three places before that dot, with no letter ahead of
        // it.
        if (short_titles().contains(word))
            return true;
        // "Sig.ra", "Sig.na".
        return (word == "ra" || word == "na") && s >= 4 && at(decoded, s - 1) == '.' &&
               fold_range(utf8, decoded, s - 4, s - 1) == "sig" && (s == 4 || !is_letter(at(decoded, s - 5)));
    }
}
