/*
 * Checks the month name table, split into five language blocks, and the functions that read
 * decoded text against it. Positions count code points, so an accented letter is one step. Fast
 * code is held against slow code: the indexed match must agree with reference_match, which tries
 * the entries one after another, and the letter count filters must admit the start of whatever the
 * match accepts. Table indexes are part of the contract, because layout codes store them, so an
 * entry inserted in the middle would shift the meaning of stored codes.
 */
#include "engine/detect/dates/month_names.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

decoded_text decode(const std::string& text) { return decoded_text(text, true); }

TEST(MonthNames, TableLayout)
{
    const auto& table = month_names();
    // The size is asserted first because the loops below index the table directly; the last valid
    // index is 137.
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
    // The first entry with a given name stores its month. A later one, such as "sept." at 61 after
    // 20, leaves the stored value in place and is compared with it.
    for (const auto& entry : table) {
        EXPECT_EQ(to_lower_utf8(entry.name), entry.name);
        const auto [it, fresh] = month_of.emplace(std::string(entry.name), entry.month);
        EXPECT_EQ(it->second, entry.month) << entry.name;
    }

    // The calls probe the edges of the blocks: 28 closes block 0 and 29 opens block 1. Indexes
    // outside 0 to 137 give -1.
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

// The longest name wins, and among equal spellings the lowest index. "Sept." gives 20 although 61
// holds the same name, and "Mai" gives 4 rather than the German 117.
TEST(MonthNames, Match)
{
    struct row
    {
        const char* text;
        int index;
        // 0 stands for small letters, 1 for a capital in front, 2 for capitals throughout. Other
        // mixtures, such as "MaRS", are no match.
        int case_class;
        // One past the name in code points: "Février" ends at 7, although it takes eight bytes.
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
        // 99 and 7 are marks that no row expects. On a miss end must keep its 99, while case_class
        // must be written to 0.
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

// The plain form of the match: every table entry tried at the position.
int reference_match(const decoded_text& text, std::size_t position, std::size_t& end, int& case_class)
{
    // Written before the search, so a miss leaves 0 here and does not touch end.
    case_class = 0;
    const std::size_t n = text.size();
    int best = -1;
    std::size_t best_length = 0;
    int best_case = 0;
    for (int e = 0; e < month_name_count; ++e) {
        const decoded_text name_text(month_names()[static_cast<std::size_t>(e)].name, false);
        const std::vector<std::uint32_t>& name = name_text.code_points;
        // Only a strictly longer name can replace the best one, so of two equal spellings the
        // first stays: "oct." is answered with 21, not 62. The second condition keeps the text
        // index in the loop below within range.
        if (name.size() <= best_length || position + name.size() > n)
            continue;
        std::size_t capitals = 0;
        std::size_t smalls = 0;
        bool first_capital = false;
        std::size_t k = 0;
        for (; k < name.size(); ++k) {
            const std::uint32_t c = text.code_points[position + k];
            // Only the text is lowered, which relies on the table holding small letters; a capital
            // in the table could not be matched.
            const std::uint32_t lowered = lower_code_point(c);
            if (lowered != name[k])
                break;
            if (lowered != c) {
                ++capitals;
                if (k == 0)
                    first_capital = true;
            } else if (upper_code_point(c) != c || c == 0xDF || c == 0x138 || c == 0x149 || c == 0x17F ||
                       c == 0x3C2) {
                // A character without a capital form, such as the dot of "oct.", is counted on
                // neither side, so "OCT." has no small letters and still ends up in class 2.
                ++smalls;
            }
        }
        // The loop stopped at a differing letter, so this name does not stand here.
        if (k < name.size())
            continue;
        const std::size_t after = position + name.size();
        // A name without a dot must not run on into another letter: "marsupial" is refused, while
        // "mars2020" passes because a digit is no letter. A dot closes the name by itself, as in
        // "janv.x".
        if (name.back() != '.' && after < n && is_letter(text.code_points[after]))
            continue;
        // "Mars" has one capital, in front, and three small letters, which gives 1. "mARS" has
        // three capitals and one small letter, falls through to the last branch and drops this
        // entry, leaving an earlier best in place.
        int cls;
        if (capitals == 0)
            cls = 0;
        else if (smalls == 0)
            cls = 2;
        else if (capitals == 1 && first_capital)
            cls = 1;
        else
            continue;
        best = e;
        best_length = name.size();
        best_case = cls;
    }
    if (best >= 0) {
        end = position + best_length;
        case_class = best_case;
    }
    return best;
}

// Texts made of month names in random case, cut or extended, beside accented
// letters, the Kelvin sign and dotted capital I (which lower to ASCII), dots
// and blanks: the indexed match agrees with the plain one at every position.
TEST(MonthNames, MatchAgreesWithPlainSearch)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(2024);
    const std::vector<std::string> pieces = {
        " ", ".", "e", "r", "\xC3\xA9", "\xC3\x89", "\xC3\xA4", "\xC3\x84", "\xE2\x84\xAA", "\xC4\xB0",
        "\xC3\x9F", "2020", "-", "\xE2\x80\x99", "x",
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int p = 0; p < count; ++p) {
            if (random() % 2 == 0) {
                const std::string name(month_names()[random() % month_names().size()].name);
                // Mode 0 keeps the small letters, 1 raises them all, 2 raises the first, and 3
                // replaces the word with a random mixture below.
                const int mode = static_cast<int>(random() % 4);
                std::string word = mode == 0 ? name : mode == 1 ? to_upper_utf8(name) : capitalize_utf8(name);
                if (mode == 3) {
                    const std::string raised = to_upper_utf8(name);
                    // The mixing works byte by byte, so both spellings need the same byte length.
                    // Where raising changes the length, the fully raised word is used instead.
                    word = raised.size() == name.size() ? name : raised;
                    // Only ASCII bytes are exchanged, because replacing a single byte of a longer
                    // UTF-8 sequence could turn it into another character or break it.
                    for (std::size_t b = 0; b < word.size() && b < raised.size(); ++b)
                        if (random() % 3 == 0 && static_cast<unsigned char>(word[b]) < 0x80)
                            word[b] = raised[b];
                }
                // About one word in four loses its last one or two bytes. The size check leaves at
                // least one byte.
                if (random() % 4 == 0 && word.size() > 2)
                    word.resize(word.size() - 1 - random() % 2);
                text += word;
            } else {
                text += pieces[random() % pieces.size()];
            }
        }
        const decoded_text t = decode(text);
        // The index runs up to t.size() itself, so a call with no text left is tried too.
        for (std::size_t i = 0; i <= t.size(); ++i) {
            // Both sides start from the same marks, so after a miss the comparison also proves
            // that the indexed match left end alone.
            std::size_t end = 99, expected_end = 99;
            int case_class = 7, expected_case = 7;
            const int index = match_month_name(t, i, end, case_class);
            ASSERT_EQ(index, reference_match(t, i, expected_end, expected_case)) << text << " at " << i;
            ASSERT_EQ(case_class, expected_case) << text << " at " << i;
            ASSERT_EQ(end, expected_end) << text << " at " << i;
        }
    }
}

// The first-letter test of the date finder: false only where no name starts.
TEST(MonthNames, MayStart)
{
    // The code point is lowered before the comparison, so "M" and "m" must both be admitted.
    for (std::uint32_t c = 0; c < 0x80; ++c) {
        bool starts = false;
        for (const month_name_entry& entry : month_names())
            starts = starts || static_cast<unsigned char>(entry.name[0]) == lower_code_point(c);
        EXPECT_EQ(may_start_month_name(c), starts && is_letter(c)) << c;
    }
    EXPECT_TRUE(may_start_month_name(0xC9));
}

// The two-letter test of the date finder against the table: true exactly
// where a name starts with the first letter and goes on with the second
// (any code point beyond ASCII standing for all of them).
TEST(MonthNames, MayStartWith)
{
    // The first letter is compared as it stands with names in small letters, so 'M' followed by
    // 'a' must give false. Callers have to lower their letters before asking.
    for (std::uint32_t first = 0; first < 0x100; ++first)
        for (std::uint32_t second = 0; second < 0x180; ++second) {
            bool starts = false;
            for (const month_name_entry& entry : month_names()) {
                const decoded_text name(entry.name, false);
                starts = starts || (name.code_points[0] == first &&
                                    (name.code_points[1] == second || (name.code_points[1] >= 0x80 && second >= 0x80)));
            }
            ASSERT_EQ(may_start_month_name_with(first, second), starts) << first << ' ' << second;
        }
    // This code point lies far outside the loop's range and occurs in no name. It is admitted
    // because "märz" goes on with a letter beyond ASCII, which leaves the decision to the full
    // match.
    EXPECT_TRUE(may_start_month_name_with('m', 0x4E2D));
    EXPECT_FALSE(may_start_month_name_with('x', 'a'));
}

TEST(MonthNames, InLanguage)
{
    // The index moves to the same spelling in the block of the language asked for: "mai" goes from
    // 4 to 117 in German. Where that block lacks the spelling, as Italian does here, the index
    // comes back unchanged.
    EXPECT_EQ(month_name_in_language(4, date_language_german), 117);
    EXPECT_EQ(month_name_in_language(4, date_language_italian), 4);
    EXPECT_EQ(month_name_in_language(21, date_language_english), 62);  // "oct."
    EXPECT_EQ(month_name_in_language(22, date_language_english), 63);  // "nov."
    EXPECT_EQ(month_name_in_language(20, date_language_english), 61);  // "sept."
    EXPECT_EQ(month_name_in_language(21, date_language_spanish), 110);
    EXPECT_EQ(month_name_in_language(67, date_language_spanish), 91);  // "marzo"
    EXPECT_EQ(month_name_in_language(31, date_language_spanish), 31);  // "march": none
    // An index of -1, the answer of a failed match, passes through as -1.
    EXPECT_EQ(month_name_in_language(-1, date_language_german), -1);
    EXPECT_EQ(month_name_in_language(33, date_language_english), 33);
}

TEST(MonthNames, ReadDigits)
{
    // n is the most digits to read. The answer is false when there is no digit, and also when one
    // more follows: "123" with n 2 yields 12 and stops at position 2, but is not ok.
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
        // No row expects -1, so the checks show that value and count are written on failure as
        // well.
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
    // A comma, dot, hyphen or slash carries the number on when a digit follows it: ",5" is no
    // boundary, ", " is one. A colon is stricter and refuses ":ab" too. The end of the text counts
    // as a boundary.
    const std::pair<const char*, bool> rows[] = {
        {",5", false}, {"-3", false}, {".2", false}, {"/1", false}, {":30", false}, {":ab", false},
        {", ", true}, {": ", true}, {"", true}, {"a", false}, {"7", false}, {".", true}, {"-x", true},
        {" 5", true},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(is_number_boundary(decode(text), 0), expected) << text;
}

// A dash may have one blank on each side, while a joining word needs exactly one on both. The
// second year must have four digits and must not run into a unit, a percent sign, another digit or
// a decimal part.
TEST(MonthNames, PeriodBound)
{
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
        // 4 is the index right behind the first year, which is therefore not read by the call. On
        // success start is the first digit of the second year: 5 in "2019-2021" and 8 in "2019 to
        // 2021".
        const bool ok = parse_period_bound(t, 4, start, end, year);
        EXPECT_EQ(ok, r.ok) << r.text;
        // After a refusal only the answer is checked; the other outputs are left open.
        if (ok && r.ok) {
            EXPECT_EQ(year, r.year) << r.text;
            EXPECT_EQ(start, r.start) << r.text;
            EXPECT_EQ(end, r.start + 4) << r.text;
        }
    }
}

// The prefilters of the date scanner never turn away a run of letters at
// which a name matches: every name of the table in its three casings, alone,
// before a dot, a digit and a further letter.
TEST(MonthNames, LetterCountsAdmitEveryMatch)
{
    const month_letter_counts& counts = month_name_letter_counts();
    int matched = 0;
    for (const auto& entry : month_names()) {
        const std::string small(entry.name);
        std::string capitalised = to_upper_utf8(small.substr(0, 1)) + small.substr(1);
        for (const std::string& name : {small, capitalised, to_upper_utf8(small)})
            for (const char* after : {"", ".", "1", "x", " 2024"}) {
                const decoded_text text = decode(name + after);
                std::size_t end = 0;
                int case_class = 0;
                // Some combinations match nothing, such as a name without a dot running into "x",
                // and so they say nothing about the filters.
                if (match_month_name(text, 0, end, case_class) < 0)
                    continue;
                ++matched;
                // The run holds letters only, so "sept." has a run of 4 although the matched name
                // is five long.
                std::size_t run = 0;
                while (run < text.size() && is_letter(text.code_points[run]))
                    ++run;
                EXPECT_TRUE(may_hold_month_name(counts, lower_code_point(text.code_points[0]),
                                                lower_code_point(text.code_points[1]), run))
                    << name << after;
                EXPECT_TRUE(may_go_on_month_name(counts, lower_code_point(text.code_points[0]),
                                                 lower_code_point(text.code_points[1]),
                                                 lower_code_point(text.code_points[2])))
                    << name << after;
            }
    }
    // Keeps the test from passing empty: if matching failed, the loop would skip its checks in
    // silence. Of the 138 * 3 * 5 = 2070 texts tried, more than 414 have to match.
    EXPECT_GT(matched, 138 * 3);
}

}  // namespace
