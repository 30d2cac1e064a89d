#include "engine/detect/frame/decoded_text_positions.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include <string>
#include <vector>

namespace
{

TEST(DecodedTextPositions, CharAtAndBefore)
{
    const decoded_text t("ab\xC3\xA9", true);
    EXPECT_EQ(char_at(t, 2), 0xE9U);
    EXPECT_EQ(char_at(t, 3), 0U);
    EXPECT_EQ(char_at(t, 100), 0U);
    EXPECT_EQ(char_before(t, 0), 0U);
    EXPECT_EQ(char_before(t, 3), 0xE9U);
    EXPECT_EQ(char_before(t, 4), 0U);
}

TEST(DecodedTextPositions, Boundary)
{
    const decoded_text t("a \xCE\xB1" "9-\xD0\x96", true);  // a, space, alpha, 9, -, Zhe
    EXPECT_FALSE(is_boundary_at(t, 0));
    EXPECT_TRUE(is_boundary_at(t, 1));
    EXPECT_FALSE(is_boundary_at(t, 2));
    EXPECT_FALSE(is_boundary_at(t, 3));
    EXPECT_TRUE(is_boundary_at(t, 4));
    EXPECT_FALSE(is_boundary_at(t, 5));
    EXPECT_TRUE(is_boundary_at(t, 6));
    EXPECT_TRUE(is_boundary_at(t, 60));
}

TEST(DecodedTextPositions, FieldStart)
{
    struct row
    {
        const char* text;
        std::size_t index;
        bool expected;
    } rows[] = {
        {"abc", 0, true},
        {"  abc", 2, true},
        {"x\n   abc", 5, true},
        {"x (abc", 3, true},
        {"x \xE2\x80\xA2 abc", 4, true},  // bullet
        {"x\t: abc", 4, true},
        {"x, abc", 3, false},
        {"x abc", 2, false},
        {"xabc", 1, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(at_field_start(decoded_text(r.text, false), r.index), r.expected) << r.text;
}

TEST(DecodedTextPositions, Ranges)
{
    const std::string text = "n\xC3\xA9" "e 5\xE2\x82\xAC";  // "née 5€"
    const decoded_text t(text, true);
    EXPECT_EQ(utf8_range(t, text, 0, 3), "n\xC3\xA9" "e");
    EXPECT_EQ(utf8_range(t, text, 4, 6), "5\xE2\x82\xAC");
    EXPECT_EQ(utf8_range(t, text, 3, 3), "");
    EXPECT_EQ(utf8_range(t, text, 4, 99), "5\xE2\x82\xAC");
    EXPECT_EQ(ascii_range(t, 0, 6), "n?e 5?");
    EXPECT_EQ(ascii_range(t, 4, 2), "");
}

TEST(DecodedTextPositions, MatchesAsciiAt)
{
    const decoded_text t("Linked\xC4\xB0N", true);  // U+0130 capital dotted I
    EXPECT_TRUE(matches_ascii_at(t, 0, "linked"));
    EXPECT_FALSE(matches_ascii_at(t, 0, "LINKED"));  // the word is given in lower case
    EXPECT_TRUE(matches_ascii_at(t, 6, "in"));
    EXPECT_TRUE(matches_ascii_at(t, 3, ""));
    EXPECT_FALSE(matches_ascii_at(t, 6, "inx"));
    EXPECT_FALSE(matches_ascii_at(t, 7, "nn"));
}

TEST(DecodedTextPositions, SplitWords)
{
    std::vector<word_range> words;
    const decoded_text names("Jean-Pierre d\xE2\x80\x99" "Arc", true);
    EXPECT_TRUE(split_words(names, 0, names.size(), words));
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0].first, 0U);
    EXPECT_EQ(words[0].end, 11U);
    EXPECT_EQ(words[1].first, 12U);
    EXPECT_EQ(words[1].end, 17U);

    struct row
    {
        const char* text;
        std::size_t found;
    } refused[] = {
        {"Anne  Marie", 1},  // two spaces
        {"Anne ", 1},        // trailing space
        {"Anne 2", 1},       // a digit
        {"Anne-", 1},        // a trailing joiner ends the word on a sign
        {"-Anne", 0},        // a joiner at the start
        {"Anne\tMarie", 1},  // a tab
        {"", 0},
    };
    for (const row& r : refused) {
        const decoded_text t(r.text, false);
        EXPECT_FALSE(split_words(t, 0, t.size(), words)) << r.text;
        EXPECT_EQ(words.size(), r.found) << r.text;
    }
}

constexpr std::string_view sin_cues[] = {"sin"};
constexpr std::string_view hetu_cues[] = {"henkilotunnu*"};
constexpr std::string_view passport_cues[] = {"passport"};
constexpr std::string_view odd_cues[] = {"", "*", "a very long cue that cannot fit"};

TEST(HasCueBefore, WordsPrefixesAndWindow)
{
    struct row
    {
        const char* text;
        cue_list cues;
        std::size_t window;
        bool expected;
    } rows[] = {
        {"SIN: 046 454 286", sin_cues, 40, true},
        {"Cousin 046 454 286", sin_cues, 40, false},       // end of a longer word
        {"sinus 046 454 286", sin_cues, 40, false},
        {"Henkilötunnus 131052-308T", hetu_cues, 40, true},  // prefix cue, folded
        {"henkilotunnu 131052-308T", hetu_cues, 40, true},
        {"passport2 12AB34567", passport_cues, 40, false},  // a digit after a whole cue
        {"2passport 12AB34567", passport_cues, 40, true},   // a digit before it is allowed
        {"abcsin xxxx 12345", sin_cues, 9, true},           // window cuts "abc": the tail counts
        {"sin 0123456789012345678901234567890123456789 5", sin_cues, 40, false},  // out of the window
        {"sin 0123456789012345678901234567890123456789 5", sin_cues, 45, true},
        {"x 12", odd_cues, 40, false},
    };
    for (const row& r : rows) {
        const decoded_text t(r.text, true);
        // The index is the first digit of the last group of digits.
        std::size_t index = t.size();
        while (index > 0 && t.code_points[index - 1] != ' ')
            --index;
        EXPECT_EQ(has_cue_before(t, index, r.cues, r.window), r.expected) << r.text;
    }
}

// The fold of code points gives fold_text's answer on their UTF-8 form, for
// ASCII windows (its own path) and others: blanks of every kind at either
// end and in runs, controls, invisible and spelled-out letters.
TEST(FoldCodePoints, SameAsFoldText)
{
    const std::uint32_t alphabet[] = {'a', 'Z', 'q', '0', '-', '\'', ' ', '\t', '\n', '\r', 0x0B, 0x0C, 0x01, 0x7F,
                                      '.', 0xA0, 0x200B, 0xE9, 0xC9, 0x153, 0x2019, 0x3000, 0xDF, 0x1E9E};
    std::mt19937 random(1807);
    std::string folded;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint32_t> cps(random() % 12);
        // Half the rounds stay in ASCII, the fast path.
        const std::size_t kinds = round % 2 == 0 ? 14 : std::size(alphabet);
        for (std::uint32_t& c : cps)
            c = alphabet[random() % kinds];
        std::string utf8;
        for (const std::uint32_t c : cps)
            append_utf8(utf8, c);
        fold_code_points(cps.data(), cps.size(), folded);
        ASSERT_EQ(folded, fold_text(utf8)) << utf8;
    }
}

