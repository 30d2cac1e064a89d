// Street addresses in the French, English and other grammars, with the
// values that must stay untouched.
#include "engine/detect/places/street_addresses.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/places/place_text.h"
#include "tests/engine/detect/places/place_test_support.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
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
        place_test::check_rows(dlib::find_street_addresses, rows);
    }
}

TEST(StreetAddresses, FrenchGrammar)
{
    const row rows[] = {
        {"Il habite 12 rue des Lilas à Lyon.", {"ADDRESS 12 rue des Lilas"}},
        {"Domicile : 3 bis avenue Jean Jaurès, 69007 Lyon", {"ADDRESS 3 bis avenue Jean Jaurès"}},
        {"14 B boulevard Haussmann", {"ADDRESS 14 B boulevard Haussmann"}},
        {"5, impasse du Moulin", {"ADDRESS 5, impasse du Moulin"}},
        // No house number: score 0.6 from the street word on.
        {"Rendez-vous place de la Concorde demain", {"ADDRESS place de la Concorde"}},
        // A five-digit number is no house number.
        {"75008 rue Royale", {"ADDRESS rue Royale"}},
        // A number on the line before is not the house number.
        {"12\nrue des Lilas", {"ADDRESS rue des Lilas"}},
        // A comma ends the name before it starts.
        {"la rue, Lilas", {}},
        // The gap may hold a postcode: the name goes on after it.
        {"8 rue Victor Hugo 69003 Lyon", {"ADDRESS 8 rue Victor Hugo 69003 Lyon"}},
        // A common word after a name word ends the name.
        {"8 rue Victor Hugo 75001 Paris", {"ADDRESS 8 rue Victor Hugo"}},
        // Small-letter names give nothing.
        {"au bout de la rue des lilas", {}},
        // A capitalised street word opening a sentence before a small word.
        {"Route barrée ce matin.", {}},
        {"Envoyez un mail de Marie", {}},
        {"la rue de Marie", {}},
        // A one-letter name without a number.
        {"la rue B", {}},
        // A street named after a date takes its year.
        {"12 rue du 8 Mai 1945", {"ADDRESS 12 rue du 8 Mai 1945"}},
    };
    check_rows(rows);
}

TEST(StreetAddresses, EnglishGrammar)
{
    const row rows[] = {
        {"She lives at 221B Baker Street, London.", {"ADDRESS 221B Baker Street"}},
        // "avenue" is French too: that pass proposes the street word and its
        // compass letter, which the longer address covers.
        {"Ship to 1600 Pennsylvania Avenue NW today", {"ADDRESS Avenue NW", "ADDRESS 1600 Pennsylvania Avenue NW"}},
        {"42 Elm Road", {"ADDRESS 42 Elm Road"}},
        {"Office: 350 Fifth Ave", {"ADDRESS 350 Fifth Ave"}},
        // No number, six digits, a hyphenated street type.
        {"Baker Street is busy", {}},
        {"123456 Baker Street", {}},
        {"12 Baker Street-side", {}},
        {"12 Abbey-Road", {}},
    };
    check_rows(rows);
}

TEST(StreetAddresses, OtherLanguages)
{
    const row rows[] = {
        // Italian
        {"Abito in via Garibaldi 10, Milano", {"ADDRESS via Garibaldi 10"}},
        // A known organisation is no street name.
        {"via Roma 10", {}},
        {"Piazza San Marco 1", {"ADDRESS Piazza San Marco 1"}},
        {"Corso Vittorio Emanuele II 15/A", {"ADDRESS Corso Vittorio Emanuele II 15"}},
        {"Gran Via de les Corts Catalanes 585, Barcelona", {"ADDRESS Gran Via de les Corts Catalanes 585"}},
        {"Gran Via 28", {}},
        // Spanish, with floor and door designators.
        {"Calle de Alcalá 45, 3º B, Madrid", {"ADDRESS Calle de Alcalá 45, 3º B"}},
        {"C/ Mayor 5, bajo", {"ADDRESS C/ Mayor 5, bajo"}},
        {"Avenida Diagonal s/n", {"ADDRESS Avenida Diagonal s/n"}},
        {"Calle Mayor nº 5", {}},
        {"Calle Mayor n. 5, 2º izda., puerta 3, esc. B, bajo", {"ADDRESS Calle Mayor n. 5, 2º izda., puerta 3, esc. B"}},
        // German: suffix words and compounds.
        {"Adresse: Berliner Straße 12, 10115 Berlin", {"ADDRESS Berliner Straße 12"}},
        {"Hauptstraße 5a", {"ADDRESS Hauptstraße 5a"}},
        {"Am Goetheplatz 3", {"ADDRESS Goetheplatz 3"}},
        {"Lindenweg 12-14", {"ADDRESS Lindenweg 12-14"}},
        // Dutch and Nordic
        {"Keizersgracht 123", {"ADDRESS Keizersgracht 123"}},
        {"Storgatan 7", {"ADDRESS Storgatan 7"}},
        // A number is needed after the name, and no five-digit one.
        {"via Roma è bella", {}},
        {"Hauptstraße 12345", {}},
        {"Strasse 5", {}},
        // Words that share only their last bytes with a compound suffix.
        {"Bergmasse 5", {}},
        {"Ostertrasse 5", {}},
        {"Sonnenwieg 5", {}},
        // A prefix word glued to a digit is no street word.
        {"Tel 3via Garibaldi 10", {}},
        // A known acronym ends the name before it starts.
        {"via IBM 5", {}},
    };
    check_rows(rows);
}

