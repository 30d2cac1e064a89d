/*
 * Checks coordinate reading in two stages: first one number read from a given place in the decoded
 * text, then the search that joins two such numbers into a pair. The tables put accepted and
 * refused writings side by side, so a changed rule shows up as the row that flips. The last test
 * fixes the score and the effect of switching the kind off.
 */
#include "engine/detect/contact/coordinates.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

namespace
{

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

// Runs with every kind enabled and keeps the GEO values in the order found, so an empty list means
// that no pair was accepted.
list pairs(std::string_view text) { return values_of(run(dlib::find_coordinate_candidates, text), KIND_GEO); }

TEST(read_coordinate, decimal_and_degree_forms)
{
    const struct
    {
        const char* text;
        bool ok;
        // Signed degrees: S and W negate, so 73°59'W is -(73 + 59/60), about -73.983.
        double value;
        // Counts decimals of the degrees alone; the .6 in 29.6 seconds leaves it 0.
        int decimals;
        char hemisphere;
        // 1 for whole degrees followed by the degree sign; 45.5° N has the sign too but stays 0.
        int degree_form;
        // Counted in code points, not bytes: 48°51'29.6"N ends at 12 although its UTF-8 takes 13
        // bytes.
        std::size_t end;
    } rows[] = {
        {"48.858370", true, 48.85837, 6, 0, 0, 9},
        {"-2,2945", true, -2.2945, 4, 0, 0, 7},
        {"45.5° N", true, 45.5, 1, 'N', 0, 7},
        {"48°51'29.6\"N", true, 48 + 51 / 60.0 + 29.6 / 3600, 0, 'N', 1, 12},
        {"2°17'40.2\" E", true, 2 + 17 / 60.0 + 40.2 / 3600, 0, 'E', 1, 12},
        {"73°59'W", true, -(73 + 59 / 60.0), 0, 'W', 1, 7},
        {"+12.5 S", true, -12.5, 1, 'S', 0, 7},
        {"12° 30''", true, 12.5, 0, 0, 1, 7},  // the first apostrophe marks minutes
        {"12° 30 N", true, 12, 0, 0, 1, 3},  // minutes without their mark stay unread
        {"1234.5", false, 0, 0, 0, 0, 0},
        {"48°61'", false, 0, 0, 0, 0, 0},
        {"48°30'75\"", false, 0, 0, 0, 0, 0},
        {"48", false, 0, 0, 0, 0, 0},
        {"-", false, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        const decoded_text text(row.text, true);
        dlib::coordinate_reading reading;
        ASSERT_EQ(dlib::read_coordinate(text, 0, reading), row.ok) << row.text;
        // A refused row has no reading to compare; its zeros are mere fillers.
        if (!row.ok)
            continue;
        EXPECT_NEAR(reading.value, row.value, 1e-9) << row.text;
        EXPECT_EQ(reading.decimals, row.decimals) << row.text;
        EXPECT_EQ(reading.hemisphere, static_cast<std::uint8_t>(row.hemisphere)) << row.text;
        EXPECT_EQ(reading.degree_form, row.degree_form) << row.text;
        EXPECT_EQ(reading.end, row.end) << row.text;
    }
}

// Without a cue word, six decimals pass with a comma or semicolon but not with a bare space. Two
// decimals need a cue or hemisphere letters, and one decimal fails even after "gps". The first
// number may not reach 95, while the second may be 120 but not 190.
TEST(find_coordinate_candidates, evidence_for_pairs)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"Rendez-vous 48.858370, 2.294481 demain", {"48.858370, 2.294481"}},
        {"48.858370 2.294481", {}},
        {"GPS 48.858370 2.294481", {"48.858370 2.294481"}},
        {"48.858372; 2.294485", {"48.858372; 2.294485"}},
        {"48.858370, 2.294480", {}},
        {"latitude: 48.85, 2.29", {"48.85, 2.29"}},
        {"48.85 N, 2.29 E", {"48.85 N, 2.29 E"}},
        {"48.85, 2.29", {}},
        {"gps 48.8 2.2", {}},
        {"95.123456, 2.123456", {}},
        {"45.123456, 120.123456", {"45.123456, 120.123456"}},
        {"45.123456, 190.123456", {}},
        {"48°51'29.6\"N 2°17'40.2\"W", {"48°51'29.6\"N 2°17'40.2\"W"}},
        {"48°51'29.6\" 2°17'40.2\"", {}},
        {"position 48°51'29.6\" 2°17'40.2\"", {"48°51'29.6\" 2°17'40.2\""}},
        {"gps 48°61'29\"N 2°17'40\"E", {}},
        {"gps 48.8583 2°17'40\"E", {}},
        {"1,5,2,5", {}},
        {"48,858370,2,294481", {}},
        {"48.123456, 2.123456 €", {}},
        {"48.123456, 2.123456%", {}},
        {"48.123456, 2.123456x", {}},
        {"x48.123456, 2.123456", {}},
        {"1.48.123456, 2.123456", {}},
        {"\n-33.868820, 151.209296\n", {"-33.868820, 151.209296"}},
        // The cue words of Spanish and German.
        {"coordenadas 48.8583 2.2945", {"48.8583 2.2945"}},
        {"Koordinaten 48.8583 2.2945", {"48.8583 2.2945"}},
        {"48.8583 2.2945", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pairs(row.text), row.expected) << row.text;
}

TEST(find_coordinate_candidates, score_and_disabled_kind)
{
    const auto found = run(dlib::find_coordinate_candidates, "48.858370, 2.294481");
    // Stops here on a wrong count, since the next lines index the first element.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].score, 0.9);
    EXPECT_EQ(found[0].bonus, 0);
    // The text is the one just accepted, so the empty result comes from the scope alone.
    EXPECT_TRUE(run(dlib::find_coordinate_candidates, "48.858370, 2.294481", contact_test::without(KIND_GEO)).empty());
}

}  // namespace
