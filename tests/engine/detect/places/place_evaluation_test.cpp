// A floor under the recall and precision of ADDRESS and LOCATION on the
// evaluation set; bench_place_evaluation prints the figures themselves.
#include "tests/engine/detect/places/place_scoring.h"

#include <gtest/gtest.h>

TEST(PlaceEvaluation, RecallAndPrecisionStayAboveTheFloor)
{
    const std::vector<place_scoring::record> records =
        place_scoring::load(MVT_SOURCE_DIR "/tests/engine/detect/places/place_evaluation.txt");
    ASSERT_GE(records.size(), 1000u);
    detector_options options;
    options.enabled_kinds = all_entity_kinds();
    const dlib::pii_detector detector(options);
    const place_scoring::scores s = place_scoring::score(detector, records);
    EXPECT_GE(s.address.gold, 600u);
    EXPECT_GE(s.address.recall(), 0.9);
    EXPECT_GE(s.address.precision(), 0.9);
    EXPECT_GE(s.location.recall(), 0.9);
    EXPECT_GE(s.location.precision(), 0.9);
}
