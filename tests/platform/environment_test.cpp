#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    TEST(expand_environment_strings, replaces_set_references_only)
    {
        setenv("MVT_TEST_DRIVE", "/srv", 1);
        setenv("MVT_TEST_EMPTY", "", 1);
        unsetenv("MVT_TEST_UNSET");
        struct
        {
            const char* in;
            const char* out;
        } cases[] = {
            {"%MVT_TEST_DRIVE%/data", "/srv/data"},
            {"%MVT_TEST_DRIVE%%MVT_TEST_DRIVE%", "/srv/srv"},
            {"%MVT_TEST_UNSET%/x", "%MVT_TEST_UNSET%/x"},
            {"%MVT_TEST_UNSET%MVT_TEST_DRIVE%", "%MVT_TEST_UNSET/srv"},
            {"[%MVT_TEST_EMPTY%]", "[]"},
            {"100%", "100%"},
            {"%%", "%%"},
            {"a%b", "a%b"},
            {"", ""},
            {"plain", "plain"},
        };
        for (const auto& c : cases) EXPECT_EQ(morvantel::platform::expand_environment_strings(c.in), c.out) << c.in;
    }
}
