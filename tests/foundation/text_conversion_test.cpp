/*
 * Checks the two conversions between UTF-8 and UTF-16 against fixed tables. One table serves both
 * directions: to_wide must give the listed units for every row, and to_utf8 must lead back to the
 * bytes for rows without a replacement character. A separate table feeds to_utf8 surrogates that
 * have no partner, which the shared rows cannot supply.
 */
#include "foundation/text_conversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using morvantel::to_utf8;
    using morvantel::to_wide;

    struct wide_case
    {
        // A std::string rather than a literal pointer, so that the row built with an explicit
        // length of 3 keeps its embedded NUL.
        std::string utf8;
        std::vector<char16_t> utf16;
    };

    // Expected units from CPython's UTF-8 decoder with errors="replace",
    // which replaces each maximal ill-formed subpart by one U+FFFD.
    const wide_case wide_cases[] = {
        {"", {}},
        {"\x61\x62\x63", {0x0061, 0x0062, 0x0063}},
        {"\xc3\xa9\x74\xc3\xa9", {0x00E9, 0x0074, 0x00E9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},
        {"\xf0\x9f\x98", {0xFFFD}},
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xc0\x80", {0xFFFD, 0xFFFD}},
        {"\xe0\x80\xaf", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\x80\xbf", {0xFFFD, 0xFFFD}},
        {"\x61\xff\x62", {0x0061, 0xFFFD, 0x0062}},
        {"\xe2\x82", {0xFFFD}},
        {"\xe2\x82\x61", {0xFFFD, 0x0061}},
        {"\xf5", {0xFFFD}},
        {"\xc2", {0xFFFD}},
        {"\xef\xbf\xbf", {0xFFFF}},
        {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), {0x0061, 0x0000, 0x0062}},
    };

    TEST(to_wide, matches_the_reference_decoder)
    {
        for (const wide_case& c : wide_cases)
        {
            std::u16string expected(c.utf16.begin(), c.utf16.end());
            EXPECT_EQ(to_wide(c.utf8), expected) << "input of " << c.utf8.size() << " bytes: " << c.utf8;
        }
    }

    TEST(to_utf8, round_trips_well_formed_text)
    {
        for (const wide_case& c : wide_cases)
        {
            std::u16string wide(c.utf16.begin(), c.utf16.end());
            // U+FFFD in a row marks ill-formed input, whose original bytes cannot be recovered:
            // both c2 and f5 become FFFD.
            if (wide.find(u'\xFFFD') != std::u16string::npos) continue;
            EXPECT_EQ(to_utf8(wide), c.utf8);
        }
    }

    // Order matters for a pair: D83D DE00 gives one four-byte sequence, while DC00 D800 gives two
    // replacements.
    TEST(to_utf8, unpaired_surrogates_become_replacement_characters)
    {
        const std::string fffd = "\xef\xbf\xbd";
        struct
        {
            std::u16string in;
            std::string out;
        } cases[] = {
            {u"", ""},
            {std::u16string(1, char16_t(0xD800)), fffd},
            {std::u16string(1, char16_t(0xDC00)), fffd},
            {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, fffd + fffd},
            {std::u16string{u'a', char16_t(0xD83D), u'b'}, "a" + fffd + "b"},
            {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xf0\x9f\x98\x80"},
        };
        for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out);
    }
}
