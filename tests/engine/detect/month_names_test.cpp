/*
 * Checks the month name table and the small readers built around it, from matching a name in text
 * to parsing the closing year of a period. The table test pins the indexes, and the later tests
 * state their results as those same indexes, so a shifted entry shows up in several places at
 * once. Texts are written as UTF-8 and decoded first, and the positions handed back count code
 * points: "m\xC3\xA4rz" takes five bytes but ends at 4.
 */
#include "engine/detect/month_names.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

decoded_text decode(const std::string& text) { return decoded_text(text, true); }

TEST(MonthNames, TableLayout)
{
    const auto& table = month_names();
    // Stops the test on a wrong size, because the lookups below index up to 137 without a bounds
    // check.
    ASSERT_EQ(table.size(), 138u);
    // Fixed indexes that DATE layout codes store.
    const std::pair<int, const char*> fixed[] = {
        {0, "janvier"}, {11, "d\xC3\xA9" "cembre"}, {20, "sept."}, {21, "oct."}, {28, "juil"},
        {29, "january"}, {49, "sept"}, {53, "jan."}, {60, "sep."}, {61, "sept."}, {62, "oct."},
        {63, "nov."}, {64, "dec."}, {65, "gennaio"}, {88, "dic."}, {89, "enero"}, {112, "dic."},
        {113, "januar"}, {115, "m\xC3\xA4rz"}, {126, "maerz"}, {137, "dez."},
    };
    for (const auto& [index, name] : fixed)
        EXPECT_EQ(table[static_cast<std::size_t>(index)].name, name) << index;

    // Each block starts with its twelve full names in month order.
    for (int language = 0; language < 5; ++language)
        for (int m = 0; m < 12; ++m)
            EXPECT_EQ(table[static_cast<std::size_t>(month_block_begin[language] + m)].month, m + 1);

    // Names are small letters, and a name always carries the same month.
    std::map<std::string, int> month_of;
    for (const auto& entry : table) {
        EXPECT_EQ(to_lower_utf8(entry.name), entry.name);
        // emplace keeps the earlier entry when a name comes again, so the iterator then holds the
        // month seen first. "dic." stands at 88 and at 112, and both entries must carry the same
        // month. A new name is compared with itself and passes.
        const auto [it, fresh] = month_of.emplace(std::string(entry.name), entry.month);
        EXPECT_EQ(it->second, entry.month) << entry.name;
    }

    // The language blocks follow one another without gaps, so 28 and 29, or 64 and 65, fall on
    // either side of a border. An index outside the table on either side gives -1.
    EXPECT_EQ(month_name_language(0), 0);
    EXPECT_EQ(month_name_language(28), 0);
    EXPECT_EQ(month_name_language(29), 1);
    EXPECT_EQ(month_name_language(64), 1);
    EXPECT_EQ(month_name_language(65), 2);
    EXPECT_EQ(month_name_language(89), 3);
    EXPECT_EQ(month_name_language(113), 4);
    EXPECT_EQ(month_name_language(137), 4);
    EXPECT_EQ(month_name_language(138), -1);
    EXPECT_EQ(month_name_language(-1), -1);
}

TEST(MonthNames, Match)
{
    // A spelling shared by several languages gives its lowest index: "Mai" is 4, although German
    // has it at 117. case_class is 0 for small letters, 1 for a leading capital and 2 for capitals
    // throughout; other mixtures such as "MaRS" do not match. A digit may follow a name directly,
    // a letter may not, hence "mars2020" but not "marsupial".
    struct row
    {
        const char* text;
        int index;
        int case_class;
        std::size_t end;
    } rows[] = {
        {"Mars", 2, 1, 4},
        {"MARS", 2, 2, 4},
        {"mars2020", 2, 0, 4},
        {"marsupial", -1, 0, 0},
        {"mARS", -1, 0, 0},
        {"MaRS", -1, 0, 0},
        {"Sept.", 20, 1, 5},
        {"Sept", 49, 1, 4},
        {"Mai", 4, 1, 3},
        {"marz", 125, 0, 4},
        {"m\xC3\xA4rz", 115, 0, 4},
        {"Maerz", 126, 1, 5},
        {"M\xC3\x84RZ", 115, 2, 4},
        {"F\xC3\xA9vrier 2020", 1, 1, 7},
        {"fevrier", 12, 0, 7},
        {"Oct. 5", 21, 1, 4},
        {"Juli", 119, 1, 4},
        {"juil.", 19, 0, 5},
        {"juillet", 6, 0, 7},
        {"janv.x", 15, 0, 5},  // a name ending with "." may be followed by anything
        {"mayo", 93, 0, 4},
        {"May", 33, 1, 3},
        {"", -1, 0, 0},
    };
    for (const row& r : rows) {
        const decoded_text t = decode(r.text);
        // 99 and 7 are values no row expects from a match. A failed match has to leave end at 99
        // but still set case_class to 0.
        std::size_t end = 99;
        int case_class = 7;
        const int index = match_month_name(t, 0, end, case_class);
        EXPECT_EQ(index, r.index) << r.text;
        EXPECT_EQ(case_class, r.case_class) << r.text;
        if (r.index >= 0)
            EXPECT_EQ(end, r.end) << r.text;
        else
            EXPECT_EQ(end, 99u) << r.text;
    }
}

