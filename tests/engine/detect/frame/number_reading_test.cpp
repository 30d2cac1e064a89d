#include "engine/detect/frame/number_reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

// Position of the first digit of a text.
std::size_t first_digit(const decoded_text& t)
{
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t.code_points[i] >= '0' && t.code_points[i] <= '9')
            return i;
    return t.size();
}

TEST(FollowsNumberLabel, Labels)
{
    struct row
    {
        const char* text;
        bool expected;
    } rows[] = {
        {"Nr 12", true},
        {"n° 12", true},
        {"N° 06 12 34 56 78", true},
        {"nr. 12 34", true},
        {"No: 5", true},
        {"Nº 5", true},
        {"N\xC2\xA0\xC2\xA0" "5", true},  // no-break spaces
        {"Num 12", false},                 // three letters, not a label
        {"abcno 12", false},               // the label does not start a word
        {"12", false},                     // at the start of the text
        {"   12", false},
        {"N.: 12", false},                 // only one sign is stepped over
        {"Ño 12", false},                  // a letter that does not lower to ASCII
        {"tel 12", false},
        {"(no) 12", false},
    };
    for (const row& r : rows) {
        const decoded_text t(r.text, true);
        EXPECT_EQ(follows_number_label(t, first_digit(t)), r.expected) << r.text;
    }
}

TEST(DigitGroupsAt, ListsEveryEnd)
{
    const decoded_text t("06 12 34", true);
    std::string digits = "stale";
    const auto groups = digit_groups_at(t, 0, " ", 10, digits);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].end, 2U);
    EXPECT_EQ(groups[0].digits, 2U);
    EXPECT_EQ(groups[1].end, 5U);
    EXPECT_EQ(groups[1].digits, 4U);
    EXPECT_EQ(groups[2].end, 8U);
    EXPECT_EQ(groups[2].digits, 6U);
    EXPECT_EQ(digits, "061234");
}

TEST(DigitGroupsAt, OneKindOfSeparatorAndTheLimit)
{
    std::string digits;
    {
        const decoded_text t("06 12-34", true);
        const auto groups = digit_groups_at(t, 0, " -", 10, digits);
        ASSERT_EQ(groups.size(), 2U);
        EXPECT_EQ(groups.back().end, 5U);
        EXPECT_EQ(digits, "0612");
    }
    {
        // The last group is cut at the largest count.
        const decoded_text t("123 456", true);
        const auto groups = digit_groups_at(t, 0, " ", 5, digits);
        ASSERT_EQ(groups.size(), 2U);
        EXPECT_EQ(groups.back().end, 6U);
        EXPECT_EQ(groups.back().digits, 5U);
        EXPECT_EQ(digits, "12345");
    }
    {
        // A trailing separator is not taken; an empty separator set joins nothing.
        const decoded_text t("12 ", true);
        EXPECT_EQ(digit_groups_at(t, 0, " ", 10, digits).size(), 1U);
        const decoded_text u("12 34", true);
        EXPECT_EQ(digit_groups_at(u, 0, "", 10, digits).size(), 1U);
    }
}

TEST(DigitRunAt, ReadsInOnePiece)
{
    std::size_t end = 99;
    std::uint32_t sep = 99;
    {
        const decoded_text t("123.456.789", true);
        EXPECT_EQ(digit_run_at(t, 0, ".", 21, end, &sep), "123456789");
        EXPECT_EQ(end, 11U);
        EXPECT_EQ(sep, static_cast<std::uint32_t>('.'));
    }
    {
        const decoded_text t("12 .34", true);
        EXPECT_EQ(digit_run_at(t, 0, " .", 21, end, &sep), "12");
        EXPECT_EQ(end, 2U);
        EXPECT_EQ(sep, 0U);
    }
    {
        const decoded_text t("12.34 56", true);
        EXPECT_EQ(digit_run_at(t, 0, ". ", 21, end, &sep), "1234");
        EXPECT_EQ(end, 5U);
    }
    {
        const decoded_text t("1234567", true);
        EXPECT_EQ(digit_run_at(t, 0, "", 4, end), "1234");
        EXPECT_EQ(end, 4U);
    }
    {
        const decoded_text t("ab", true);
        EXPECT_EQ(digit_run_at(t, 0, " ", 4, end), "");
        EXPECT_EQ(end, 0U);
        EXPECT_EQ(digit_run_at(t, 7, " ", 4, end), "");  // beyond the end
        EXPECT_EQ(end, 7U);
    }
}

// The reading in room of its own gives what digit_groups_at and
// digit_run_at give, for the separator sets and limits of the number scans:
// runs of mixed separators, separators at the end or doubled, digits beyond
// the limit, code points beyond ASCII and starts past the end.
TEST(ReadDigitGroups, AgreesWithTheStringReadings)
{
    const std::string_view pieces[] = {"0", "12", "345", "6789", "4111", " ", "-", ".", "/", "  ", "\xC2\xA0",
                                       "a", "\xD9\xA3", "(", "+"};
    const std::string_view separator_sets[] = {" ", " -", " .-", ""};
    const std::size_t limits[] = {1, 9, 10, 14, 18, 23};
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int k = random() % 12; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const decoded_text t(text, true);
        for (std::size_t position = 0; position <= t.size() + 1; ++position)
            for (std::string_view separators : separator_sets)
                for (std::size_t limit : limits) {
                    const digit_reading r = read_digit_groups(t, position, separators, limit);
                    std::string digits;
                    const auto groups = digit_groups_at(t, position, separators, limit, digits);
                    ASSERT_EQ(r.read(), digits) << text << " " << position;
                    ASSERT_EQ(r.group_count, groups.size()) << text << " " << position;
                    for (std::size_t g = 0; g < groups.size(); ++g) {
                        ASSERT_EQ(r.groups[g].end, groups[g].end) << text << " " << position;
                        ASSERT_EQ(r.groups[g].digits, groups[g].digits) << text << " " << position;
                    }
                    std::size_t end = 0;
                    ASSERT_EQ(r.read(), digit_run_at(t, position, separators, limit, end)) << text;
                    ASSERT_EQ(r.end_or(position), end) << text << " " << position;
                }
    }
}

}  // namespace
