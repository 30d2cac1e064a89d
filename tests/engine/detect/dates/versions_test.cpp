// Dotted two-digit-year dates that are versions or comparison thresholds.
#include "engine/detect/frame/recognizer_families.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The answer for the last date candidate of the text. The date finder
    // reads no date glued to a letter ("V1.2.10"); there the last run of
    // digits and dots is asked as a dotted date with a two-digit year.
    bool last_date_is_version(const std::string& text)
    {
        const decoded_text decoded(text, true);
        const auto dates = dlib::find_date_candidates(decoded, false);
        dlib::date_candidate date;
        if (!dates.empty()) {
            date = dates.back();
        } else {
            date.byte_end = text.find_last_of("0123456789") + 1;
            date.byte_begin = text.find_last_not_of("0123456789.", date.byte_end - 1) + 1;
            date.form = 0;
            date.separator = 2;
            date.short_year = true;
        }
        std::uint64_t b = 0;
        while (decoded.offsets[b] < date.byte_begin) ++b;
        std::uint64_t e = b;
        while (decoded.offsets[e] < date.byte_end) ++e;
        return dlib::is_version_or_comparison(text, decoded, b, e, date);
    }

    TEST(is_version_or_comparison, reads_what_stands_before_the_number)
    {
        struct row
        {
            const char* text;
            bool version;
        } rows[] = {
            {"1.2.10", false},
            {"le 1.2.10", false},
            {"version 1.2.10", true},
            {"Release 1.2.10", true},
            {"V1.2.10", true},
            {"(V2.1.13)", true},
            {"V 1.2.10", false},  // a blank: not the "v" rule, and "v" is no version word
            {"REV1.2.10", false},
            {">= 12.05.18", true},
            {"~ 1.2.10", true},
            {"x@1.2.10", true},
            {"\xE2\x89\xA4 1.2.10", true},  // U+2264
            {"older than 4.1.12", true},
            {"than 4.1.12", false},
            {"earlier 4.1.12", true},
            {"ant\xC3\xA9rieure \xC3\xA0 1.2.10", true},
            {"Windows 10.1.18", true},
            {"Windows Server 1.2.10", true},
            {"version de 1.2.10", false},  // a function word after the version word
            {"firefox since 1.2.10", false},
            {"Firefox | 1.2.10", true},
            {"Firefox\t1.2.10", true},
            {"Firefox (64 bit) | 1.2.10", true},
            {"Version (x64) | 1.2.10", true},
            {"Nom | 1.2.10", false},
            {"Firefox 64 bit) | 1.2.10", false},  // no opening bracket
            {"Firefox (64\nbit) | 1.2.10", false},
            {"version 1.2.3, 1.2.10", true},
            {"version 1.2.3 and 1.2.10", true},
            {"release 1.2.3 or 1.2.10", true},
            {"version 1.2.3-4, 1.2.10", true},
            {"version 1.2.3 ; 1.2.10", true},
            {"le 1.2.3 et 1.2.10", false},
            {"V1.2.3, 1.2.10", false},  // a letter right before the earlier member
            {"version 1.2, 1.2.10", false},  // the earlier member needs two dots
            {"12/05/18", false},
            {"version 12/05/18", false},   // not dotted
            {"version 12.05.2018", false}, // not a two-digit year
        };
        for (const row& r : rows) EXPECT_EQ(last_date_is_version(r.text), r.version) << r.text;
    }

    TEST(is_version_or_comparison, a_long_series_stops_at_its_depth)
    {
        // Each member is decided by the one before it; past sixteen earlier
        // members the answer is false, without exhausting the stack.
        std::string series = "version 1.1.10";
        for (int i = 0; i < 16; ++i) series += ", 1.1.10";
        EXPECT_TRUE(last_date_is_version(series));
        series += ", 1.1.10";
        EXPECT_FALSE(last_date_is_version(series));
        std::string long_series = "version 1.1.10";
        for (int i = 0; i < 100000; ++i) long_series += ", 1.1.10";
        EXPECT_FALSE(last_date_is_version(long_series));
    }

    TEST(is_version_or_comparison, other_layouts_and_empty_ranges_are_never_versions)
    {
        const std::string text = "version 12.05.18";
        const decoded_text decoded(text, true);
        dlib::date_candidate date;
        date.form = 0;
        date.separator = 2;
        date.short_year = true;
        EXPECT_TRUE(dlib::is_version_or_comparison(text, decoded, 8, 16, date));
        EXPECT_FALSE(dlib::is_version_or_comparison(text, decoded, 8, 8, date));
        EXPECT_FALSE(dlib::is_version_or_comparison(text, decoded, 8, 17, date));
        EXPECT_FALSE(dlib::is_version_or_comparison(text, decoded, 8, 16, date, 17));
        for (const auto change : {+[](dlib::date_candidate& d) { d.form = 2; },
                                  +[](dlib::date_candidate& d) { d.separator = 0; },
                                  +[](dlib::date_candidate& d) { d.short_year = false; }}) {
            dlib::date_candidate other = date;
            change(other);
            EXPECT_FALSE(dlib::is_version_or_comparison(text, decoded, 8, 16, other));
        }
    }

    TEST(token_before, letters_digits_and_hyphens_unchanged)
    {
        const std::string text = "x (Zoé-2b) |";
        const decoded_text decoded(text, true);
        std::size_t start = 99;
        EXPECT_EQ(dlib::token_before(decoded, text, 9, start), "Zoé-2b");
        EXPECT_EQ(start, 3u);
        EXPECT_EQ(dlib::token_before(decoded, text, 2, start), "");
        EXPECT_EQ(start, 2u);
        EXPECT_EQ(dlib::token_before(decoded, text, 1, start), "x");
        EXPECT_EQ(start, 0u);
    }
}
