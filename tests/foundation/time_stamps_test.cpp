/*
 * Checks UTC formatting against fixed instants and the clock against std::time.
 */
#include "foundation/time_stamps.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
    TEST(format_utc_time, formats_known_instants)
    {
        struct
        {
            std::int64_t seconds;
            const char* text;
        } cases[] = {
            {0, "1970-01-01T00:00:00Z"},
            {1794407657, "2026-11-11T14:34:17Z"},
            {951782400, "2000-02-29T00:00:00Z"},
            {-1, "1969-12-31T23:59:59Z"},
            {4102444799, "2099-12-31T23:59:59Z"},
        };
        for (const auto& c : cases) EXPECT_EQ(morvantel::format_utc_time(c.seconds), c.text) << c.seconds;
    }

    TEST(format_utc_time, gives_nothing_for_a_year_out_of_reach)
    {
        // INT64_MAX seconds lies some 292 billion years ahead, beyond an int year, and must yield
        // an empty string.
        EXPECT_EQ(morvantel::format_utc_time(INT64_MAX), "");
    }

    TEST(now_seconds, follows_the_c_library_clock)
    {
        // Reading the C clock on both sides brackets the call, so a second ticking over in between
        // does not fail the test.
        std::int64_t before = std::time(nullptr);
        std::int64_t now = morvantel::now_seconds();
        std::int64_t after = std::time(nullptr);
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
        // Four-digit years give 20 characters, as in 1970-01-01T00:00:00Z.
        EXPECT_EQ(morvantel::format_utc_time(now).size(), 20u);
    }
}
