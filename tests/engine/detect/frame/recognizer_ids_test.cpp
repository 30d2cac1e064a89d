// Alone in its program, so that its first recognizer is the process's first.
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

namespace
{
    // Ids come from one counter shared by the detectors: alternating between two of them gives 1,
    // 2, 3. Another add_recognizer call earlier in the process would shift the numbers. Without a
    // weight argument the weight is 0.5, while an explicit 0.0 stays 0.0.
    TEST(recognizer_ids, unique_across_detectors_from_one)
    {
        auto first = detector_test::make_detector();
        auto second = detector_test::make_detector();
        auto none = [](const std::string&) { return std::vector<dlib::pii_span>{}; };
        first->add_recognizer(none);
        second->add_recognizer(none, 0.0);
        first->add_recognizer(none, 0.9);
        EXPECT_EQ(first->recognizers[0].id, 1);
        EXPECT_EQ(second->recognizers[0].id, 2);
        EXPECT_EQ(first->recognizers[1].id, 3);
        EXPECT_EQ(first->recognizers[0].weight, 0.5);
        EXPECT_EQ(second->recognizers[0].weight, 0.0);
    }
}
