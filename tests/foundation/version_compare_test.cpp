/*
 * Runs a table of version pairs through compare_versions in both argument orders.
 */
#include "foundation/version_compare.h"

#include <gtest/gtest.h>

namespace
{
    struct version_case
    {
        const char* a;
        const char* b;
        int expected;
    };

    const version_case cases[] = {
        {"1.0.11", "1.0.9", 1},
        {"1.0.9", "1.0.11", -1},
        {"1.0.11", "1.0.11", 0},
        {"1.2", "1.2.0.0", 0},
        {"1.2.3.4.5", "1.2.3.4.9", 0},
        {"1.2.3.5", "1.2.3.4.9", 1},
        {"2.0-beta", "2.0", 0},
        {"1.10rc1", "1.10", 0},
        {"rc2", "1", -1},
        {"", "0", 0},
        {"", "0.0.1", -1},
        {"1..2", "1.0.2", 0},
        {"1.99999999999", "1.2147483647", 0},
        {"1.-99999999999", "1.-2147483648", 0},
        {"1.-1", "1.0", -1},
        {" 3", "+3", 0},
        {"3", "2.9", 1},
        {"10", "9.99.99.99", 1},
    };

    TEST(compare_versions, orders_by_numeric_parts)
    {
        for (const version_case& c : cases)
        {
            EXPECT_EQ(morvantel::compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
            // Swapping the arguments must flip the sign exactly.
            EXPECT_EQ(morvantel::compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
        }
    }
}
