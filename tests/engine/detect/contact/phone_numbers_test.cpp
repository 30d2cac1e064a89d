#include "engine/detect/contact/phone_numbers.h"

#include "engine/detect/contact/french_numbers.h"
#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

namespace
{

#include "tests/engine/detect/contact/contact_table.inc"

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

list phones(std::string_view text, const dlib::contact_scope& scope = contact_test::all_kinds())
{
    return values_of(run(dlib::find_phone_candidates, text, scope), KIND_PHONE);
}

// Both telephone recognizers, as the rule pass runs them.
list any_phones(std::string_view text)
{
    list out = values_of(run(dlib::find_french_number_candidates, text), KIND_PHONE);
    for (std::string& value : phones(text))
        if (std::find(out.begin(), out.end(), value) == out.end())
            out.push_back(value);
    return out;
}

// Numbers confirmed valid in their countries by python3-phonenumbers, with
// and without the words before them, inside a sentence, at line starts and
// ends and next to punctuation.
TEST(telephone_recognizers, reference_numbers_in_context)
{
    for (const auto& row : phone_rows) {
        const std::string text = row.text;
        const list expected{row.span};
        EXPECT_EQ(any_phones(text), expected) << row.region << ": " << text;
        EXPECT_EQ(any_phones("Joignable au " + text + ", merci."), expected) << text;
        EXPECT_EQ(any_phones("Contact:\n" + text + "\nFin"), expected) << text;
        EXPECT_EQ(any_phones("(" + text + ")"), expected) << text;
    }
}

TEST(phone_group_count, choice_of_groups)
{
    using groups = std::vector<digit_group_end>;
    auto count = [](const groups& g, bool strict) { return dlib::phone_group_count(g, strict); };
    // Six groups, five pairs first: the pairs.
    EXPECT_EQ(count({{2, 2}, {5, 4}, {8, 6}, {11, 8}, {14, 10}, {20, 15}}, false), 4u);
    EXPECT_EQ(count({{2, 2}, {5, 4}, {8, 6}, {11, 8}, {14, 10}, {20, 15}}, true), 5u);
    // A trailing group of five after short groups is passed over.
    EXPECT_EQ(count({{1, 1}, {4, 3}, {7, 5}, {10, 7}, {13, 9}, {19, 14}}, false), 4u);
    EXPECT_EQ(count({{1, 1}, {4, 3}, {7, 5}, {10, 7}, {13, 9}, {19, 14}}, true), 5u);
    // The longest run of 8 to 15 digits.
    EXPECT_EQ(count({{3, 3}, {7, 6}, {12, 10}, {14, 11}}, false), 3u);
    EXPECT_EQ(count({{3, 3}, {7, 6}, {20, 17}}, false), std::nullopt);
    EXPECT_EQ(count({{4, 4}, {8, 7}}, false), std::nullopt);
    EXPECT_EQ(count({}, false), std::nullopt);
}

TEST(find_phone_candidates, shapes_and_cue_path)
{
    const struct
    {
        const char* text;
        list expected;
        int bonus;
    } rows[] = {
        {"(212) 555-1234", {"(212) 555-1234"}, 1},
        // The calling code "+1" belongs to the number.
        {"+1 (646) 813-9463", {"+1 (646) 813-9463"}, 1},
        {"Tel +1(646) 813-9463", {"+1(646) 813-9463"}, 1},
        {"x+1 (646) 813-9463", {}, 0},
        {"2+1 (646) 813-9463", {}, 0},
        {"(212)555-1234", {"(212)555-1234"}, 1},
        {"(212) 555 1234", {"(212) 555 1234"}, 1},
        {"(212) 555-1234-5", {}, 0},
        {"Phone: (212) 555-1234-5", {"(212) 555-1234-5"}, 0},
        {"(0)1 23 45 67 89", {}, 0},
        {"(01) 23 45 67 89", {}, 0},
        {"(0123) 45 67 89", {"(0123) 45 67 89"}, 1},
        {"(012345) 67 89 01", {}, 0},
        {"Tel. : 06 12 34 56 78 75001", {"06 12 34 56 78"}, 0},
        {"Tél 01 23 456 7890", {"01 23 456 7890"}, 0},
        {"01 23 456 7890", {}, 0},
        {"Phone 1 23 45 67 89 75008", {"1 23 45 67 89"}, 0},
        {"Tel 12.05.2020", {}, 0},
        {"Tel 2020-05-12", {}, 0},
        {"Tel 12/05/2020", {}, 0},
        {"Tel 0612345678/2", {}, 0},
        {"Tel 0612345678.", {"0612345678"}, 0},
        {"Handy 0171 2345678", {"0171 2345678"}, 0},
        {"llamar al 91 123 45 67", {"91 123 45 67"}, 0},
        {"chiamare il 02 1234 5678", {"02 1234 5678"}, 0},
        {"fax (0)30 1234567", {"(0)30 1234567"}, 0},
        {"mobile x0612345678", {}, 0},
        {"Tel 1234567", {}, 0},
        {"Tel 123456789012345678901234", {}, 0},
        {"Tel 1234 5678 9012 3456 7890 1234", {"1234 5678 9012", "3456 7890 1234"}, 0},
        {"Ich bin unter 030 1234567 erreichbar", {"030 1234567"}, 0},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_phone_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PHONE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, 0.85) << row.text;
            EXPECT_EQ(found[0].bonus, row.bonus) << row.text;
        }
    }
    EXPECT_TRUE(phones("(212) 555-1234", contact_test::without(KIND_PHONE)).empty());
}

// The cue before each group start of a long number: a window that has
// moved into a word holds a cue from its first code point on ("telephone"
// once the "x" is left behind), plain or with Latin-1 letters that fold to
// it, and accented words before a number find their cue or none.
TEST(find_phone_candidates, cue_windows_along_a_number)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"xtelephone 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", {"8 9 0 1 2 3 4 5 6 7 8 9"}},
        {"xtéléphone 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", {"8 9 0 1 2 3 4 5 6 7 8 9"}},
        {"xxtelephone 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", {"8 9 0 1 2 3 4 5 6 7 8 9"}},
        {"x telephone 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5"}},
        {"xtelefono 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", {}},
        {"Numéro de téléphone : 06 12 34 56 78", {"06 12 34 56 78"}},
        {"Teléfono móvil 612 345 6789", {"612 345 6789"}},
        {"Überweisung 612 345 6789", {}},
        {"×tel 612 345 6789", {}},
        {"ætel 612 345 6789", {}},
        {"TÉL. 612 345 6789", {"612 345 6789"}},
        {"Tél 06 12 34 56 78 90 12", {"06 12 34 56 78"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(phones(row.text), row.expected) << row.text;
}

TEST(find_phone_candidates, month_first_date_order)
{
    dlib::contact_scope month_first = contact_test::all_kinds();
    month_first.date_order = 1;
    // 05.13.2020 is a date in both orders (13 is no month); 13.05.2020 too.
    EXPECT_TRUE(phones("Tel 05.13.2020", month_first).empty());
    EXPECT_TRUE(phones("Tel 13.05.2020").empty());
    // Not a valid day: read as a number.
    EXPECT_EQ(phones("Tel 31.02.2020"), list{"31.02.2020"});
    // A year-first date; a date followed by more digits is a number.
    EXPECT_TRUE(phones("Tel 2020.05.12").empty());
    EXPECT_EQ(phones("Tel 12-05-20 12"), list{"12-05-20 12"});
}

}  // namespace