TEST(MonthNames, InLanguage)
{
    // The search goes by spelling, not by month. Index 4 is "mai", which German holds as its fifth
    // name, 113 + 4 = 117. Italian has no such spelling, so the index comes back unchanged.
    EXPECT_EQ(month_name_in_language(4, date_language_german), 117);
    EXPECT_EQ(month_name_in_language(4, date_language_italian), 4);
    EXPECT_EQ(month_name_in_language(21, date_language_english), 62);  // "oct."
    EXPECT_EQ(month_name_in_language(22, date_language_english), 63);  // "nov."
    EXPECT_EQ(month_name_in_language(20, date_language_english), 61);  // "sept."
    EXPECT_EQ(month_name_in_language(21, date_language_spanish), 110);
    EXPECT_EQ(month_name_in_language(67, date_language_spanish), 91);  // "marzo"
    EXPECT_EQ(month_name_in_language(31, date_language_spanish), 31);  // "march": none
    EXPECT_EQ(month_name_in_language(-1, date_language_german), -1);
    EXPECT_EQ(month_name_in_language(33, date_language_english), 33);
}

TEST(MonthNames, ReadDigits)
{
    // At most n digits are read, and the result is false when another digit follows them. "123"
    // with n = 2 gives 12 and moves to position 2, yet fails. The outputs are thus written on
    // failure too.
    struct row
    {
        const char* text;
        int n;
        bool ok;
        std::int32_t value;
        int count;
        std::size_t position;
    } rows[] = {
        {"123", 2, false, 12, 2, 2},
        {"12a", 2, true, 12, 2, 2},
        {"7", 4, true, 7, 1, 1},
        {"x", 4, false, 0, 0, 0},
        {"2020", 4, true, 2020, 4, 4},
        {"", 4, false, 0, 0, 0},
    };
    for (const row& r : rows) {
        const decoded_text t = decode(r.text);
        std::size_t position = 0;
        // Starting at -1 proves that a read without digits stores 0 in both value and count.
        std::int32_t value = -1;
        int count = -1;
        EXPECT_EQ(read_digits(t, position, r.n, value, count), r.ok) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
        EXPECT_EQ(count, r.count) << r.text;
        EXPECT_EQ(position, r.position) << r.text;
    }
}

TEST(MonthNames, NumberBoundary)
{
    // A separator with a digit behind it still belongs to the number, so ",5" is no boundary while
    // ", " is one. The colon also refuses a letter behind it, where the hyphen accepts one.
    const std::pair<const char*, bool> rows[] = {
        {",5", false}, {"-3", false}, {".2", false}, {"/1", false}, {":30", false}, {":ab", false},
        {", ", true}, {": ", true}, {"", true}, {"a", false}, {"7", false}, {".", true}, {"-x", true},
        {" 5", true},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(is_number_boundary(decode(text), 0), expected) << text;
}

TEST(MonthNames, PeriodBound)
{
    // A dash may stand tight or with one space on each side, and a joining word needs exactly one
    // space on each side. What follows the second year counts as well: a unit, a percent sign, a
    // decimal part or a fifth digit turns the period down.
    struct row
    {
        const char* text;
        bool ok;
        std::int32_t year;
        std::size_t start;
    } rows[] = {
        {"2019-2021", true, 2021, 5},
        {"2019 - 2021", true, 2021, 7},
        {"2019\xE2\x80\x93" "2021", true, 2021, 5},
        {"2019 \xE2\x80\x94 2021", true, 2021, 7},
        {"2019 to 2021", true, 2021, 8},
        {"2019 bis 2021", true, 2021, 9},
        {"2019 \xC3\xA0 2021", true, 2021, 7},
        {"2019 AND 2021", true, 2021, 9},
        {"2019 fino al 2021", false, 0, 0},
        {"2019-21", false, 0, 0},
        {"2019-2021 km", false, 0, 0},
        {"2019-2021%", false, 0, 0},
        {"2019-20211", false, 0, 0},
        {"2019-2021.5", false, 0, 0},
        {"2019-1850", false, 0, 0},
        {"2019 2021", false, 0, 0},
        {"2019to 2021", false, 0, 0},
        {"2019 to  2021", false, 0, 0},
        {"2019  - 2021", false, 0, 0},
        {"2019", false, 0, 0},
    };
    for (const row& r : rows) {
        const decoded_text t = decode(r.text);
        std::size_t start = 0;
        std::size_t end = 0;
        std::int32_t year = 0;
        // Reading begins at 4, just past the first year. In "2019 bis 2021" a space, three letters
        // and a space lead to start 9 and end 13.
        const bool ok = parse_period_bound(t, 4, start, end, year);
        EXPECT_EQ(ok, r.ok) << r.text;
        if (ok && r.ok) {
            EXPECT_EQ(year, r.year) << r.text;
            EXPECT_EQ(start, r.start) << r.text;
            EXPECT_EQ(end, r.start + 4) << r.text;
        }
    }
}

}  // namespace