// Each code point from U+0080 to U+017F folds as its entry tells, alone and
// among letters and blanks, once and twice over: a blank joins the blanks
// next to it, a dropped one leaves its neighbours, the others give their
// bytes, which are all small letters for a fold of letters. None is left
// unread.
TEST(LatinFolds, EachFoldsAsFoldText)
{
    for (std::uint32_t c = 0x80; c < 0x180; ++c) {
        const latin_fold& f = latin_folds[c - 0x80];
        ASSERT_NE(f.how, latin_fold::kind::unread) << c;
        std::string one;
        append_utf8(one, c);
        const bool blank = f.how == latin_fold::kind::blank;
        const std::string bytes(f.bytes, f.length);
        const std::string twice = blank ? " " : bytes + bytes;
        const struct
        {
            std::string text;
            std::string folded;
        } rows[] = {
            {one, bytes},
            {"x" + one + "y", "x" + (blank ? " " : bytes) + "y"},
            {"x" + one + one + "y", "x" + twice + "y"},
            {"x " + one + "y", blank ? "x y" : "x " + bytes + "y"},
            {"x" + one + "\ty", blank ? "x y" : "x" + bytes + " y"},
        };
        for (std::size_t r = 0; r < std::size(rows); ++r)
            EXPECT_EQ(fold_text(rows[r].text), rows[r].folded) << c << " " << r;
        const bool small_letters = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](char b) {
            return b >= 'a' && b <= 'z';
        });
        EXPECT_EQ(f.how == latin_fold::kind::letters, small_letters) << c;
        EXPECT_EQ(f.how == latin_fold::kind::other, !bytes.empty() && !small_letters) << c;
    }
}

}  // namespace
