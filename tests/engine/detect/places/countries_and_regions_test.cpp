// The country and region tests of the name vetoes.
#include "engine/detect/places/countries_and_regions.h"

#include "engine/interface/entity_kind.h"

#include <gtest/gtest.h>

#include <string>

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
