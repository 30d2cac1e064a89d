#include "engine/detect/contact/mac_plates.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

namespace
{

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

TEST(find_mac_candidates, both_writings)
{
    const struct
    {
        const char* text;
        list expected;
        double score;
        int priority;
    } rows[] = {
        {"eth0 00:1A:2B:3C:4D:5E up", {"00:1A:2B:3C:4D:5E"}, 0.95, 0},
        {"00-1a-2b-3c-4d-5e", {"00-1a-2b-3c-4d-5e"}, 0.95, 0},
        {"00:1A:2B:3C:4D:5E:6F", {"00:1A:2B:3C:4D:5E"}, 0.95, 0},
        {"001a.2b3c.4d5e", {"001a.2b3c.4d5e"}, 0.9, 85},
        {"00:1A-2B:3C:4D:5E", {}, 0, 0},
        {"00:1A:2B:3C:4D:5E7", {}, 0, 0},
        {"00:1A:2B:3C:4D:5Eg", {}, 0, 0},
        {"x00:1A:2B:3C:4D:5E", {}, 0, 0},
        {"001a.2b3c.4d5", {}, 0, 0},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_mac_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_MAC), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, row.score) << row.text;
            EXPECT_EQ(found[0].priority, row.priority) << row.text;
        }
    }
    EXPECT_TRUE(run(dlib::find_mac_candidates, "00:1A:2B:3C:4D:5E", contact_test::without(KIND_MAC)).empty());
}

TEST(find_plate_shape_candidates, current_french_form)
{
    const struct
    {
        const char* text;
        list expected;
        double score;
    } rows[] = {
        {"plaque AB-123-CD.", {"AB-123-CD"}, 0.9},
        {"AB 123 CD", {"AB 123 CD"}, 0.7},
        {"QU-123-QU", {"QU-123-QU"}, 0.9},
        {"AB-123 CD", {}, 0},
        {"ab-123-cd", {}, 0},
        {"AB-123-CDE", {}, 0},
        {"XAB-123-CD", {}, 0},
        {"AB-1234-CD", {}, 0},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_plate_shape_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, row.score) << row.text;
        }
    }
}

TEST(find_french_plate_candidates, older_form_after_a_cue)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"voiture immatriculée 123 ABC 75", {"123 ABC 75"}},
        {"La voiture 1234 AB 2A", {"1234 AB 2A"}},
        {"moto 12 A 974", {"12 A 974"}},
        {"camion 9-XY-13", {"9-XY-13"}},
        {"123 ABC 75", {}},
        {"voiture 123 ABC 20", {}},
        {"voiture 123 ABC 00", {}},
        {"voiture 123 ABC 96", {}},
        {"voiture 123 ABC 977", {}},
        {"voiture 12345 AB 75", {}},
        {"voiture 123 ABC-75", {}},
        {"voiture 123 ABCD 75", {}},
        {"voiture 123 ABC 75000", {}},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_french_plate_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, 0.85);
            EXPECT_EQ(found[0].bonus, 4);
        }
    }
}

TEST(find_vehicle_plate_candidates, national_forms_after_a_cue)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"matricula 1234 BCD", {"1234 BCD"}},
        {"matricula 1234-BCD.", {"1234-BCD"}},
        {"matricula 1234 BAC", {}},
        {"matricula 1234 BCQ", {}},
        {"matricula X1234 BCD", {}},
        {"targa AB123CD", {"AB123CD"}},
        {"car AB12 CDE", {"AB12 CDE"}},
        {"car AB12CDE", {"AB12CDE"}},
        {"coche M-1234-AB", {"M-1234-AB"}},
        {"coche MA-1234-B", {"MA-1234-B"}},
        {"Kennzeichen B-AB 1234", {"B-AB 1234"}},
        {"Kennzeichen M AB 123E", {"M AB 123E"}},
        {"Kennzeichen HH AB 12H", {"HH AB 12H"}},
        {"Kennzeichen B-AB 12345", {}},
        {"Kennzeichen ABCD 123", {}},
        {"my Toyota AB12 CDE", {"AB12 CDE"}},
        {"alfa romeo B-AB 1234", {"B-AB 1234"}},
        {"AB123CD", {}},
        {"AB12 CDE", {}},
        {"M-1234-AB", {}},
        {"B-AB 1234", {}},
        {"1234 BCD", {}},
        // District codes with umlauts.
        {"Kennzeichen M\u00dc-AB 1234", {"M\u00dc-AB 1234"}},
        {"Kennzeichen G\u00d6 XY 12", {"G\u00d6 XY 12"}},
        {"Kennzeichen K\u00dcN-A 77E", {"K\u00dcN-A 77E"}},
        {"Kennzeichen T\u00dc AB 123", {"T\u00dc AB 123"}},
        {"Kennzeichen \u00d6HR-K 5", {"\u00d6HR-K 5"}},
        {"Kennzeichen L\u00d6 AB 12", {"L\u00d6 AB 12"}},
        {"Kennzeichen N\u00c4-B 9", {"N\u00c4-B 9"}},
        {"Kennzeichen M\u00dc-AB1234", {}},
        {"M\u00dc-AB 1234", {}},
        {"Kennzeichen M\u00dc12 ABC", {}},  // umlauts only in the German form
        // The Spanish form written without a space, after a cue only.
        {"matricula 2454DCX", {"2454DCX"}},
        {"coche 2454DCX.", {"2454DCX"}},
        {"matricula 2454DCA", {}},
        {"matricula 2454DCXY", {}},
        {"2454DCX", {}},
        // The cue words added.
        {"plaque 1234 BCD", {"1234 BCD"}},
        {"Nummernschild B-AB 1234", {"B-AB 1234"}},
        {"kenteken AB12 CDE", {"AB12 CDE"}},
        {"placa 2454DCX", {"2454DCX"}},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_vehicle_plate_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, 0.85);
            EXPECT_EQ(found[0].bonus, 4);
        }
    }
    EXPECT_TRUE(run(dlib::find_vehicle_plate_candidates, "car AB12 CDE", contact_test::without(KIND_PLATE)).empty());
}

}  // namespace