TEST(StreetAddresses, HouseNumberEnd)
{
    struct number_row
    {
        const char* text;  // a street name ends at 0
        std::size_t end;   // in code points
    };
    const number_row rows[] = {
        {" 12", 3},        {" 12b", 4},         {" 12-14", 6},    {", 3", 3},         {". 5", 3},
        {" s/n", 4},       {" S/N.", 4},        {" nr. 7", 6},    {" no 7", 5},       {" 12345", 0},
        {" 12bis", 0},     {" abc", 0},         {" 12, 2º", 7},   {" 12, 2º A", 9},   {" 12, 2.º dcha.", 14},
        {" 12, 2", 3},     {" 12, bajo", 9},    {" 12, local 3", 12}, {" 12, piso X1", 12},
        {" 1, 1º, 2º, 3º, 4º", 14},
    };
    for (const number_row& r : rows) {
        const decoded_text text(r.text, true);
        EXPECT_EQ(dlib::house_number_end(text, 0), r.end) << '"' << r.text << '"';
    }
}

TEST(StreetAddresses, NothingWithoutTheKind)
{
    EXPECT_TRUE(family_spans(dlib::find_street_addresses, "12 rue des Lilas", 1U << KIND_LOCATION).empty());
}

// find_street_words against the walk it replaced, kept here as the
// reference: every word looked up in every list, with no quick test in
// front. Over generated texts of the street words of every list in every
// casing, words that share their first bytes, last byte or length with one,
// compounds, "C/", letters beyond ASCII, tags and malformed bytes, both give
// the same words with the same flags.
namespace
{
    using dlib::places::at;
    using dlib::places::is_name_cased;

    dlib::street_words reference_street_words(const decoded_text& text, const std::vector<dlib::word_token>& words)
    {
        static const dlib::word_set english = dlib::make_word_set(
            "street st road rd lane ln drive dr blvd court ct way terrace highway hwy ave close crescent grove "
            "gardens parade row walk mews hill park circle plaza parkway trail");
        static const dlib::word_set prefixes = dlib::make_word_set(
            "ul ulica calle avenida avda carrer rua travessa via viale piazza piazzale corso largo strada calea str "
            "bulevardul ulitsa prospekt vulytsia cesta trg namesti rruga odos jalan plaza paseo ronda camino "
            "carretera travesia glorieta rambla passeig vicolo contrada lungomare");
        static const dlib::word_set abbreviated = dlib::make_word_set("al pl");
        static const dlib::word_set lowercase_suffixes =
            dlib::make_word_set("utca ut korut ter gate gata gaten vei veien vej gade gatan vagen tie katu");
        static const dlib::word_set suffixes = dlib::make_word_set(
            "sokak sokag\xc4\xb1 sokagi caddesi cad bulvar\xc4\xb1 bulvari yolu strasse strase str gasse platz allee "
            "straat laan kade plein");
        static const std::array<std::string_view, 24> compounds = {
            "strasse", "strase", "str",   "gasse", "weg",   "platz", "allee", "gracht",
            "straat",  "laan",   "markt", "damm",  "ufer",  "veien", "vegen", "gade",
            "gatan",   "gata",   "vagen", "katu",  "utca",  "ulica", "kade",  "plein"};
        dlib::street_words found;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const dlib::word_token& token = words[i];
            const std::string_view w = token.folded;
            std::uint8_t f = 0;
            if (dlib::street_types_fr().contains(w) && !english.contains(w))
                f |= dlib::street_french_type;
            if (dlib::street_types_en().contains(w))
                f |= dlib::street_english_type;
            if (prefixes.contains(w))
                f |= dlib::street_prefix_word;
            if (abbreviated.contains(w))
                f |= dlib::street_abbreviated_prefix;
            if (suffixes.contains(w))
                f |= dlib::street_suffix_word;
            if (lowercase_suffixes.contains(w))
                f |= dlib::street_lowercase_suffix;
            if (w == "c" && token.casing != dlib::casing_other && at(text, token.end) == '/')
                f |= dlib::street_slash_prefix;
            if (is_name_cased(token) && w.size() >= 4)
                for (const std::string_view suffix : compounds)
                    if (w.size() >= suffix.size() && w.substr(w.size() - suffix.size()) == suffix) {
                        f |= dlib::street_compound_name;
                        break;
                    }
            if (f != 0) {
                found.indexes.push_back(i);
                found.flags.push_back(f);
            }
        }
        return found;
    }

    std::string generated_street_text(std::uint64_t& state, std::size_t pieces)
    {
        static const char* const parts[] = {
            "rue", "Rue", "RUE", "avenue", "Avenue", "av", "bd", "allee", "all\xC3\xA9" "e", "impasse", "place",
            "Place", "quai", "route", "lieu-dit", "rond-point", "mail", "street", "Street", "st", "St", "road", "Rd",
            "way", "Way", "close", "grove", "park", "Park", "trail", "square", "via", "Via", "calle", "Calle", "C",
            "c", "/", "al", "Al", "pl", "PL", "str", "Str", "strasse", "Stra\xC3\x9F" "e", "gasse", "platz", "laan",
            "C/", "C/ ", "c/", "utca", "gatan", "Gatan", "tie", "ter", "vej", "sokak", "Soka\xC4\x9F\xC4\xB1", "caddesi",
            "Hauptstrasse", "Hauptstra\xC3\x9F" "e", "Lindenweg", "LINDENWEG", "Keizersgracht", "Storgatan",
            "Bergmasse", "Sonnenwieg", "Kade", "Plein", "Ulica", "the", "The", "tea", "rye", "ave", "aye", "wax",
            "stream", "strand", "a", "A", "d", "i", "ee", "weg", "Weg", "ufer", "Ufer", "markt", "MARKT", " ", " ",
            "  ", ", ", ".", "-", "'", "\n", "\t", "12", "5", "\xC2\xA0", "\xC3\x89", "\xE2\x80\x8B",
            "[[ADDRESS:abc#XYZ]]", "\xFF", "\xC3", "\xF0\x9F\x98\x80"};
        return morvantel::testing::text_of_pieces(state, parts, pieces);
    }
}

