// Towns and postcodes of postal addresses in the forms of several countries.
#include "engine/detect/places/postal_localities.h"

#include "engine/detect/places/place_text.h"
#include "tests/engine/detect/places/place_test_support.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    using place_test::family_spans;
    using place_test::row;

    template <std::size_t N>
    void check_rows(const row (&rows)[N])
    {
        place_test::check_rows(dlib::find_postal_localities, rows);
    }
}

TEST(PostalLocalities, StateCodesAndBritishPostcodes)
{
    const row rows[] = {
        {"742 Evergreen Terrace, Springfield, IL 62704", {"LOCATION Springfield", "LOCATION 62704"}},
        {"Albany, NY 12207-1234", {"LOCATION Albany", "LOCATION 12207-1234"}},
        {"Sydney, NSW 2000", {"LOCATION Sydney", "LOCATION 2000"}},
        {"Toronto, ON M5V 2T6", {"LOCATION Toronto", "LOCATION M5V 2T6"}},
        // The comma and space are needed before the state code.
        {"I went to Springfield IL 62704 yesterday", {}},
        {"10 Downing Street\nLondon SW1A 2AA", {"LOCATION London SW1A 2AA"}},
        {"Manchester M1 1AE", {"LOCATION Manchester M1 1AE"}},
    };
    check_rows(rows);
}

TEST(PostalLocalities, PostcodeBeforeTown)
{
    const row rows[] = {
        // Dutch, Belgian, Swiss, Austrian, Danish forms after a street line.
        {"Keizersgracht 123\n1015 CJ Amsterdam", {"LOCATION 1015 CJ Amsterdam"}},
        {"Rue Neuve 12, 1000 Bruxelles", {"LOCATION 1000 Bruxelles"}},
        {"Bahnhofstrasse 1\n8001 Zürich", {"LOCATION 8001 Zürich"}},
        {"Schweiz: CH-8001 Zürich", {}},
        {"D-10115 Berlin, Deutschland", {"LOCATION D-10115 Berlin"}},
        {"Kungsgatan 5\n111 43 Stockholm", {"LOCATION 111 43 Stockholm"}},
        {"ul. Marszałkowska 1\n00-624 Warszawa", {"LOCATION 00-624 Warszawa"}},
        // A postcode and town alone on their line.
        {"Madame Dupont\n1000 Bruxelles\n", {"LOCATION 1000 Bruxelles"}},
        {"1000 Pierre", {}},
        // A plain five-digit postcode before a town is left to the cities.
        {"12 rue des Lilas\n69003 Lyon", {}},
        // A year needs a street word before it, or a country after it.
        {"En 1998 Paris était\n", {}},
        {"Lot 5, 1998 Roma\n", {}},
        {"Hauptweg 5, 1998 Rosental", {"LOCATION 1998 Rosental"}},
        {"2020 Antwerpen, Belgique", {"LOCATION 2020 Antwerpen"}},
        {"Chapitre 2020 Conclusions générales", {}},
    };
    check_rows(rows);
}

TEST(PostalLocalities, TownBeforePostcode)
{
    const row rows[] = {
        {"Via Roma 10\nMilano 20121", {"LOCATION Milano 20121"}},
        {"Via Roma 10\nSan Donato Milanese 20097", {"LOCATION San Donato Milanese 20097"}},
        {"Via Roma 10, Reggio nell Emilia 42121", {}},
        {"Main Street 5\nBoston MA 02108", {"LOCATION Boston", "LOCATION 02108"}},
        {"Rue du Lac 4\nVancouver (BC) V6B 1A1", {"LOCATION Vancouver", "LOCATION V6B 1A1"}},
        {"Via Roma 10, Ciampino - RM, 00043", {"LOCATION Ciampino", "LOCATION 00043"}},
        {"Dublin D02 X285, Ireland", {"LOCATION Dublin D02 X285"}},
        // No address around the group.
        {"Il a gagné Lyon 20121 fois", {}},
        // A country name ends the town and stands for the address around it.
        {"Chaussée de Wavre 12\n1000 Bruxelles Belgique", {"LOCATION 1000 Bruxelles"}},
        {"Envoyez 2000 Bruxelles Belgique", {"LOCATION 2000 Bruxelles"}},
    };
    check_rows(rows);
}

