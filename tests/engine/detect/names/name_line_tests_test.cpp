/*
 * Pins three helpers that judge raw text around names: one skips common words at the head of a
 * range, one decides whether a string has the shape of a proper name, and one looks for line
 * breaks in a range. The tests are independent tables of input and expected answer.
 */
#include "engine/detect/names/name_line_tests.h"

#include <gtest/gtest.h>

namespace
{
    TEST(name_line_tests, leading_common_words_are_skipped)
    {
        const std::pair<const char*, const char*> cases[] = {
            {"Le directeur Paul Martin", "Paul Martin"},
            {"Le Paul", "Paul"},
            {"Banque", "Banque"},
            {"le", "le"},
            {"Paul Martin", "Paul Martin"},
            {"la  banque  Durand", "Durand"},
            {"the company Smith", "Smith"},
        };
        for (const auto& [value, kept] : cases) {
            const std::string text = std::string("x ") + value;
            // The range starts at 2, behind the "x " prefix, so a result that forgot the offset
            // would show. A common word that fills the whole value, such as "Banque", is kept.
            const std::uint64_t at = dlib::skip_leading_common_words(text, 2, text.size());
            EXPECT_EQ(text.substr(at), kept) << value;
        }
        // A range ending in spaces after common words stops at the range end.
        const std::string text = "le la ";
        EXPECT_EQ(dlib::skip_leading_common_words(text, 0, text.size()), text.size());
        EXPECT_EQ(dlib::skip_leading_common_words(text, 4, 2), 4u);
    }

    TEST(name_line_tests, proper_name_shapes)
    {
        const std::pair<std::string, bool> cases[] = {
            {"Marie-Claire Vodizu", true}, {"O'Neil", true},    {"Marie  Curie", false},
            {"Paris 8", false},            {"A B C D E", false}, {"A B C D", true},
            {"Maison", false},             {"maison", false},    {std::string(41, 'A'), false},
            {"Vodizu", true},              {"Jean-", false},     {"", false},
            {"D'Amico Rossi", true},       {"García López", true}, {"Müller", true},
        };
        for (const auto& [value, expected] : cases)
            EXPECT_EQ(dlib::looks_like_proper_name(value), expected) << value;
    }

    TEST(name_line_tests, line_breaks)
    {
        // Code points 2, 6 and 10 are the tab, the newline and U+2028, and all three count as
        // breaks. The end is exclusive: 3 to 6 passes with the newline at 6.
        const decoded_text text("ab\tc d\ne f\u2028g", true);
        EXPECT_FALSE(dlib::has_no_line_break(text, 0, 4));
        EXPECT_TRUE(dlib::has_no_line_break(text, 3, 6));
        EXPECT_FALSE(dlib::has_no_line_break(text, 3, 8));
        EXPECT_FALSE(dlib::has_no_line_break(text, 9, 12));
        EXPECT_TRUE(dlib::has_no_line_break(text, 5, 5));
        EXPECT_TRUE(dlib::has_no_line_break(text, 6, 2));
    }
}
