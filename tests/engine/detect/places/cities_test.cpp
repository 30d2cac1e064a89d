// Towns after a five-digit postcode, after residence cues, and at the head of
// a letter's place-and-date line.
#include "engine/detect/places/cities.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/places/place_text.h"
#include "tests/engine/detect/places/place_test_support.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    using place_test::family_spans;
    using place_test::row;

    template <std::size_t N>
    void check_rows(const row (&rows)[N])
    {
        place_test::check_rows(dlib::find_cities, rows);
    }
}

TEST(Cities, PostcodeAndTown)
{
    const row rows[] = {
        {"12 rue des Lilas, 69003 Lyon", {"LOCATION 69003 Lyon"}},
        {"75008 Paris Cedex 08", {"LOCATION 75008 Paris"}},
        {"13100 Aix-en-Provence", {"LOCATION 13100 Aix-en-Provence"}},
        {"59650 Villeneuve-d'Ascq", {"LOCATION 59650 Villeneuve-d'Ascq"}},
        {"12345 Saint-Denis", {}},
        {"10115 Berlin", {"LOCATION 10115 Berlin"}},
        {"28013 Madrid", {"LOCATION 28013 Madrid"}},
        // Common words: only the major cities and the article openers.
        {"06000 Nice", {"LOCATION 06000 Nice"}},
        {"72000 Le Mans", {"LOCATION 72000 Le Mans"}},
        {"12345 Total", {}},
        // Amounts and measures, and numbers inside other numbers.
        {"Montant 12500 Euros net", {}},
        {"soit 15000 Habitants", {}},
        {"ref.69003 Lyon", {}},
        {"1,69003 Lyon", {}},
        {"A69003 Lyon", {}},
        {"10:69003 Lyon", {}},
        {"123456 Lyon", {}},
        // A gap wider than one joining character ends the name.
        {"69003 Lyon  Centre", {"LOCATION 69003 Lyon"}},
    };
    check_rows(rows);
}

TEST(Cities, ResidenceCues)
{
    const row rows[] = {
        {"Il habite Grenoble depuis 2010.", {"LOCATION Grenoble"}},
        {"Née à Bordeaux en 1980", {"LOCATION Bordeaux"}},
        {"domicilié à Villeneuve-d'Ascq", {"LOCATION Villeneuve-d'Ascq"}},
        {"nato a Torino", {"LOCATION Torino"}},
        {"born in Manchester", {"LOCATION Manchester"}},
        {"Originaire de Quimper", {"LOCATION Quimper"}},
        // "de" needs the cue right before it; "à" takes one up to ten words back.
        {"Originaire du pays de Quimper", {}},
        {"demeurant depuis trois ans à Colmar", {"LOCATION Colmar"}},
        // No cue, a cue on the line before, first names, street prefixes.
        {"Réunion à Grenoble", {}},
        {"né\nà Grenoble", {}},
        {"né à Sophie", {}},
        {"résidant à Florence", {"LOCATION Florence"}},
        {"nato a Via Roma", {}},
        {"né à-Grenoble", {}},
        // A word in capitals with a number after it is a technical level, not
        // a town; a large city keeps its district.
        {"Le disque fait 2 To en RAID 5.", {}},
        {"Le disque fait 2 To en RAID.", {"LOCATION RAID"}},
        {"domicilié à PARIS 15", {"LOCATION PARIS"}},
        {"domicilié à GRENOBLE", {"LOCATION GRENOBLE"}},
        {"domicilié à Grenoble 2 ans", {"LOCATION Grenoble"}},
        {"domicilié à GRENOBLE 38000", {"LOCATION GRENOBLE"}},  // a postcode, not a level
        {"Le poste fait 16 Go en WINDOWS 11.", {}},
    };
    check_rows(rows);
}

