// Addresses and towns as the whole detector tags them: the families'
// candidates after the resolution, on one line and over two lines.
#include "tests/engine/detect/places/place_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using place_test::detected_places;
    using place_test::row;
    using place_test::strings;
}

TEST(PlaceDetection, PostalAddressesInFiveLanguages)
{
    // Each expected string is the kind, a blank and the exact text found. A comma or a line end
    // parts street from town, yet the comma in "45, 3º B" stays inside the address. In
    // "Springfield, IL 62704" the town and the number are two finds, and "IL" is in neither.
    const row rows[] = {
        // French
        {"Écrire au 12 rue des Lilas, 69003 Lyon.", {"ADDRESS 12 rue des Lilas", "LOCATION 69003 Lyon"}},
        {"M. Martin\n8 bis avenue Foch\n33000 Bordeaux\n", {"ADDRESS 8 bis avenue Foch", "LOCATION 33000 Bordeaux"}},
        // British and American
        {"10 Downing Street\nLondon SW1A 2AA", {"ADDRESS 10 Downing Street", "LOCATION London SW1A 2AA"}},
        {"742 Evergreen Terrace, Springfield, IL 62704",
         {"ADDRESS 742 Evergreen Terrace", "LOCATION Springfield", "LOCATION 62704"}},
        // German
        {"Berliner Straße 12, 10115 Berlin", {"ADDRESS Berliner Straße 12", "LOCATION 10115 Berlin"}},
        {"Hauptstraße 5a\n80331 München", {"ADDRESS Hauptstraße 5a", "LOCATION 80331 München"}},
        // Italian
        {"via Garibaldi 10, 20121 Milano", {"ADDRESS via Garibaldi 10", "LOCATION 20121 Milano"}},
        {"Corso Vittorio Emanuele 15\nTorino 10121", {"ADDRESS Corso Vittorio Emanuele 15", "LOCATION Torino 10121"}},
        // Spanish
        {"Calle de Alcalá 45, 3º B\n28014 Madrid", {"ADDRESS Calle de Alcalá 45, 3º B", "LOCATION 28014 Madrid"}},
        {"Avenida Diagonal s/n, 08019 Barcelona", {"ADDRESS Avenida Diagonal s/n", "LOCATION 08019 Barcelona"}},
    };
    for (const row& r : rows)
        EXPECT_EQ(detected_places(r.text), r.found) << r.text;
}

TEST(PlaceDetection, TownsInLetters)
{
    // The expected list is complete, so the day and year in the first row must not be tagged as
    // places either.
    const row rows[] = {
        {"Lyon, le 3 mars 2024\nMadame,", {"LOCATION Lyon"}},
        {"Il habite Grenoble depuis 2010.", {"LOCATION Grenoble"}},
        {"nato a Torino nel 1970", {"LOCATION Torino"}},
    };
    for (const row& r : rows)
        EXPECT_EQ(detected_places(r.text), r.found) << r.text;
}

// Near misses of the rows above: a street name without a house number ("Baker Street", "via
// Roma"), numbers that are an amount, a chapter or a date, and a town name that is not tagged in
// "Réunion à Grenoble" although "Il habite Grenoble" yields one.
TEST(PlaceDetection, NoPlaces)
{
    for (const char* text : {"Le montant de 12500 euros est dû.", "Baker Street is busy today.",
                             "La rue est calme.", "Chapitre 2020 Conclusions générales",
                             "Réunion à Grenoble", "via Roma è bella", "Le 8 mai 1945 à midi"})
        EXPECT_EQ(detected_places(text), strings{}) << text;
}
