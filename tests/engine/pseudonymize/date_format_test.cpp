/*
 * Checks the conversion between calendar dates and day numbers, the writing of a date in a given
 * layout, and the packing of a layout into an integer code. Day numbers are compared with a table
 * that Python prints, with fixed values, and with their own neighbours far beyond Python's range.
 * Layout writing is compared with literal texts, then with a second implementation in namespace
 * former on random input. That implementation serves as the reference, so a wanted change in the
 * written text has to be made in both places.
 */
#include "engine/pseudonymize/date_format.h"

#include "engine/detect/dates/month_names.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/crockford.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace
{

using dlib::civil_date;
using dlib::date_layout;

// Day 0 of days_from_civil is date(1970, 1, 1).toordinal() = 719163.
constexpr std::int64_t epoch_ordinal = 719163;

// Rows "year month day ordinal" from Python's datetime: every 29th day of
// years 1 to 9999, plus every day around the turns of the centuries that
// matter for leap years.
const char* python_table_script =
    "import datetime\n"
    "o=datetime.date(1,1,1).toordinal(); last=datetime.date(9999,12,31).toordinal()\n"
    "ords=set(range(o,last+1,29))|{last}\n"
    "for y in (1600,1700,1800,1900,1970,2000,2100,2400):\n"
    "  a=datetime.date(y-1,1,1).toordinal(); ords|=set(range(a,a+3*366))\n"
    "for n in sorted(ords):\n"
    "  d=datetime.date.fromordinal(n); print(d.year,d.month,d.day,n)\n";

// Writes the script into the build directory, runs it and returns what it printed. The result is
// empty when the file cannot be opened, the pipe cannot be made or python3 is missing, since the
// shell's error message goes to /dev/null. The exit status is not looked at, so callers judge the
// output alone.
std::string run_python(const std::string& script)
{
    const std::string path = std::string(MVT_BINARY_DIR) + "/date_format_table.py";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    } else {
        return {};
    }
    const std::string command = "python3 '" + path + "' 2>/dev/null";
    // pclose is the deleter, so the pipe is closed on each return path; unique_ptr does not call
    // it for a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    char buffer[65536];
    std::size_t n;
    // A read may end in the middle of a row. That does no harm, because the pieces are joined
    // before anything is parsed.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

TEST(DateFormat, DayNumbersAgainstPython)
{
    const std::string table = run_python(python_table_script);
    // No output counts as a machine without Python, and the test is skipped instead of failed.
    if (table.empty())
        GTEST_SKIP() << "python3 is not available";
    std::istringstream in(table);
    std::int32_t y, m, d;
    std::int64_t ordinal;
    std::size_t rows = 0;
    while (in >> y >> m >> d >> ordinal) {
        // Python counts 0001-01-01 as day 1, so that date becomes 1 - 719163 = -719162, and
        // 9999-12-31 becomes 3652059 - 719163 = 2932896. Both fit easily in 32 bits.
        const std::int32_t days = static_cast<std::int32_t>(ordinal - epoch_ordinal);
        ASSERT_EQ(dlib::days_from_civil(y, m, d), days) << y << "-" << m << "-" << d;
        const civil_date back = dlib::civil_from_days(days);
        ASSERT_EQ(back.year, y) << days;
        ASSERT_EQ(back.month, m) << days;
        ASSERT_EQ(back.day, d) << days;
        ++rows;
    }
    // The loop ends quietly at the first row it cannot read, so the count is what shows a table
    // cut short. The 29-day steps alone give 125934 rows.
    EXPECT_GT(rows, 120000u);
}

// The rows for years 0 and -1 fix the counting before year 1: year 0 exists and is a leap year.
// From 0001-01-01 at -719162, going back 366 days gives 0000-01-01 at -719528, and the day before
// it is -1-12-31 at -719529.
TEST(DateFormat, DayNumbersKnownValues)
{
    // Checked with Python: date(y, m, d).toordinal() - 719163.
    struct row
    {
        std::int32_t y, m, d, days;
    } rows[] = {
        {1970, 1, 1, 0},        {1969, 12, 31, -1},     {2000, 3, 1, 11017},   {2000, 2, 29, 11016},
        {1, 1, 1, -719162},     {9999, 12, 31, 2932896}, {1900, 3, 1, -25508}, {2024, 3, 1, 19783},
        {0, 3, 1, -719468},     {-1, 12, 31, -719529},   {1600, 2, 29, -135081},
    };
    for (const row& r : rows) {
        EXPECT_EQ(dlib::days_from_civil(r.y, r.m, r.d), r.days) << r.y << "-" << r.m << "-" << r.d;
        const civil_date back = dlib::civil_from_days(r.days);
        EXPECT_EQ(back.year, r.y);
        EXPECT_EQ(back.month, r.m);
        EXPECT_EQ(back.day, r.d);
    }
}

TEST(DateFormat, DayNumbersRoundTripFarOut)
{
    // Beyond Python's years: consecutive day numbers give consecutive valid
    // dates, and each converts back to its number.
    for (std::int64_t start : {-2000000000LL, -800000LL, 2900000LL, 2000000000LL}) {
        civil_date previous = dlib::civil_from_days(static_cast<std::int32_t>(start));
        // Each window covers more than three years, so it crosses several year ends. The largest
        // value, 2000001199, is still inside the 32-bit range, which keeps the casts exact.
        for (std::int64_t n = start + 1; n < start + 1200; ++n) {
            const civil_date c = dlib::civil_from_days(static_cast<std::int32_t>(n));
            // The successor test below would accept 30 February after 29 February, as the day just
            // goes up by one; this check is what rejects it.
            ASSERT_TRUE(is_valid_calendar_date(c.year, c.month, c.day)) << n;
            ASSERT_EQ(dlib::days_from_civil(c), n);
            const bool next_day = c.year == previous.year && c.month == previous.month && c.day == previous.day + 1;
            const bool next_month = c.day == 1 && ((c.year == previous.year && c.month == previous.month + 1) ||
                                                   (c.year == previous.year + 1 && c.month == 1 && previous.month == 12));
            ASSERT_TRUE(next_day || next_month) << n;
            previous = c;
        }
    }
}

// Builds a layout from positional values in the field order of date_layout. For example layout(4,
// 1, 3, 31, 1, 0, 1, 0) is form 4, day style 3, month entry 31, month case 1 and a comma, which
// writes "March 5th, 2020".
date_layout layout(std::uint8_t form, std::uint8_t separator, std::uint8_t day_style, std::uint8_t month_form,
                   std::uint8_t month_case, std::uint8_t short_year, std::uint8_t comma, std::uint8_t joiner)
{
    return date_layout{form, separator, day_style, month_form, month_case, short_year, comma, joiner};
}

// The writing of a layout as it was defined before it appended into one
// string (kept as the reference of the test below).
namespace former
{
using dlib::civil_date;
using dlib::date_layout;

// A run of entries in the month name table, as the half-open range begin to end. An index anywhere
// in the range belongs to the group, but a replacement name is looked for only before search_end.
// So entries 12 to 14 can be written when the layout names them, yet are not picked in place of
// another entry.
struct month_group
{
    int begin;
    int end;
    int search_end;
};

constexpr month_group month_groups[] = {
    {0, 15, 12},      // French full names and unaccented variants
    {15, 25, 25},     // French abbreviations with a dot
    {25, 29, 29},     // French abbreviations without a dot
    {29, 41, 41},     // English full names
    {41, 53, 53},     // English abbreviations without a dot
    {53, 65, 65},     // English abbreviations with a dot
    {65, 77, 77},     // Italian full names
    {77, 89, 89},     // Italian abbreviations
    {89, 101, 101},   // Spanish full names
    {101, 113, 113},  // Spanish abbreviations
    {113, 127, 125},  // German full names and spellings without umlaut
    {127, 138, 138},  // German abbreviations
};
// The groups follow each other without gaps from 0, so with this check each table index falls in
// exactly one group. Adding names to the table stops the build here until the ranges are adjusted.
static_assert(month_groups[11].end == month_name_count);

// The leading zero is for 0 to 9 only: 5 gives "05", while -5 stays "-5" and 100 stays "100".
void append_number(std::string& out, std::int32_t value, bool two_digits)
{
    if (two_digits && value >= 0 && value < 10)
        out.push_back('0');
    out += std::to_string(value);
}

// The entry to write for the month: the layout's own when it names
// that month, else the first of its group, else the first full name
// of its language; empty beyond the table.
std::string_view month_name_for(std::int32_t month, int index)
{
    const auto& table = ::month_names();
    // The index comes from an 8-bit field and can be as high as 255, past the end of the table, so
    // it is checked before any access.
    if (index < 0 || index >= month_name_count)
        return {};
    if (table[static_cast<std::size_t>(index)].month == month)
        return table[static_cast<std::size_t>(index)].name;
    // Index 62 with September finds "sep." in the group 53 to 64. A group may lack the month: 15
    // to 24 has ten entries for twelve months, so index 19 with June finds nothing here and goes
    // on to the full names.
    for (const month_group& g : month_groups) {
        if (index < g.begin || index >= g.end)
            continue;
        for (int e = g.begin; e < g.search_end; ++e)
            if (table[static_cast<std::size_t>(e)].month == month)
                return table[static_cast<std::size_t>(e)].name;
    }
    // Relies on each language block starting with its twelve full names. A month that no entry
    // carries, such as 13, falls through to the empty name.
    const int first = month_block_begin[month_name_language(index)];
    for (int e = first; e < first + 12; ++e)
        if (table[static_cast<std::size_t>(e)].month == month)
            return table[static_cast<std::size_t>(e)].name;
    return {};
}

std::string name_day(std::int32_t day, std::uint8_t style)
{
    std::string out;
    switch (style) {
    case 1: append_number(out, day, true); break;
    case 2:
        append_number(out, day, false);
        if (day == 1)
            out += "er";
        break;
    case 3: {
        append_number(out, day, false);
        // The % operator keeps the sign of a negative day, so 100 is added before the second %:
        // -11 gives 89. For 111 the result is 11.
        const std::int32_t last_two = ((day % 100) + 100) % 100;
        const std::int32_t last = last_two % 10;
        // The teens must be tested before the last digit, or 11, 12 and 13 would become "11st",
        // "12nd" and "13rd". With this order 111 is "111th" and 101 is "101st".
        if (last_two >= 11 && last_two <= 13)
            out += "th";
        else if (last == 1)
            out += "st";
        else if (last == 2)
            out += "nd";
        else if (last == 3)
            out += "rd";
        else
            out += "th";
        break;
    }
    default: append_number(out, day, false); break;
    }
    return out;
}

std::string format_date_layout(const civil_date& date, const date_layout& layout)
{
    std::string year;
    // The two-digit year is brought into 0 to 99 even for negative years: -2024 gives -24, then
    // 76. 1905 gives 5 and is padded to "05".
    if (layout.short_year != 0)
        append_number(year, ((date.year % 100) + 100) % 100, true);
    else
        year = std::to_string(date.year);

    const std::uint8_t form = layout.form;
    if (form == 0 || form == 1 || form == 2 || form == 6) {
        const char separator = layout.separator == 1 ? '-' : layout.separator == 2 ? '.' : '/';
        std::string month;
        std::string day;
        // In the numeric forms month_form is a padding flag, where 1 means two digits. In the
        // forms with a month name the same field is an index into the name table.
        append_number(month, date.month, layout.month_form == 1);
        append_number(day, date.day, layout.day_style == 1);
        switch (form) {
        case 0: return day + separator + month + separator + year;
        case 1: return month + separator + day + separator + year;
        case 2: return year + separator + month + separator + day;
        default: return month + separator + year;
        }
    }
    if (form == 7)
        return year;

    // From here on the month is written by name. An empty name is still joined with its spaces, so
    // entry 200 gives "5  2020" with two spaces.
    std::string name(month_name_for(date.month, layout.month_form));
    if (layout.month_case == 1)
        name = capitalize_utf8(name);
    else if (layout.month_case == 2)
        name = to_upper_utf8(name);

    if (form == 3) {
        const std::string day = name_day(date.day, layout.day_style);
        // For joiners 1, 2 and the default, the day text already carries its style, such as "1er"
        // or "5th". Joiner 3 handles day style 2 itself, because that style would otherwise write
        // "1er" where an ordinal sign is wanted.
        switch (layout.joiner) {
        case 1: return day + ". " + name + " " + year;
        case 2: return day + " de " + name + " de " + year;
        case 3: {
            // Day 1 as "1°", or as "1º" with the ordinal indicator (day style 2).
            const std::string first = layout.day_style == 2 ? "1\xC2\xBA" : "1\xC2\xB0";
            std::string other;
            if (layout.day_style == 2)
                append_number(other, date.day, false);
            return (date.day == 1 ? first : layout.day_style == 2 ? other : day) + " " + name + " " + year;
        }
        default: return day + " " + name + " " + year;
        }
    }
    if (form == 5) {
        // The "de" phrase returns first, so the comma and separator fields have no effect on it.
        if (layout.joiner == 2)
            return name + " de " + year;
        std::string out = name;
        if (layout.comma != 0)
            out += ',';
        // Separator 1 means a double space here, not the "-" of the numeric forms.
        out += layout.separator == 1 ? "  " : " ";
        return out + year;
    }
    // Form 4 and all values above 7 end up here. Joiner and separator are not read.
    std::string out = name + " " + name_day(date.day, layout.day_style);
    if (layout.comma != 0)
        out += ',';
    return out + " " + year;
}
}

// Rows for month and year, or for a year alone, carry 0 in the parts their form does not write.
TEST(DateFormat, Layouts)
{
    struct row
    {
        civil_date date;
        date_layout layout;
        const char* text;
    } rows[] = {
        {{2024, 3, 1}, dlib::default_date_layout, "2024-03-01"},
        {{2024, 3, 1}, layout(0, 0, 1, 1, 0, 0, 0, 0), "01/03/2024"},
        {{2024, 3, 1}, layout(0, 2, 0, 0, 0, 0, 0, 0), "1.3.2024"},
        {{2024, 3, 1}, layout(1, 1, 1, 1, 0, 1, 0, 0), "03-01-24"},
        {{1905, 3, 1}, layout(1, 0, 0, 0, 0, 1, 0, 0), "3/1/05"},
        {{2024, 3, 1}, layout(2, 0, 0, 0, 0, 0, 0, 0), "2024/3/1"},
        {{2024, 3, 1}, layout(2, 9, 1, 1, 0, 0, 0, 0), "2024/03/01"},  // other separators write "/"
        {{2027, 5, 0}, layout(6, 0, 0, 1, 0, 1, 0, 0), "05/27"},
        {{2020, 5, 0}, layout(6, 2, 0, 1, 0, 0, 0, 0), "05.2020"},
        {{2020, 0, 0}, layout(7, 0, 0, 0, 0, 0, 0, 0), "2020"},
        {{987, 0, 0}, layout(7, 0, 0, 0, 0, 0, 0, 0), "987"},
        {{2020, 3, 5}, layout(3, 1, 0, 2, 0, 0, 0, 0), "5 mars 2020"},
        {{2020, 5, 1}, layout(3, 1, 2, 4, 0, 0, 0, 0), "1er mai 2020"},
        {{2020, 5, 8}, layout(3, 1, 2, 4, 0, 0, 0, 0), "8 mai 2020"},
        {{2020, 3, 5}, layout(3, 1, 3, 31, 1, 0, 0, 0), "5th March 2020"},
        {{2020, 3, 5}, layout(3, 1, 0, 115, 1, 0, 0, 1), "5. M\xC3\xA4rz 2020"},
        {{2020, 3, 5}, layout(3, 1, 0, 91, 0, 0, 0, 2), "5 de marzo de 2020"},
        {{2020, 5, 1}, layout(3, 1, 0, 69, 0, 0, 0, 3), "1\xC2\xB0 maggio 2020"},
        {{2020, 5, 2}, layout(3, 1, 0, 70, 0, 0, 0, 3), "2 maggio 2020"},
        {{2020, 7, 1}, layout(3, 1, 2, 69, 0, 0, 0, 3), "1\xC2\xBA luglio 2020"},  // the ordinal indicator
        {{2020, 7, 9}, layout(3, 1, 2, 69, 0, 0, 0, 3), "9 luglio 2020"},
        {{2020, 3, 5}, layout(3, 1, 1, 2, 2, 0, 0, 0), "05 MARS 2020"},
        {{2020, 3, 5}, layout(4, 1, 3, 31, 1, 0, 1, 0), "March 5th, 2020"},
        {{2020, 3, 5}, layout(4, 1, 1, 31, 1, 0, 0, 0), "March 05 2020"},
        {{2020, 10, 5}, layout(4, 1, 0, 62, 1, 0, 1, 0), "Oct. 5, 2020"},
        {{2020, 3, 5}, layout(9, 1, 0, 31, 0, 0, 0, 0), "march 5 2020"},  // values above 7 write form 4
        {{2020, 3, 0}, layout(5, 0, 0, 2, 2, 0, 0, 0), "MARS 2020"},
        {{2020, 3, 0}, layout(5, 0, 0, 2, 1, 0, 1, 0), "Mars, 2020"},
        {{2020, 3, 0}, layout(5, 1, 0, 2, 0, 0, 0, 0), "mars  2020"},
        {{2020, 3, 0}, layout(5, 0, 0, 91, 0, 0, 0, 2), "marzo de 2020"},
        // Ordinal suffixes.
        {{2020, 3, 1}, layout(3, 1, 3, 31, 0, 0, 0, 0), "1st march 2020"},
        {{2020, 3, 2}, layout(3, 1, 3, 31, 0, 0, 0, 0), "2nd march 2020"},
        {{2020, 3, 3}, layout(3, 1, 3, 31, 0, 0, 0, 0), "3rd march 2020"},
        {{2020, 3, 11}, layout(3, 1, 3, 31, 0, 0, 0, 0), "11th march 2020"},
        {{2020, 3, 12}, layout(3, 1, 3, 31, 0, 0, 0, 0), "12th march 2020"},
        {{2020, 3, 13}, layout(3, 1, 3, 31, 0, 0, 0, 0), "13th march 2020"},
        {{2020, 3, 21}, layout(3, 1, 3, 31, 0, 0, 0, 0), "21st march 2020"},
        {{2020, 3, 22}, layout(3, 1, 3, 31, 0, 0, 0, 0), "22nd march 2020"},
        {{2020, 3, 23}, layout(3, 1, 3, 31, 0, 0, 0, 0), "23rd march 2020"},
        // A name of another month: the first of its group, else the first
        // full name of its language.
        {{2020, 9, 5}, layout(4, 1, 0, 62, 1, 0, 1, 0), "Sep. 5, 2020"},
        {{2020, 5, 5}, layout(4, 1, 0, 62, 1, 0, 1, 0), "May 5, 2020"},
        {{2020, 6, 5}, layout(3, 1, 0, 19, 0, 0, 0, 0), "5 juin 2020"},
        {{2020, 12, 5}, layout(3, 1, 0, 13, 0, 0, 0, 0), "5 d\xC3\xA9" "cembre 2020"},
        {{2020, 3, 5}, layout(3, 1, 0, 113, 0, 0, 0, 0), "5 m\xC3\xA4rz 2020"},
        {{2020, 3, 5}, layout(3, 1, 0, 126, 2, 0, 0, 0), "5 MAERZ 2020"},
        {{2020, 5, 5}, layout(3, 1, 0, 133, 1, 0, 0, 0), "5 Mai 2020"},
        {{2020, 2, 5}, layout(3, 1, 0, 16, 1, 0, 0, 0), "5 F\xC3\xA9vr. 2020"},
        {{2020, 2, 5}, layout(3, 1, 0, 23, 2, 0, 0, 0), "5 F\xC3\x89VR. 2020"},
        {{2020, 3, 5}, layout(3, 1, 0, 200, 0, 0, 0, 0), "5  2020"},  // beyond the table: no name
    };
    for (const row& r : rows)
        EXPECT_EQ(dlib::format_date_layout(r.date, r.layout), r.text) << r.text;
}

// The writing appends its pieces into one string: it writes what the former
// definition, which built each piece apart, wrote, for every form, style,
// case and joiner, for month indexes inside and beyond the table, and for
// numbers of one to eleven characters (negative ones, days and months out of
// their ranges, years of every length, short years of negative years).
TEST(DateFormat, AppendedLayoutsWriteWhatTheFormerDefinitionWrote)
{
    // The smallest value, -2147483648, is the eleven-character case. 99, 100, 999, 1000, 9999 and
    // 10000 sit on both sides of a change in length.
    const std::int32_t years[] = {std::numeric_limits<std::int32_t>::min(), -123456, -2024, -5, 0, 7, 99, 100,
                                  999, 1000, 1905, 2024, 9999, 10000, 123456, std::numeric_limits<std::int32_t>::max()};
    const std::int32_t months[] = {-1, 0, 1, 2, 3, 5, 9, 10, 12, 13, 100};
    const std::int32_t days[] = {std::numeric_limits<std::int32_t>::min(), -11, -1, 0, 1, 2, 3, 4, 9, 10, 11,
                                 12, 13, 21, 22, 23, 31, 99, 100, 101, 111, 112, 1000, 9999, 10000};
    // The values sit at group edges and beyond: 137 is the last table entry and 138 the first
    // index past it. 0 and 1 also switch month padding off and on in the numeric forms.
    const std::uint8_t month_forms[] = {0, 1, 2, 4, 13, 15, 16, 23, 29, 31, 62, 64, 69, 91, 113, 126, 133, 137,
                                        138, 200, 255};
    std::mt19937 random(5);
    const auto pick = [&random](const auto& pool) { return pool[random() % std::size(pool)]; };
    // The prefix is five characters long, the length to which the loop cuts the string back before
    // each append. The two must change together.
    std::string appended = "kept ";
    for (int round = 0; round < 200000; ++round) {
        const civil_date date{pick(years), pick(months), pick(days)};
        // The ranges go past the values with a meaning of their own: forms 8 and 9, separator 3
        // and month case 3 test the default branches.
        const date_layout l = layout(static_cast<std::uint8_t>(random() % 10), static_cast<std::uint8_t>(random() % 4),
                                     static_cast<std::uint8_t>(random() % 4), pick(month_forms),
                                     static_cast<std::uint8_t>(random() % 4), static_cast<std::uint8_t>(random() % 2),
                                     static_cast<std::uint8_t>(random() % 2), static_cast<std::uint8_t>(random() % 4));
        const std::string expected = former::format_date_layout(date, l);
        ASSERT_EQ(dlib::format_date_layout(date, l), expected)
            << date.year << "-" << date.month << "-" << date.day << " code " << dlib::pack_date_layout(l);
        // Appending keeps what the string held.
        appended.resize(5);
        dlib::append_date_layout(appended, date, l);
        ASSERT_EQ(appended, "kept " + expected);
    }
}

TEST(DateFormat, LayoutCode)
{
    EXPECT_EQ(dlib::pack_date_layout(layout(7, 0, 0, 0, 0, 0, 0, 0)), 7u);
    EXPECT_EQ(dlib::crockford_encode(dlib::pack_date_layout(layout(7, 0, 0, 0, 0, 0, 0, 0)), 4), "0007");
    // Every field at its widest value, and month indexes past 63.
    const date_layout rows[] = {
        layout(0, 0, 1, 1, 0, 0, 0, 0), layout(4, 1, 3, 62, 1, 0, 1, 0), layout(3, 2, 3, 137, 2, 1, 1, 3),
        layout(5, 1, 0, 64, 2, 0, 1, 2), layout(6, 2, 0, 1, 0, 1, 0, 0), layout(7, 3, 3, 255, 3, 1, 1, 3),
    };
    for (const date_layout& l : rows) {
        // The code has to stay below 21 bits and give back all eight fields. Index 64 has only
        // zeros in its low six bits, so it is lost if the upper part of the index is not stored.
        const std::uint32_t code = dlib::pack_date_layout(l);
        EXPECT_LT(code, 1u << 21);
        EXPECT_EQ(dlib::unpack_date_layout(code), l) << code;
    }
    // The month index is split: its low six bits start at bit 7 and its top two at bit 19. 137 = 2
    // * 64 + 9, so 9 goes to the lower place and 2 to the upper, and the whole code is 3 + 8 +
    // 1152 + 1048576 = 1049739.
    EXPECT_EQ(dlib::pack_date_layout(layout(3, 1, 0, 137, 0, 0, 0, 0)), (3u | 1u << 3 | 9u << 7 | 2u << 19));

    EXPECT_TRUE(dlib::is_default_date_layout(dlib::default_date_layout));
    // Month case, comma and joiner differ from the default but are not written in form 2, so the
    // text is the same and the layout still counts as default. The next three rows each change
    // something that shows: the separator, the year length and the form.
    EXPECT_TRUE(dlib::is_default_date_layout(layout(2, 1, 1, 1, 2, 0, 1, 3)));
    EXPECT_FALSE(dlib::is_default_date_layout(layout(2, 0, 1, 1, 0, 0, 0, 0)));
    EXPECT_FALSE(dlib::is_default_date_layout(layout(2, 1, 1, 1, 0, 1, 0, 0)));
    EXPECT_FALSE(dlib::is_default_date_layout(layout(0, 1, 1, 1, 0, 0, 0, 0)));
}

}  // namespace
