// span_lessons against its definition: a value met again with the same how
// is known while the values kept fit max_value_bytes; past them, a value
// not kept is new each time it is met.
#include "engine/detect/learning/span_lessons.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>

namespace
{
    // Values from a few short words (so that many repeat, and two values
    // differ in a byte only), or long runs of bytes that fill the room;
    // hows from a small range. Each round ends with clear, after which
    // every value is new again.
    TEST(span_lessons, first_time_as_its_definition)
    {
        std::mt19937 random(20261230);
        const char* const words[] = {"Orion", "orion", "Paul", "Vodizu", "", " ", "\xC3\x89", "a"};
        dlib::span_lessons lessons;
        for (int round = 0; round < 6; ++round) {
            std::set<std::pair<std::string, std::uint32_t>> kept;
            std::size_t kept_bytes = 0;
            bool full = false;
            for (int k = 0; k < 20000; ++k) {
                std::string value;
                if (round % 2 == 1 && random() % 4 == 0) {
                    value.assign(1 + random() % 4000, static_cast<char>(random()));
                } else {
                    for (int w = static_cast<int>(random() % 4); w >= 0; --w)
                        value += words[random() % std::size(words)];
                }
                const std::uint32_t how = 1 + random() % 5;
                const bool expected = kept.count({value, how}) == 0;
                ASSERT_EQ(lessons.first_time(value, how), expected) << "round " << round << ", value " << k;
                if (expected && kept_bytes + value.size() <= dlib::span_lessons::max_value_bytes) {
                    kept.insert({value, how});
                    kept_bytes += value.size();
                }
                full = full || kept_bytes + 4000 > dlib::span_lessons::max_value_bytes;
            }
            EXPECT_EQ(full, round % 2 == 1) << "round " << round;
            lessons.clear();
        }
    }
}