TEST(StreetAddresses, StreetWordsSameAsTheWalkTheyReplacedOverGeneratedTexts)
{
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::array<std::size_t, 8> seen{};  // the words found with each flag
    for (int t = 0; t < 3000; ++t) {
        const std::string text = generated_street_text(state, t % 50);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        const dlib::street_words now = dlib::find_street_words(decoded, words);
        const dlib::street_words before = reference_street_words(decoded, words);
        ASSERT_EQ(now.indexes, before.indexes) << text;
        ASSERT_EQ(now.flags, before.flags) << text;
        for (const std::uint8_t f : now.flags)
            for (std::size_t bit = 0; bit < seen.size(); ++bit)
                seen[bit] += (f >> bit) & 1U;
    }
    for (std::size_t bit = 0; bit < seen.size(); ++bit)
        EXPECT_GT(seen[bit], 20u) << "flag " << (1U << bit);  // the texts reach every flag
}

// Every word of every street list passes the quick tests in front of the
// lists: alone, capitalised, in capitals and after a house number, each is
// found with the reference's flags (the entries of more than one word, such
// as "lieu-dit", are no word of their own).
TEST(StreetAddresses, EveryListedStreetWordIsFound)
{
    std::vector<std::string> listed;
    for (const dlib::word_set* list : {&dlib::street_types_fr(), &dlib::street_types_en()})
        for (const std::string_view entry : *list)
            if (entry.find_first_of(" -'") == std::string_view::npos)
                listed.emplace_back(entry);
    const dlib::word_set others = dlib::make_word_set(
        "ul ulica calle avenida avda carrer rua travessa via viale piazza piazzale corso largo strada calea str "
        "bulevardul ulitsa prospekt vulytsia cesta trg namesti rruga odos jalan plaza paseo ronda camino carretera "
        "travesia glorieta rambla passeig vicolo contrada lungomare al pl utca ut korut ter gate gata gaten vei "
        "veien vej gade gatan vagen tie katu sokak sokag\xc4\xb1 sokagi caddesi cad bulvar\xc4\xb1 bulvari yolu "
        "strasse strase gasse platz allee straat laan kade plein");
    for (const std::string_view entry : others)
        listed.emplace_back(entry);
    ASSERT_GT(listed.size(), 100u);
    for (const std::string& word : listed) {
        std::string capitalised = word;
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        std::string upper;
        for (const char c : word)
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        for (const std::string& text : {word, capitalised, upper, "12 " + word + " Victor Hugo"}) {
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            const dlib::street_words now = dlib::find_street_words(decoded, words);
            const dlib::street_words before = reference_street_words(decoded, words);
            ASSERT_FALSE(before.indexes.empty()) << text;
            ASSERT_EQ(now.indexes, before.indexes) << text;
            ASSERT_EQ(now.flags, before.flags) << text;
        }
    }
}
