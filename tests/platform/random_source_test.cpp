#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace
{
    using namespace morvantel::platform;

    TEST(system_random_bytes, fills_the_buffer)
    {
        std::array<unsigned char, 64> a{}, b{};
        ASSERT_TRUE(system_random_bytes(a.data(), a.size()));
        ASSERT_TRUE(system_random_bytes(b.data(), b.size()));
        EXPECT_NE(a, b);
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](unsigned char c) { return c != 0; }));
        EXPECT_TRUE(system_random_bytes(nullptr, 0));
    }

    TEST(system_random_bytes, a_failing_source_is_reported)
    {
        unsigned char byte = 0;
        morvantel::platform::testing::fail_random_source(true);
        EXPECT_FALSE(system_random_bytes(&byte, 1));
        morvantel::platform::testing::fail_random_source(false);
        EXPECT_TRUE(system_random_bytes(&byte, 1));
    }
}
