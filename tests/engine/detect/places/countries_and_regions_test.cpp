// The country and region tests of the name vetoes.
#include "engine/detect/places/countries_and_regions.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace
{
    // The test over the whole text as one candidate.
    bool country_or_region(const std::string& text, std::int32_t kind, std::size_t from = 0)
    {
        const decoded_text decoded(text, true);
        return dlib::is_country_or_region(text, decoded, dlib::letter_digit_runs(decoded, from, decoded.size()),
                                          kind);
    }

    // The span test over the code points of the first occurrence of part.
    bool country_span(const std::string& text, const std::string& part)
    {
        const decoded_text decoded(text, true);
        const std::size_t byte = text.find(part);
        std::size_t begin = 0;
        while (decoded.offsets[begin] < byte)
            ++begin;
        std::size_t end = begin;
        while (decoded.offsets[end] < byte + part.size())
            ++end;
        return dlib::is_country_span(text, decoded, begin, end);
    }
}

TEST(CountriesAndRegions, CountryOrRegion)
{
    struct row
    {
        const char* text;
        std::int32_t kind;
        std::size_t from;
        bool expected;
    };
    const row rows[] = {
        {"France", KIND_ORG, 0, true},
        {"France et Belgique", KIND_ORG, 0, true},
        {"Italia e Spagna", KIND_ORG, 0, true},
        {"France et", KIND_ORG, 0, false},
        {"France Belgique", KIND_ORG, 0, false},
        {"France Dupont", KIND_ORG, 0, false},
        {"Bretagne", KIND_LOCATION, 0, true},
        {"Normandie et Bretagne", KIND_LOCATION, 0, true},
        // For a place only regions count.
        {"France", KIND_LOCATION, 0, false},
        {"Allemagne", KIND_PERSON, 0, true},
        // A single country as a person: no first name, no title or first
        // name before it.
        {"France", KIND_PERSON, 0, false},
        {"Monsieur Belgique", KIND_PERSON, 9, false},
        {"Jean Belgique", KIND_PERSON, 5, false},
        {"voir Belgique", KIND_PERSON, 5, true},
        {"France et Belgique", KIND_PERSON, 0, true},
        {"", KIND_ORG, 0, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(country_or_region(r.text, r.kind, r.from), r.expected) << r.text;
}

TEST(CountriesAndRegions, CountrySpan)
{
    struct row
    {
        const char* text;
        const char* part;
        bool expected;
    };
    const row rows[] = {
        {"Livraison en Allemagne demain", "Allemagne", true},
        {"Monaco", "Monaco", false},
        {"Luxembourg", "Luxembourg", false},
        {"Made in United Kingdom", "Kingdom", true},
        {"Made in United Kingdom", "United", true},
        {"United\nKingdom", "Kingdom", false},
        {"Kingdom Hall", "Kingdom", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(country_span(r.text, r.part), r.expected) << r.text << " / " << r.part;
}

namespace
{
    std::string utf8_of(std::uint32_t c)
    {
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    // The entry with the first letter of each word raised.
    std::string raised(std::string_view entry)
    {
        std::string out(entry);
        bool start = true;
        for (char& c : out) {
            if (start && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            start = c == ' ' || c == '-' || c == '\'';
        }
        return out;
    }
}

// The list tests skip a phrase by the folds of its first and last words
// alone. That holds because no code point of a word (a letter, a digit, an
// apostrophe or a hyphen) is a blank or folds to one.
TEST(CountriesAndRegions, WordCodePointsFoldToNoBlank)
{
    const std::uint32_t joins[] = {'\'', 0x2019, 0x02BC, '-', 0x2010, 0x2011};
    for (std::uint32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (!is_letter_or_digit(c) && std::find(std::begin(joins), std::end(joins), c) == std::end(joins))
            continue;
        const std::string folded = fold_text("a" + utf8_of(c) + "a");
        ASSERT_EQ(folded.find(' '), std::string::npos) << std::hex << c;
    }
}

// Every country and region, written in a line, is found whole, and a
// country through each of its first and last words.
TEST(CountriesAndRegions, EveryEntryIsFound)
{
    for (const auto* list : {&dlib::country_names(), &dlib::region_names()})
        for (const std::string_view entry : *list) {
            const std::string text = raised(entry);
            EXPECT_TRUE(country_or_region(text, KIND_ORG)) << entry;
            if (list != &dlib::country_names())
                continue;
            const std::string line = "Livraison : " + text + " demain";
            const std::size_t blank = text.find(' ');
            if (blank == std::string::npos)
                continue;
            const std::string first = text.substr(0, blank);
            const std::string last = text.substr(text.rfind(' ') + 1);
            if (!dlib::country_names().contains(fold_text(first))) {
                EXPECT_TRUE(country_span(line, first)) << entry;
            }
            if (!dlib::country_names().contains(fold_text(last))) {
                EXPECT_TRUE(country_span(line, last)) << entry;
            }
        }
}

// The tests given the folds a caller has (the span's, its words') answer as
// those that fold the text themselves: random texts of country and region
// words, conjunctions, titles and signs, their words as alnum_runs finds
// them with their folds, and ranges that are no run with an empty fold.
TEST(CountriesAndRegions, GivenFoldsGiveTheSameAnswers)
{
    const char* const parts[] = {"France", "Belgique", "United", "Kingdom", "Royaume", "Uni", "Saint", "Kitts",
                                 "Nevis", "Bretagne", "Normandie", "Côte", "d'Ivoire", "Guinée-Bissau", "et",
                                 "and", "e", "Monsieur", "Jean", "Monaco", "Corse", "du", "Sud", "Vodizu", "12",
                                 " ", " ", " ", "-", ".", "&", "\n", "\u00a0", "\u2019"};
    const std::int32_t kinds[] = {KIND_PERSON, KIND_ORG, KIND_LOCATION};
    {
        // The conjunction "et" with a soft hyphen, which folds away: no
        // run, so its fold is not given.
        const std::string text = "France et\u00ad Belgique";
        const decoded_text decoded(text, false);
        const std::vector<word_range> words = {{0, 6}, {7, 10}, {11, 19}};
        EXPECT_TRUE(dlib::is_country_or_region(text, decoded, words, {"france", "", "belgique"}, KIND_ORG));
        EXPECT_TRUE(dlib::is_country_or_region(text, decoded, words, KIND_ORG));
    }
    std::mt19937 random(17);
    int countries = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int k = static_cast<int>(1 + random() % 10); k > 0; --k) {
            text += parts[random() % std::size(parts)];
            if (random() % 2 == 0)
                text += ' ';
        }
        const decoded_text decoded(text, true);
        // From the start of a word to the end of one of the next words.
        const auto runs = dlib::alnum_runs(decoded, 0, decoded.size());
        if (runs.empty())
            continue;
        const std::size_t first = random() % runs.size();
        const std::size_t last = std::min(runs.size() - 1, first + random() % 4);
        const std::size_t begin = runs[first].first;
        const std::size_t end = random() % 8 == 0 ? decoded.size() : runs[last].second;
        std::vector<word_range> words;
        std::vector<std::string> folds;
        for (const auto& [a, b] : dlib::alnum_runs(decoded, begin, end)) {
            words.push_back({a, b});
            folds.push_back(fold_text(utf8_view(decoded, text, a, b)));
        }
        // A word with a sign inside is no run: its fold is left to the test.
        if (!words.empty() && random() % 4 == 0 && words.back().end + 1 < end) {
            words.back().end = end;
            folds.back().clear();
        }
        const std::int32_t kind = kinds[random() % std::size(kinds)];
        const bool plain = dlib::is_country_or_region(text, decoded, words, kind);
        ASSERT_EQ(dlib::is_country_or_region(text, decoded, words, folds, kind), plain) << text;
        if (begin < end) {
            const bool span = dlib::is_country_span(text, decoded, begin, end);
            ASSERT_EQ(dlib::is_country_span(text, decoded, begin, end, fold_text(utf8_view(decoded, text, begin, end))),
                      span)
                << text;
            countries += span ? 1 : 0;
        }
        countries += plain ? 1 : 0;
    }
    EXPECT_GT(countries, 100);
}
