// Towns after a five-digit postcode, after residence cues, and at the head of
// a letter's place-and-date line.
#include "engine/detect/places/cities.h"

#include "tests/engine/detect/places/place_test_support.h"

#include <gtest/gtest.h>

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