TEST(Cities, PlaceAndDateLine)
{
    const row rows[] = {
        {"Madame,\nLyon, le 3 mars 2024", {"LOCATION Lyon"}},
        {"Berlin, den 3. März 2024", {"LOCATION Berlin"}},
        {"Torino, 12/03/2024 ore 10", {"LOCATION Torino"}},
        {"München, 12.03.2024\nSehr geehrte", {"LOCATION München"}},
        // The town needs a word after it in the text.
        {"München, 12.03.2024", {}},
        {"Madrid, 5 de marzo de 2024", {"LOCATION Madrid"}},
        {"Milano, li 5 marzo 2024", {"LOCATION Milano"}},
        {"  Strasbourg, 1er avril", {}},
        {"Strasbourg, 1° aprile", {"LOCATION Strasbourg"}},
        // Not a line start, no day, a capital after the day, a common word.
        {"Voir Lyon, le 3 mars", {}},
        {"Lyon, Grenoble", {}},
        {"Lyon, 3 Mars", {}},
        {"Total, le 3 mars", {}},
    };
    check_rows(rows);
}

TEST(Cities, NothingWithoutTheKind)
{
    EXPECT_TRUE(family_spans(dlib::find_cities, "69003 Lyon", 1U << KIND_ADDRESS).empty());
}

// find_city_openers against the walk it replaced, kept here as the reference:
// over generated texts of cues, towns in every casing, line breaks, tabs,
// gaps, digits, letters beyond ASCII, invisible characters, tags and
// malformed bytes, both give the same cues, line starts and words after a
// blank and a digit.
namespace
{
    using dlib::places::at;
    using dlib::places::is_line_break;
    using dlib::places::is_name_cased;

    bool reference_city_cue(std::string_view folded)
    {
        const auto residence_verb = [](std::string_view f) {
            return f == "habite" || f == "habitent" || f == "reside" || f == "resident";
        };
        return folded == "a" || folded == "d" || folded == "au" || folded == "en" || folded == "in" ||
               folded == "at" || folded == "de" || folded == "di" || folded == "aux" || residence_verb(folded);
    }

    void reference_city_openers(const decoded_text& text, const std::vector<dlib::word_token>& words,
                                dlib::city_openers& found)
    {
        found.cues.clear();
        found.line_starts.clear();
        found.after_digits.clear();
        const std::size_t count = words.size();
        for (std::size_t i = 0; i < count; ++i) {
            const dlib::word_token& w = words[i];
            if (is_name_cased(w) && w.begin >= 2 && dlib::places::is_blank(at(text, w.begin - 1)) &&
                dlib::places::is_digit(at(text, w.begin - 2)))
                found.after_digits.push_back(i);
            if (i + 1 == count)
                break;
            if (is_name_cased(w)) {
                std::uint64_t b = w.begin;
                while (b > 0 && (at(text, b - 1) == ' ' || at(text, b - 1) == '\t'))
                    --b;
                if (b == 0 || is_line_break(at(text, b - 1)))
                    found.line_starts.push_back(i);
            }
            if (is_name_cased(words[i + 1]) && words[i + 1].begin == w.end + 1 && reference_city_cue(w.folded))
                found.cues.push_back(i);
        }
    }

    std::string generated_city_text(std::uint64_t& state, std::size_t pieces)
    {
        static const char* const parts[] = {
            "Lyon", "LYON", "lyon", "LyON", "a", "A", "d", "au", "Au", "en", "EN", "in", "at", "de", "di", "aux",
            "habite", "Habite", "habitent", "reside", "resident", "residents", "ne", "le", "Paris", "SAINT",
            "\xC3\x89vry", "\xC3\xA9vry", "\xC3\x96", " ", " ", " ", "  ", "\t", "\n", "\r\n", "\xE2\x80\xA8",
            "\x0B", ", ", "-", "'", ".", "12", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xC2\xAD", "\xC2\xA0",
            "[[LOCATION:abc#XYZ]]", "\xFF", "\xC3", "\x80", "\xF0\x9F\x98\x80", "_", "7 ", "69003 ", "5\xC2\xA0"};
        return morvantel::testing::text_of_pieces(state, parts, pieces);
    }
}