TEST(PostalLocalities, PostcodeShapes)
{
    struct shape_row
    {
        const char* text;
        std::size_t end;
    };
    const shape_row rows[] = {
        {"M5V 2T6", 7},   {"D02 X285", 8},   {"A65 F4E2", 8},  {"L-1234", 6},  {"F-75001", 7},  {"CH-8001", 7},
        {"A1234", 5},     {"1015 CJ ", 7},   {"1000", 4},      {"12345", 5},   {"1234567", 7},  {"12345678", 0},
        {"00-624", 6},    {"1234-567", 8},   {"123-4567", 8},  {"12-34", 0},   {"111 43", 6},   {"111 432", 0},
        {"123", 0},       {"AB12", 0},       {"1000a", 0},
    };
    for (const shape_row& r : rows) {
        const decoded_text text(r.text, true);
        EXPECT_EQ(dlib::postcode_end(text, 0), r.end) << r.text;
    }
}

namespace
{
    // postcode_end as it was before the forms that cannot open at g were
    // refused from the code point after g: the reference for every place.
    std::uint64_t former_postcode_end(const decoded_text& text, std::uint64_t g)
    {
        using namespace dlib::places;
        if (g >= text.size() || (g > 0 && is_letter_or_digit(at(text, g - 1))))
            return g;
        auto free_after = [&](std::uint64_t p) { return !is_letter_or_digit(at(text, p)); };
        auto digits_from = [&](std::uint64_t p) {
            std::uint64_t i = p;
            while (is_digit(at(text, i)))
                ++i;
            return i - p;
        };
        const std::uint32_t c = at(text, g);
        if (is_ascii_capital(c)) {
            if (is_digit(at(text, g + 1)) && is_ascii_capital(at(text, g + 2)) && at(text, g + 3) == ' ' &&
                is_digit(at(text, g + 4)) && is_ascii_capital(at(text, g + 5)) && is_digit(at(text, g + 6)) &&
                free_after(g + 7))
                return g + 7;
            const std::uint64_t capitals = is_ascii_capital(at(text, g + 1)) ? 2 : 1;
            const std::uint64_t after = g + capitals;
            const bool hyphen = at(text, after) == '-';
            const std::uint64_t run = hyphen ? after + 1 : after;
            const std::uint64_t d = digits_from(run);
            if (free_after(run + d) &&
                ((capitals == 1 && d == 4) || (hyphen && d == 5) || (capitals == 2 && hyphen && d == 4)))
                return run + d;
            if (is_digit(at(text, g + 1)) && (is_digit(at(text, g + 2)) || is_ascii_capital(at(text, g + 2))) &&
                at(text, g + 3) == ' ') {
                bool shape = true;
                bool digit = false;
                for (std::uint64_t i = g + 4; i < g + 8; ++i) {
                    shape = shape && (is_digit(at(text, i)) || is_ascii_capital(at(text, i)));
                    digit = digit || is_digit(at(text, i));
                }
                if (shape && digit && free_after(g + 8))
                    return g + 8;
            }
            return g;
        }
        if (!is_digit(c))
            return g;
        const std::uint64_t d = digits_from(g);
        const std::uint64_t j = g + d;
        if (at(text, j) == '-' && is_digit(at(text, j + 1))) {
            const std::uint64_t second = digits_from(j + 1);
            if ((((d == 2 || d == 4 || d == 5) && second == 3) || (d == 3 && second == 4)) &&
                free_after(j + 1 + second))
                return j + 1 + second;
            return g;
        }
        if (d == 4 && at(text, j) == ' ' && is_ascii_capital(at(text, j + 1)) &&
            is_ascii_capital(at(text, j + 2)) && at(text, j + 3) == ' ')
            return j + 3;
        if (d == 4 && free_after(j))
            return j;
        if (d >= 5 && d <= 7 && free_after(j))
            return j;
        if (d == 3 && at(text, j) == ' ' && digits_from(j + 1) == 2 && free_after(j + 3))
            return j + 3;
        return g;
    }
}

