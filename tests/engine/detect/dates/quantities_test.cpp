/*
 * Asks is_quantity_at whether a unit, sign or counted thing follows a number, at index 4, right
 * behind the four digits that open each row.
 */
#include "engine/detect/dates/quantities.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(Quantities, AfterNumber)
{
    // A word needs exactly one blank before it, while a sign such as "$" may also be glued on.
    // Whole words count: "km" passes, "kms" does not.
    const std::pair<const char*, bool> rows[] = {
        {"2020 km", true},
        {"2020 Habitants", true},
        {"1998 Einwohner", true},
        {"2500 m2", true},
        {"1900 St\xC3\xBC" "ck", true},
        {"2020 SCH\xC3\x9CLER", true},
        {"2020 ann\xC3\xA9" "es", true},
        {"2020 copie", true},
        {"2020km", false},
        {"2020  km", false},
        {"2020 \xE2\x82\xAC", true},
        {"2020\xE2\x82\xAC", true},
        {"2020 %", true},
        {"2020$", true},
        {"2020\xC2\xA3", true},
        {"2020 kms", false},
        {"2020 km2", false},
        {"2020 Paris", false},
        {"2020.", false},
        {"2020", false},
        {"2020 ", false},
        {"2020 -km", false},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(is_quantity_at(decoded_text(text, true), 4), expected) << text;
}

}  // namespace