TEST(Cities, OpenersSameAsTheWalkTheyReplacedOverGeneratedTexts)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::size_t cues = 0;
    std::size_t line_starts = 0;
    std::size_t after_digits = 0;
    for (int t = 0; t < 3000; ++t) {
        const std::string text = generated_city_text(state, t % 60);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        dlib::city_openers now;
        dlib::city_openers before;
        dlib::find_city_openers(decoded, words, now);
        reference_city_openers(decoded, words, before);
        ASSERT_EQ(now.cues, before.cues) << text;
        ASSERT_EQ(now.line_starts, before.line_starts) << text;
        ASSERT_EQ(now.after_digits, before.after_digits) << text;
        cues += now.cues.size();
        line_starts += now.line_starts.size();
        after_digits += now.after_digits.size();
    }
    EXPECT_GT(cues, 100u);  // the texts hold every kind of opener
    EXPECT_GT(line_starts, 100u);
    EXPECT_GT(after_digits, 100u);
}

// comma_after_words against the walk it replaced, which read the letters of
// each word code point by code point; kept here as the reference. At every
// word of the generated texts of the openers, both tell the same.
namespace
{
    bool reference_comma_after_words(const decoded_text& text, std::uint64_t p)
    {
        const std::uint64_t n = text.size();
        for (int word = 0; word < 8; ++word) {
            while (p < n && is_letter(at(text, p)))
                ++p;
            if (p + 1 >= n)
                return false;
            if (at(text, p) == ',')
                return true;
            if (!dlib::places::is_joining(at(text, p)) || !is_letter(at(text, p + 1)))
                return false;
            ++p;
        }
        return false;
    }
}

TEST(Cities, CommaAfterWordsSameAsTheWalkItReplacedAtEveryWord)
{
    std::uint64_t state = 0xD6E8FEB86659FD93ULL;
    std::size_t commas = 0;
    for (int t = 0; t < 3000; ++t) {
        const std::string text = generated_city_text(state, t % 60);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        for (std::size_t f = 0; f < words.size(); ++f) {
            const bool before = reference_comma_after_words(decoded, words[f].end);
            ASSERT_EQ(dlib::comma_after_words(decoded, words, f), before) << text << " at word " << f;
            commas += before ? 1 : 0;
        }
    }
    EXPECT_GT(commas, 500u);  // the texts hold commas after towns of one word and of several
}

// The postcode-and-town setting against the walk it replaced, which went
// through every digit of a run one at a time; kept here as the reference.
// Over generated texts of digit runs of every length, the marks that refuse
// a postcode before or after them, towns, amount words and articles, the
// spans of find_cities that open with a digit (those of this setting, which
// runs first) are the reference's, in the same order.
namespace
{
    using dlib::places::is_blank;
    using dlib::places::is_capitalised_or_upper;
    using dlib::places::is_digit;
    using dlib::places::is_joining;

    // The major cities of cities.cpp, which the references ask as it does.
    const dlib::word_set& reference_major_cities()
    {
        static const dlib::word_set set =
            dlib::make_word_set("paris lyon marseille rennes nantes bordeaux lille toulouse nice brest");
        return set;
    }

