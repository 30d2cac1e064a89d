// Addresses and towns through mvt_process: found in five languages, replaced
// by tags or substitutes, and restored byte for byte from the tags.
#include "engine/interface/morvantel_engine.h"

#include "foundation/json.h"
#include "tests/support/engine_calls.h"

#include <gtest/gtest.h>

#include <string>

using morvantel::json;

namespace
{
    const unsigned char key[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                   2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

    using outcome = morvantel::testing::engine_reply;
    constexpr auto anonymize = morvantel::testing::anonymize_text;
    constexpr auto restore = morvantel::testing::restore_text;

    const std::string letter =
        "Écrire au 12 rue des Lilas, 69003 Lyon.\n"
        "10 Downing Street\nLondon SW1A 2AA\n"
        "Berliner Straße 12, 10115 Berlin\n"
        "via Garibaldi 10, 20121 Milano\n"
        "Calle de Alcalá 45, 3º B\n28014 Madrid\n";
    const char* const originals[] = {"rue des Lilas", "69003 Lyon",   "Downing Street", "SW1A 2AA", "Straße 12",
                                     "10115 Berlin",  "via Garibaldi", "20121 Milano",   "Alcalá",   "28014 Madrid"};
}

TEST(PlaceRoad, AddressesAndTownsAreTaggedAndRestored)
{
    for (const bool tags : {true, false}) {
        mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
        ASSERT_NE(engine, nullptr);
        const outcome a = anonymize(engine, letter, tags);
        ASSERT_TRUE(a.ok) << a.error;
        const json& values = a.result.member("report").member("values");
        // Five streets and five postcodes with their towns; the tagger may
        // read a postcode and town that follow a street on its line as part
        // of the address.
        EXPECT_GE(values.member("ADDRESS").integer_or(0), 5) << a.output;
        EXPECT_EQ(values.member("ADDRESS").integer_or(0) + values.member("LOCATION").integer_or(0), 10) << a.output;
        for (const char* original : originals)
            EXPECT_EQ(a.output.find(original), std::string::npos) << original << "\n" << a.output;
        if (tags) {
            // Tags carry their values: restoring gives the text back.
            EXPECT_NE(a.output.find("[[ADDRESS:"), std::string::npos);
            EXPECT_NE(a.output.find("[[LOCATION:"), std::string::npos);
            const outcome r = restore(engine, a.output, json::empty_array());
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.output, letter);
        }
        mvt_destroy(engine);
    }
}