// Texts made of the pieces of every postcode form (capitals, digits, hyphens,
// spaces, small and non-ASCII letters), read at every place by postcode_end
// and by its former definition; the scan of the family skips the places
// where postcode_end refuses from the code point after g alone.
TEST(PostalLocalities, PostcodeEndAgreesWithItsFormerDefinitionAtEveryPlace)
{
    static const char* const parts[] = {"A",  "D",   "M",    "CH",   "SW",  "L-",       "F-",       "0",  "1",
                                        "5",  "9",   "12",   "123",  "1234", "12345",   "-",        " ",  "  ",
                                        "a",  "b",   ".",    ",",    "\n",  "\xc3\xa9", "\xc3\x89", "X2", "5V",
                                        "2T6", "X285", "F4E2", "CJ"};
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::size_t found = 0;
    for (int t = 0; t < 20000; ++t) {
        const std::string text = morvantel::testing::text_of_pieces(state, parts, 1 + t % 12);
        const decoded_text decoded(text, true);
        for (std::uint64_t g = 0; g <= decoded.size(); ++g) {
            const std::uint64_t expected = former_postcode_end(decoded, g);
            ASSERT_EQ(dlib::postcode_end(decoded, g), expected) << "\"" << text << "\" at " << g;
            found += expected > g ? 1 : 0;
        }
    }
    // The texts hold postcodes, not only refusals.
    EXPECT_GT(found, 1000u);
}

// The family's word searches and town_start_before answer "no word" at once
// when a digit stands where a word would begin or end: the words are runs of
// letters, and no digit of any script joins one, however it is glued to
// letters, tags or marks beyond ASCII.
TEST(PostalLocalities, NoWordBeginsOrEndsAtADigit)
{
    static const char* const parts[] = {"1",  "42", "Lyon", "lyon", "SW1A", "1AA", "a1b", "\xc3\xa9", "\xc3\x89" "1",
                                        "-",  " ",  "'",    ".",    "\n",   "_",   "\xd9\xa3", "\xef\xbc\x91",
                                        "\xc2\xad", "\xe2\x80\x8b", "[[LOCATION:abc#XYZ]]", "\xff"};
    std::uint64_t state = 0x853C49E6748FEA9BULL;
    for (int t = 0; t < 3000; ++t) {
        const std::string text = morvantel::testing::text_of_pieces(state, parts, t % 30);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        for (const dlib::word_token& w : words) {
            ASSERT_LT(w.begin, w.end) << text;
            ASSERT_FALSE(dlib::places::is_digit(decoded.code_points[w.begin])) << text << " at " << w.begin;
            ASSERT_FALSE(dlib::places::is_digit(decoded.code_points[w.end - 1])) << text << " at " << w.end - 1;
        }
    }
}

// The walk back joins a word that ends one code point before the current one
// begins. Read as "begins one code point earlier than the current one ends",
// it could never join: a word before another ends no later than the other
// begins, so it begins at least two code points before the other's end.
TEST(PostalLocalities, TownStartWalksBackOverJoinedWords)
{
    const std::string text = "San Donato Milanese";
    const decoded_text decoded(text, true);
    const auto words = dlib::tokenize_words(decoded);
    ASSERT_EQ(words.size(), 3u);
    for (std::size_t i = 1; i < words.size(); ++i) {
        EXPECT_NE(words[i - 1].begin + 1, words[i].end);
        EXPECT_EQ(words[i - 1].end + 1, words[i].begin);
    }
    EXPECT_EQ(dlib::town_start_before(decoded, words, words[2].end), 0u);
    EXPECT_EQ(dlib::town_start_before(decoded, words, words[1].end), 0u);
    // Two spaces stop the walk; a particle is taken with the word before it.
    const decoded_text wide("San  Donato", true);
    const auto wide_words = dlib::tokenize_words(wide);
    EXPECT_EQ(dlib::town_start_before(wide, wide_words, 11), 5u);
    const decoded_text particle("Saint-Cyr-sur-Loire", true);
    const auto particle_words = dlib::tokenize_words(particle);
    EXPECT_EQ(dlib::town_start_before(particle, particle_words, 19), 0u);
}

TEST(PostalLocalities, NothingWithoutTheKind)
{
    EXPECT_TRUE(
        family_spans(dlib::find_postal_localities, "Springfield, IL 62704", 1U << KIND_ADDRESS).empty());
}