    void reference_postcode_and_town(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                     std::vector<rule_span>& out)
    {
        const dlib::word_set& major_cities = reference_major_cities();
        static const dlib::word_set amount_words = dlib::make_word_set(
            "euro euros eur dollar dollars usd franc francs chf livre livres pound pounds gbp yen yuan ht ttc km "
            "habitants hab");
        const decoded_text& text = pass.decoded;
        const std::vector<dlib::word_token>& words = pass.words;
        const std::uint64_t n = text.size();
        if (n < 7)
            return;
        std::size_t k = 0;
        for (std::uint64_t d = 0; d + 7 <= n; ++d) {
            if (!is_digit(at(text, d)))
                continue;
            if (d > 0) {
                const std::uint32_t before = at(text, d - 1);
                if (is_letter_or_digit(before) || before == '.' || before == ',')
                    continue;
            }
            std::uint64_t e = d;
            while (e < n && e - d < 6 && is_digit(at(text, e)))
                ++e;
            if (e - d != 5 || !is_blank(at(text, e)))
                continue;
            if (d >= 2 && is_digit(at(text, d - 2)) && at(text, d - 1) == ':')
                continue;
            while (k < words.size() && words[k].begin < e + 1)
                ++k;
            if (k >= words.size() || words[k].begin != e + 1 || !is_capitalised_or_upper(words[k]) ||
                dlib::common_acronyms().contains(words[k].folded))
                continue;
            const dlib::word_token& town = words[k];
            if (amount_words.contains(town.folded)) {
                d = e - 1;
                continue;
            }
            const bool article = (town.folded == "le" || town.folded == "la" || town.folded == "les" ||
                                  town.folded == "l") &&
                                 k + 1 < words.size() && is_name_cased(words[k + 1]) &&
                                 words[k + 1].begin == town.end + 1 && is_joining(at(text, town.end));
            if (!in_list(town, dlib::flag_common_word) || major_cities.contains(town.folded) || article) {
                const std::uint64_t end = dlib::city_end_after(text, words, k);
                detector.add_candidate(out, d, end, KIND_LOCATION, 0.85, 0, false);
                d = end;
            }
        }
    }

    // The spans whose text opens with a digit (digit true) or with no digit.
    std::vector<std::string> spans_opening_with(const std::vector<std::string>& spans, bool digit)
    {
        std::vector<std::string> kept;
        for (const std::string& s : spans) {
            const std::size_t space = s.find(' ');
            if (space + 1 < s.size() && is_digit(static_cast<unsigned char>(s[space + 1])) == digit)
                kept.push_back(s);
        }
        return kept;
    }
}

TEST(Cities, PostcodeAndTownSameAsTheWalkItReplacedOverGeneratedTexts)
{
    static const char* const parts[] = {
        "1", "12", "123", "1234", "69003", "75008", "123456", "1234567", "0612345678", " ", " ", " ", "  ",
        "\xC2\xA0", "\n", ".", ",", ":", "-", "/", "B", "x", "\xC3\xA9", "Lyon", "Paris", "Nice", "LYON", "lyon",
        "Euros", "Le", "Mans", "sur", "Mer", "Cedex", "SNCF", "rue", "le", "habite", "\xC3\x89vry", "Saint-Denis",
        "69003 ", "75008 ", "06000 ", "29200 ", "12345 "};
    std::uint64_t state = 0xC2B2AE3D27D4EB4FULL;
    std::size_t found = 0;
    for (int t = 0; t < 6000; ++t) {
        const std::string text = morvantel::testing::text_of_pieces(state, parts, t % 40);
        const std::vector<std::string> expected = family_spans(reference_postcode_and_town, text);
        ASSERT_EQ(spans_opening_with(family_spans(dlib::find_cities, text), true), expected) << text;
        found += expected.size();
    }
    EXPECT_GT(found, 300u);  // the texts hold towns after postcodes, not only refusals
}

// The residence-cue setting against the walk it replaced, which read every
// code point from each word back to the cue again for a break; kept here as
// the reference. Over generated texts of cues, residence and birth words,
// towns in every casing, tabs and line breaks at every distance, short
// numbers and no comma (which the place-and-date setting needs), the spans
// of find_cities that open with no digit are the reference's.
namespace
{
    using dlib::places::is_break;
    using dlib::places::is_hyphen;

    bool reference_residence_verb(std::string_view f)
    {
        return f == "habite" || f == "habitent" || f == "reside" || f == "resident";
    }

    bool reference_short_number_at(const decoded_text& text, std::uint64_t index)
    {
        std::uint64_t e = index;
        while (e < text.size() && e - index < 4 && is_digit(at(text, e)))
            ++e;
        return e > index && e - index <= 3;
    }

    void reference_residence_cues_towns(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                        std::vector<rule_span>& out)
    {
        const dlib::word_set& major_cities = reference_major_cities();
        static const dlib::word_set street_prefixes = dlib::make_word_set(
            "via viale piazza piazzale corso largo vicolo calle avenida avda plaza paseo camino carretera ronda "
            "travesia c");
        const decoded_text& text = pass.decoded;
        const std::vector<dlib::word_token>& words = pass.words;
        dlib::city_openers openers;
        dlib::find_city_openers(text, words, openers);
        for (const std::size_t i : openers.cues) {
            const dlib::word_token& cue = words[i];
            if (is_hyphen(at(text, cue.end)) || (cue.begin > 0 && is_hyphen(at(text, cue.begin - 1))))
                continue;
            const dlib::word_token& town = words[i + 1];
            if (!is_name_cased(town) || town.begin != cue.end + 1 || is_break(at(text, cue.end)))
                continue;
            if (in_list(town, dlib::flag_common_word) && !major_cities.contains(town.folded))
                continue;
            if (dlib::common_acronyms().contains(town.folded) || street_prefixes.contains(town.folded) ||
                in_list(town, dlib::flag_street_type_fr))
                continue;
            if (in_list(town, dlib::flag_first_name) && !in_list(town, dlib::flag_ambiguous_first_name))
                continue;
            if (town.casing == dlib::casing_upper && is_blank(at(text, town.end)) &&
                reference_short_number_at(text, town.end + 1) && !major_cities.contains(town.folded))
                continue;
            bool evidence = reference_residence_verb(cue.folded);
            if (!evidence) {
                const std::size_t reach = (cue.folded == "de" || cue.folded == "d") ? 1 : 10;
                for (std::size_t j = i; j > 0 && i - j < reach; --j) {
                    const dlib::word_token& w = words[j - 1];
                    bool broken = false;
                    for (std::uint64_t c = w.end; c < cue.begin; ++c)
                        if (is_break(text.code_points[c]))
                            broken = true;
                    if (broken)
                        break;
                    if (dlib::residence_cues().contains(w.folded)) {
                        evidence = true;
                        break;
                    }
                }
            }
            if (evidence)
                detector.add_candidate(out, town.begin, dlib::city_end_after(text, words, i + 1), KIND_LOCATION,
                                       0.85, 0, false);
        }
    }
}

TEST(Cities, ResidenceCuesSameAsTheWalkTheyReplacedOverGeneratedTexts)
{
    static const char* const parts[] = {
        "n\xC3\xA9", "domicili\xC3\xA9", "demeurant", "originaire", "habite", "habitent", "reside", "r\xC3\xA9sidant",
        "fait", "de", "d'", "\xC3\xA0", "a", "au", "en", "in", "at", "di", "aux", "Lyon", "LYON", "Paris", "PARIS",
        "Nice", "Brest", "BREST", "Rennes", "Marie", "Jean", "RAID", "Saint-Denis", "Villeneuve", "sur", "Mer",
        "Via", "rue", "le", "la", "et", "il", "est", "\xC3\x89vry", " ", " ", " ", " ", "  ", "\t", "\n", "\r\n",
        "\xE2\x80\xA8", "-", "'", ".", ":", "5", "15", " 5", " 15", "n\xC3\xA9 \xC3\xA0 ", "demeurant \xC3\xA0 ",
        "domicili\xC3\xA9" "e en ", "originaire de ", " \xC3\xA0 ", "habite ", " en ", "n\xC3\xA9" "e\t\xC3\xA0 "};
    std::uint64_t state = 0x94D049BB133111EBULL;
    std::size_t found = 0;
    for (int t = 0; t < 6000; ++t) {
        const std::string text = morvantel::testing::text_of_pieces(state, parts, t % 40);
        const std::vector<std::string> expected = family_spans(reference_residence_cues_towns, text);
        ASSERT_EQ(spans_opening_with(family_spans(dlib::find_cities, text), false), expected) << text;
        found += expected.size();
    }
    EXPECT_GT(found, 300u);  // the texts hold towns after cues, not only refusals
}
