#include "engine/detect/dates/date_candidates.h"

#include "engine/detect/dates/month_names.h"
#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using dlib::date_layout;

// One expected date: its text, its date and its layout bytes.
struct expected_date
{
    const char* text;
    std::int32_t year, month, day;
    date_layout layout;
};

constexpr date_layout L(std::uint8_t form, std::uint8_t separator, std::uint8_t day_style, std::uint8_t month_form,
                        std::uint8_t month_case, std::uint8_t short_year, std::uint8_t comma, std::uint8_t joiner)
{
    return date_layout{form, separator, day_style, month_form, month_case, short_year, comma, joiner};
}
constexpr date_layout year_only = L(7, 0, 0, 0, 0, 0, 0, 0);

struct row
{
    const char* text;
    int order;  // 0 dmy, 1 mdy
    std::vector<expected_date> dates;
};

std::string describe(const std::string& text, const std::vector<date_candidate>& found)
{
    std::ostringstream out;
    for (const date_candidate& c : found) {
        const date_layout& l = c.layout;
        out << "[" << text.substr(c.begin, c.end - c.begin) << "] " << c.year << "-" << c.month << "-" << c.day
            << " (" << int(l.form) << "," << int(l.separator) << "," << int(l.day_style) << ","
            << int(l.month_form) << "," << int(l.month_case) << "," << int(l.short_year) << "," << int(l.comma)
            << "," << int(l.joiner) << ")\n";
    }
    return out.str();
}

const std::vector<row>& date_table()
{
    static const std::vector<row> rows = {
        // Digits, and the date order.
        {"12/05/2020", 0, {{"12/05/2020", 2020, 5, 12, L(0, 0, 1, 1, 0, 0, 0, 0)}}},
        {"12/05/2020", 1, {{"12/05/2020", 2020, 12, 5, L(1, 0, 1, 1, 0, 0, 0, 0)}}},
        {"13/05/2020", 1, {{"13/05/2020", 2020, 5, 13, L(0, 0, 1, 1, 0, 0, 0, 0)}}},
        {"05/13/2020", 0, {{"05/13/2020", 2020, 5, 13, L(1, 0, 1, 1, 0, 0, 0, 0)}}},
        {"le 7/3/21.", 0, {{"7/3/21", 2021, 3, 7, L(0, 0, 0, 0, 0, 1, 0, 0)}}},
        {"2020-01-05T10:00", 0, {{"2020-01-05", 2020, 1, 5, dlib::default_date_layout}}},
        {"2021-3-7", 0, {{"2021-3-7", 2021, 3, 7, L(2, 1, 0, 0, 0, 0, 0, 0)}}},
        {"2021/03/07", 0, {{"2021/03/07", 2021, 3, 7, L(2, 0, 1, 1, 0, 0, 0, 0)}}},
        {"12.05.20", 0, {{"12.05.20", 2020, 5, 12, L(0, 2, 1, 1, 0, 1, 0, 0)}}},
        {"12.05.70", 0, {{"12.05.70", 1970, 5, 12, L(0, 2, 1, 1, 0, 1, 0, 0)}}},
        {"am 03.10.1990 geboren", 0, {{"03.10.1990", 1990, 10, 3, L(0, 2, 1, 1, 0, 0, 0, 0)}}},
        {"29/02/2020", 0, {{"29/02/2020", 2020, 2, 29, L(0, 0, 1, 1, 0, 0, 0, 0)}}},
        {"du 01/02/2020 au 03/04/2021", 0,
         {{"01/02/2020", 2020, 2, 1, L(0, 0, 1, 1, 0, 0, 0, 0)}, {"03/04/2021", 2021, 4, 3, L(0, 0, 1, 1, 0, 0, 0, 0)}}},
        {"2020-01-05x", 0, {}},
        {"31/02/2020", 0, {}},
        {"29/02/2021", 0, {}},
        {"1/2/123", 0, {}},
        {"12/05/1799", 0, {}},
        {"12/05/2200", 0, {}},
        {"12/05-2020", 0, {}},
        {"1.2.3", 0, {}},
        {"10.1.2.2020", 0, {}},
        {"x12/05/2020", 0, {}},
        {"12/05/2020/7", 0, {}},
        // French.
        {"5 mars 2020", 0, {{"5 mars 2020", 2020, 3, 5, L(3, 1, 0, 2, 0, 0, 0, 0)}}},
        {"le 1er mai 2020", 0, {{"1er mai 2020", 2020, 5, 1, L(3, 1, 2, 4, 0, 0, 0, 0)}}},
        {"le 05 F\xC3\x89VRIER 2021", 0, {{"05 F\xC3\x89VRIER 2021", 2021, 2, 5, L(3, 1, 1, 1, 2, 0, 0, 0)}}},
        {"5 oct. 2020", 0, {{"5 oct. 2020", 2020, 10, 5, L(3, 1, 0, 21, 0, 0, 0, 0)}}},
        {"Sept. 2020", 0, {{"Sept. 2020", 2020, 9, 0, L(5, 0, 0, 20, 1, 0, 0, 0)}}},
        {"MARS 2020", 0, {{"MARS 2020", 2020, 3, 0, L(5, 0, 0, 2, 2, 0, 0, 0)}}},
        {"Mars, 2020", 0, {{"Mars, 2020", 2020, 3, 0, L(5, 0, 0, 2, 1, 0, 1, 0)}}},
        {"juin  2020", 0, {{"juin  2020", 2020, 6, 0, L(5, 1, 0, 5, 0, 0, 0, 0)}}},
        {"juin   2020", 0, {}},
        {"2er mai 2020", 0, {{"mai 2020", 2020, 5, 0, L(5, 0, 0, 4, 0, 0, 0, 0)}}},
        {"5. janvier 2020", 0, {{"janvier 2020", 2020, 1, 0, L(5, 0, 0, 0, 0, 0, 0, 0)}}},
        {"32 mars 2020", 0, {{"mars 2020", 2020, 3, 0, L(5, 0, 0, 2, 0, 0, 0, 0)}}},
        {"5 mars 1799", 0, {}},
        {"marsupial 2020", 0, {}},
        {"n\xC3\xA9 en 1980", 0, {{"1980", 1980, 0, 0, year_only}}},
        {"depuis 2015,", 0, {{"2015", 2015, 0, 0, year_only}}},
        {"l'an 2000", 0, {{"2000", 2000, 0, 0, year_only}}},
        {"de 2019 \xC3\xA0 2021", 0, {{"2019", 2019, 0, 0, year_only}, {"2021", 2021, 0, 0, year_only}}},
        {"en 2020 km", 0, {}},
        {"en mars 2020 km", 0, {}},
        {"2020", 0, {}},
        {"Montant : 2020", 0, {}},
        {"2019-2021", 0, {}},
        {"2019-2021: Master", 0, {{"2019", 2019, 0, 0, year_only}, {"2021", 2021, 0, 0, year_only}}},
        {"Cursus\n - 2018-2020 : Licence", 0, {{"2018", 2018, 0, 0, year_only}, {"2020", 2020, 0, 0, year_only}}},
        {"2019 : Master", 0, {{"2019", 2019, 0, 0, year_only}}},
        {"Total 2019 : 5", 0, {}},
        {"2019 :5", 0, {}},
        {"rue du 8 mai 1945", 0, {{"8 mai 1945", 1945, 5, 8, L(3, 1, 0, 4, 0, 0, 0, 0)}}},
        // English.
        {"5th March 2020", 0, {{"5th March 2020", 2020, 3, 5, L(3, 1, 3, 31, 1, 0, 0, 0)}}},
        {"March 5th, 2020", 0, {{"March 5th, 2020", 2020, 3, 5, L(4, 1, 3, 31, 1, 0, 1, 0)}}},
        {"March 05, 2020", 0, {{"March 05, 2020", 2020, 3, 5, L(4, 1, 1, 31, 1, 0, 1, 0)}}},
        {"December 25 2020", 0, {{"December 25 2020", 2020, 12, 25, L(4, 1, 0, 40, 1, 0, 0, 0)}}},
        {"Oct. 5, 2020", 0, {{"Oct. 5, 2020", 2020, 10, 5, L(4, 1, 0, 62, 1, 0, 1, 0)}}},
        {"Sept. 21, 2020", 0, {{"Sept. 21, 2020", 2020, 9, 21, L(4, 1, 0, 61, 1, 0, 1, 0)}}},
        {"on 5 Nov. 2020", 0, {{"5 Nov. 2020", 2020, 11, 5, L(3, 1, 0, 63, 1, 0, 0, 0)}}},
        {"since March 2019", 0, {{"March 2019", 2019, 3, 0, L(5, 0, 0, 31, 1, 0, 0, 0)}}},
        {"Feb 30, 2020", 0, {}},
        {"March de 2020", 0, {}},
        {"born 1975", 0, {{"1975", 1975, 0, 0, year_only}}},
        {"class of 2019", 0, {{"2019", 2019, 0, 0, year_only}}},
        {"from 2019 to 2021", 0, {{"2019", 2019, 0, 0, year_only}, {"2021", 2021, 0, 0, year_only}}},
        {"2020 employees", 0, {}},
        {"exp. 05/27", 0, {{"05/27", 2027, 5, 0, L(6, 0, 0, 1, 0, 1, 0, 0)}}},
        {"Valid thru 12/29", 0, {{"12/29", 2029, 12, 0, L(6, 0, 0, 1, 0, 1, 0, 0)}}},
        {"05/27", 0, {}},
        {"05/2020", 0, {{"05/2020", 2020, 5, 0, L(6, 0, 0, 1, 0, 0, 0, 0)}}},
        {"05.2020", 0, {{"05.2020", 2020, 5, 0, L(6, 2, 0, 1, 0, 0, 0, 0)}}},
        {"N\xC2\xB0 05/2020", 0, {}},
        {"facture 05/2020", 0, {}},
        {"13/2020", 0, {}},
        {"5/2020", 0, {}},
        // German.
        {"5. M\xC3\xA4rz 2020", 0, {{"5. M\xC3\xA4rz 2020", 2020, 3, 5, L(3, 1, 0, 115, 1, 0, 0, 1)}}},
        {"am 3. Oktober 1990", 0, {{"3. Oktober 1990", 1990, 10, 3, L(3, 1, 0, 122, 1, 0, 0, 1)}}},
        {"vom 1. Mai 2021", 0, {{"1. Mai 2021", 2021, 5, 1, L(3, 1, 0, 117, 1, 0, 0, 1)}}},
        {"am 5 Juli 2021", 0, {{"5 Juli 2021", 2021, 7, 5, L(3, 1, 0, 119, 1, 0, 0, 0)}}},
        {"Stand: Maerz 2021", 0, {{"Maerz 2021", 2021, 3, 0, L(5, 0, 0, 126, 1, 0, 0, 0)}}},
        {"im Mai 2021", 0, {{"Mai 2021", 2021, 5, 0, L(5, 0, 0, 117, 1, 0, 0, 0)}}},
        {"geboren 1970", 0, {{"1970", 1970, 0, 0, year_only}}},
        {"1998 Einwohner", 0, {}},
        {"von 2010 bis 2015", 0, {{"2010", 2010, 0, 0, year_only}, {"2015", 2015, 0, 0, year_only}}},
        // Italian.
        {"1\xC2\xB0 maggio 2020", 0, {{"1\xC2\xB0 maggio 2020", 2020, 5, 1, L(3, 1, 0, 69, 0, 0, 0, 3)}}},
        {"il 25 dicembre 2020", 0, {{"25 dicembre 2020", 2020, 12, 25, L(3, 1, 1, 76, 0, 0, 0, 0)}}},
        {"dell'8 marzo 2020", 0, {{"8 marzo 2020", 2020, 3, 8, L(3, 1, 0, 67, 0, 0, 0, 0)}}},
        {"nel novembre 2020", 0, {{"novembre 2020", 2020, 11, 0, L(5, 0, 0, 75, 0, 0, 0, 0)}}},
        {"nato nel 1975", 0, {{"1975", 1975, 0, 0, year_only}}},
        {"2° maggio 2020", 0, {{"maggio 2020", 2020, 5, 0, L(5, 0, 0, 69, 0, 0, 0, 0)}}},
        {"1000 persone", 0, {}},
        // Spanish.
        {"5 de marzo de 2020", 0, {{"5 de marzo de 2020", 2020, 3, 5, L(3, 1, 0, 91, 0, 0, 0, 2)}}},
        {"el 5 de mayo de 2021", 0, {{"5 de mayo de 2021", 2021, 5, 5, L(3, 1, 0, 93, 0, 0, 0, 2)}}},
        {"5 de marzo 2020", 0, {{"marzo 2020", 2020, 3, 0, L(5, 0, 0, 67, 0, 0, 0, 0)}}},
        {"marzo de 2020", 0, {{"marzo de 2020", 2020, 3, 0, L(5, 0, 0, 91, 0, 0, 0, 2)}}},
        {"desde Enero de 2019", 0, {{"Enero de 2019", 2019, 1, 0, L(5, 0, 0, 89, 1, 0, 0, 2)}}},
        {"el 5 abr. 2021", 0, {{"5 abr. 2021", 2021, 4, 5, L(3, 1, 0, 104, 0, 0, 0, 0)}}},
        {"nacido 1980", 0, {{"1980", 1980, 0, 0, year_only}}},
        {"2020 habitantes", 0, {}},
    };
    return rows;
}

TEST(DateCandidates, Table)
{
    for (const row& r : date_table()) {
        const std::string text = r.text;
        const std::vector<date_candidate> found = find_date_candidates(text, r.order);
        const std::string got = describe(text, found);
        ASSERT_EQ(found.size(), r.dates.size()) << text << "\n" << got;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const expected_date& e = r.dates[k];
            const date_candidate& c = found[k];
            EXPECT_EQ(text.substr(c.begin, c.end - c.begin), e.text) << text;
            EXPECT_EQ(c.year, e.year) << text;
            EXPECT_EQ(c.month, e.month) << text;
            EXPECT_EQ(c.day, e.day) << text;
            EXPECT_TRUE(c.layout == e.layout) << text << "\n" << got;
        }
    }
}

TEST(DateCandidates, LayoutWritesTheDateBack)
{
    // Every date of the table, written in its own layout, gives its own bytes.
    for (const row& r : date_table()) {
        const std::string text = r.text;
        for (const date_candidate& c : find_date_candidates(text, r.order))
            EXPECT_EQ(dlib::format_date_layout({c.year, c.month, c.day}, c.layout),
                      text.substr(c.begin, c.end - c.begin))
                << text;
    }
}

TEST(DateCandidates, ByteOffsetsOverMultibyteText)
{
    const std::string text = "R\xC3\xA9union du 5 f\xC3\xA9vrier 2021 \xE2\x80\x94 fin en 2022.";
    const std::vector<date_candidate> found = find_date_candidates(text, 0);
    ASSERT_EQ(found.size(), 2u) << describe(text, found);
    EXPECT_EQ(text.substr(found[0].begin, found[0].end - found[0].begin), "5 f\xC3\xA9vrier 2021");
    EXPECT_EQ(text.substr(found[1].begin, found[1].end - found[1].begin), "2022");
    // The same walk over an already decoded text.
    const decoded_text decoded(text, true);
    const std::vector<date_candidate> again = find_date_candidates(decoded, 0);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].begin, found[1].begin);
}

TEST(DateCandidates, ParseDateValue)
{
    struct value_row
    {
        const char* value;
        bool ok;
        dlib::civil_date date;
        date_layout layout;
    } rows[] = {
        {"2020", true, {2020, 0, 0}, year_only},
        {"05/27", true, {2027, 5, 0}, L(6, 0, 0, 1, 0, 1, 0, 0)},
        {"12/05/2020", true, {2020, 5, 12}, L(0, 0, 1, 1, 0, 0, 0, 0)},
        {"5 mars 2020", true, {2020, 3, 5}, L(3, 1, 0, 2, 0, 0, 0, 0)},
        {"le 12/05/2020", false, {}, {}},
        {"2020-2021", false, {}, {}},
        {"1899", false, {}, {}},
        {"13/27", false, {}, {}},
        {"", false, {}, {}},
        {"12/05/2020 ", false, {}, {}},
    };
    for (const value_row& r : rows) {
        dlib::civil_date date{-1, -1, -1};
        date_layout layout = L(9, 9, 9, 9, 9, 9, 9, 9);
        EXPECT_EQ(parse_date_value(r.value, 0, date, layout), r.ok) << r.value;
        if (r.ok) {
            EXPECT_EQ(date.year, r.date.year) << r.value;
            EXPECT_EQ(date.month, r.date.month) << r.value;
            EXPECT_EQ(date.day, r.date.day) << r.value;
            EXPECT_TRUE(layout == r.layout) << r.value;
        } else {
            EXPECT_EQ(date.year, -1) << r.value;
            EXPECT_TRUE(layout == L(9, 9, 9, 9, 9, 9, 9, 9)) << r.value;
        }
    }
}

TEST(DateCandidates, CueAndReferenceWords)
{
    const std::pair<const char*, int> cues[] = {
        {"il 5", 2}, {"el 5", 3}, {"le 5", 0}, {"am 5", 4}, {"on 5", 1}, {"a 5", 3}, {"Lundi 5", 0},
        {"dell'5", 2}, {"l\xE2\x80\x99" "5", 2}, {"dall' 5", 2}, {"xyz'5", -1}, {"x5", -1}, {"5", -1},
        {"wird 5", -1}, {"fino 5", 2}, {"bis 5", 4}, {"Mi\xC3\xA9rcoles 5", 3},
    };
    for (const auto& [text, language] : cues) {
        const decoded_text t(text, true);
        EXPECT_EQ(date_cue_before(t, t.size() - 1), language) << text;
    }
    const std::pair<const char*, bool> references[] = {
        {"N\xC2\xB0 5", true}, {"#5", true}, {"No. 5", true}, {"ref: 5", true}, {"Aktenzeichen 5", true},
        {"\xE2\x84\x96 5", true}, {"facture 5", true}, {"Fattura n. 5", true}, {"le 5", false}, {"5", false},
        {"page 5", false},
    };
    for (const auto& [text, expected] : references) {
        const decoded_text t(text, true);
        EXPECT_EQ(follows_reference_word(t, t.size() - 1), expected) << text;
    }
}

// A month name is one only where the run of letters ends with it: glued
// letters of any count (ASCII or beyond, at any place of a group of four)
// make the run longer, a name followed by a non-letter stays one.
TEST(date_candidates, month_names_end_where_the_run_of_letters_ends)
{
    for (const std::string& name : {std::string("mars"), std::string("F\xC3\xA9vrier"), std::string("December")})
        for (std::size_t glued = 0; glued <= 9; ++glued)
            for (const std::string& letter : {std::string("x"), std::string("\xC3\xA9")}) {
                std::string word = name;
                for (std::size_t k = 0; k < glued; ++k)
                    word += letter;
                for (const std::string& before : {std::string(""), std::string("le 3 "), std::string("ab 3 ")}) {
                    const std::string text = before + "12 " + word + " 2021, fin";
                    const std::vector<date_candidate> found = find_date_candidates(text, 0);
                    bool month_date = false;
                    for (const date_candidate& c : found)
                        month_date = month_date || c.month != 0;
                    EXPECT_EQ(month_date, glued == 0) << text;
                }
            }
}

// The marks of the digits among code points, as the text marks hold them.
std::vector<std::uint64_t> digit_marks(const std::vector<std::uint32_t>& cp)
{
    std::vector<std::uint64_t> words((cp.size() + 63) / 64);
    for (std::size_t i = 0; i < cp.size(); ++i)
        if (cp[i] - '0' < 10u)
            words[i / 64] |= std::uint64_t{1} << (i % 64);
    return words;
}

// The jump of the scan to its next possible start agrees with the plain
// walk: a digit, or a letter that starts a month name whose next two code
// points may go on one, not after an ASCII letter. It may pass such a letter
// when no ASCII digit stands among the month_name_digit_reach code points
// from it, and passes none that has one: its answer lies between the walk's
// first start and the walk's first start that has such a digit, and is a
// start of the walk. Every position the former jump (any month initial)
// gave and this one passes holds no month name or has no digit near enough
// to end a date, so the scan, which refused those, finds the same dates.
// Texts of a few vector steps hold pieces of names in all cases, neighbours
// the 16-bit packing shares low bits with or saturates, code points beyond
// ASCII that lower to ASCII letters (U+0130, U+212A), and digits few enough
// that many steps of initials have none in the step after. The jump that
// reads the marks of the digits answers within the same bounds.
TEST(date_candidates, next_date_start_finds_what_the_plain_walk_finds)
{
    const auto lowered = [](std::uint32_t c) { return c - 'A' < 26u ? c + 32 : c; };
    const auto initial = [](std::uint32_t c) {
        return c < 0x80 && (c | 0x20) - 'a' < 26u &&
               std::string_view("adefgjlmnos").find(static_cast<char>(c | 0x20)) != std::string_view::npos;
    };
    const auto at = [](const std::vector<std::uint32_t>& cp, std::size_t k) { return k < cp.size() ? cp[k] : 0u; };
    const auto starts = [&](const std::vector<std::uint32_t>& cp, std::size_t i) {
        if (cp[i] - '0' < 10u)
            return true;
        if (!initial(cp[i]))
            return false;
        const std::uint32_t next = at(cp, i + 1);
        const std::uint32_t next_two = at(cp, i + 2);
        if (next >= 0x80 || next_two >= 0x80)
            return true;
        for (const month_name_entry& entry : month_names())
            if (static_cast<unsigned char>(entry.name[0]) == (cp[i] | 0x20) &&
                static_cast<unsigned char>(entry.name[1]) == lowered(next) &&
                static_cast<unsigned char>(entry.name[2]) == lowered(next_two))
                return true;
        return false;
    };
    const auto former_starts = [&](const std::vector<std::uint32_t>& cp, std::size_t i) {
        return cp[i] - '0' < 10u || initial(cp[i]);
    };
    const auto digit_near = [](const std::vector<std::uint32_t>& cp, std::size_t i) {
        for (std::size_t k = i; k < cp.size() && k < i + month_name_digit_reach; ++k)
            if (cp[k] - '0' < 10u)
                return true;
        return false;
    };
    const auto near_starts = [&](const std::vector<std::uint32_t>& cp, std::size_t i) {
        return starts(cp, i) && digit_near(cp, i);
    };
    const auto walk = [&](const std::vector<std::uint32_t>& cp, std::size_t from, auto&& test) {
        for (std::size_t i = from; i < cp.size(); ++i)
            if (test(cp, i) && (i == 0 || cp[i - 1] >= 0x80 || (cp[i - 1] | 0x20) - 'a' >= 26u))
                return i;
        return cp.size();
    };
    std::vector<std::vector<std::uint32_t>> pieces;
    for (const char* word : {"mar", "MAR", "Mai", "dec", "De", "de", "Oct", "sept", "juil", "aou", "ago", "ene",
                             "nov", "gen", "feb", "lug", "dez", "okt", "abr", "le", "la", "sem", "ave", "mo"})
        pieces.emplace_back(word, word + std::string_view(word).size());
    for (const std::uint32_t c : std::vector<std::uint32_t>{'0', '9', '/', ':', '@', '[', '`', '{', ' ', '.', 0x7F, 0x80, 0xE9, 0xC9, 0xFB, 0xE4,
                            0x130, 0x212A, 0x7FFF, 0x8000, 0x8061, 0xFFFF, 0x10041, 0x10061, 0x7FFFFFFF,
                            0x80000061u, 0xFFFFFFFFu})
        pieces.push_back({c});
    for (char c = 'a'; c <= 'z'; ++c) {
        pieces.push_back({static_cast<std::uint32_t>(c)});
        pieces.push_back({static_cast<std::uint32_t>(c - 32)});
    }
    std::mt19937 random(7);
    int passed = 0;
    int passed_far = 0;  // month names passed for want of a digit
    for (std::size_t size = 0; size <= 56; ++size)
        for (int round = 0; round < 200; ++round) {
            std::vector<std::uint32_t> cp;
            while (cp.size() < size) {
                const std::vector<std::uint32_t>& piece = pieces[random() % pieces.size()];
                cp.insert(cp.end(), piece.begin(), piece.end());
            }
            cp.resize(size);
            decoded_text text;
            text.code_points = cp;
            for (std::size_t k = 0; k <= size; ++k)
                text.offsets.push_back(k);
            // One block kept over searches from every place in turn, as the
            // scan asks, and over searches from each start on; the same with
            // the marks of the digits.
            date_start_block along;
            date_start_block by_starts;
            date_start_block marked_along;
            date_start_block marked_by_starts;
            const std::vector<std::uint64_t> digits = digit_marks(cp);
            std::size_t start = 0;
            std::size_t marked_start = 0;
            const auto check = [&](std::size_t found, std::size_t from) {
                ASSERT_GE(found, walk(cp, from, starts)) << size << " " << from;
                ASSERT_LE(found, walk(cp, from, near_starts)) << size << " " << from;
                if (found < size) {
                    ASSERT_EQ(walk(cp, found, starts), found) << size << " " << from;
                }
            };
            for (std::size_t from = 0; from <= size; ++from) {
                const std::size_t found = next_date_start(cp.data(), from, cp.size());
                check(found, from);
                check(next_date_start(cp.data(), from, cp.size(), along), from);
                if (from == start) {
                    start = next_date_start(cp.data(), from, cp.size(), by_starts);
                    check(start, from);
                    ++start;
                }
                check(next_date_start(cp.data(), from, cp.size(), marked_along, &digits), from);
                if (from == marked_start) {
                    marked_start = next_date_start(cp.data(), from, cp.size(), marked_by_starts, &digits);
                    check(marked_start, from);
                    ++marked_start;
                }
                for (std::size_t k = walk(cp, from, former_starts); k < found; k = walk(cp, k + 1, former_starts)) {
                    std::size_t end = 0;
                    int case_class = 0;
                    if (match_month_name(text, k, end, case_class) >= 0) {
                        ASSERT_FALSE(digit_near(cp, k)) << size << " " << k;
                        ++passed_far;
                    }
                    ++passed;
                }
            }
        }
    EXPECT_GT(passed, 0);
    EXPECT_GT(passed_far, 0);
}

// The scan finds the same dates with the marks of the digits as without
// them: over texts of dates, their pieces, words and digits far from and
// near to month names, each read whole and from every place of its first
// code points, in both date orders.
TEST(date_candidates, the_scan_finds_the_same_dates_with_the_marks_of_the_digits)
{
    const std::vector<std::string> pieces = {
        "12/05/2020", "5 mai 2020", "March 3, 2021", "le 3 mars", "mars", "Mai", "de", " de ", "2020", "05",
        "1",          "9",          "-",             ".",         "/",    ",",   " ",  "  ",   "text ", "word",
        "Oct",        "sept.",      "été", "İ",    "x",    "dec", "2020-2021", "janvier 1999"};
    std::mt19937 random(53);
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string utf8;
        const std::size_t count = random() % 24;
        for (std::size_t k = 0; k < count; ++k) {
            // Long runs of words without digits, so that the marks pass
            // whole steps.
            utf8 += random() % 3 == 0 ? pieces[random() % pieces.size()] : std::string(random() % 24, 'a') + " ";
        }
        for (std::size_t cut = 0; cut <= std::min<std::size_t>(utf8.size(), 20); ++cut) {
            if (cut > 0 && round % 8 != 0)
                break;
            const std::string part = utf8.substr(cut);
            const decoded_text text(part, true);
            const std::vector<std::uint64_t> digits = digit_marks(text.code_points);
            for (const int order : {0, date_order_month_first}) {
                const std::vector<date_candidate> plain = find_date_candidates(text, order);
                ASSERT_EQ(describe(part, find_date_candidates(text, order, &digits)), describe(part, plain)) << part;
                found += plain.size();
            }
        }
    }
    EXPECT_GT(found, 1000u);
}

// A date that starts with a month name holds an ASCII digit among its first
// month_name_digit_reach code points, which is what lets the jump pass the
// month names of a step without digits: every name of the table, small and
// capitalised, before each way a day or a year may follow it, the farthest
// (the longest name, " de " and a year) reaching the last of those places.
TEST(date_candidates, a_date_from_a_month_name_holds_a_digit_within_the_reach)
{
    std::size_t farthest = 0;
    int dates = 0;
    for (const month_name_entry& entry : month_names())
        for (const bool capital : {false, true}) {
            std::string name(entry.name);
            if (capital)
                name[0] = static_cast<char>(name[0] - 32);
            for (const char* after : {" 5", " 05", " 5th, 2020", " 5, 2020", " 2020", ", 2020", ",  2020", "  2020",
                                      " de 2020", ",2020", " 2020-2021", " 5 2020"})
                for (const int order : {0, date_order_month_first}) {
                    const std::string text = "le " + name + after + " x";
                    const decoded_text decoded(text, true);
                    for (const date_candidate& c : find_date_candidates(decoded, order)) {
                        std::size_t first = 0;
                        while (decoded.offsets[first] != c.begin)
                            ++first;
                        if (decoded.code_points[first] - '0' < 10u)
                            continue;
                        std::size_t digit = first;
                        while (digit < decoded.size() && decoded.code_points[digit] - '0' >= 10u)
                            ++digit;
                        ASSERT_LT(digit - first, month_name_digit_reach) << text;
                        farthest = std::max(farthest, digit - first);
                        ++dates;
                    }
                }
        }
    EXPECT_GT(dates, 0);
    EXPECT_EQ(farthest + 1, month_name_digit_reach);
}

// What the jump passes starts no date: the letters it looks for are those
// that start the table's names, and no code point beyond ASCII lowers to one.
TEST(date_candidates, the_jump_passes_no_first_letter_of_a_month_name)
{
    std::uint32_t initials = 0;
    for (const month_name_entry& entry : month_names())
        initials |= 1u << (entry.name[0] - 'a');
    EXPECT_EQ(initials, month_name_initials);
    for (std::uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const std::uint32_t lowered = lower_code_point(c);
        if (lowered - 'a' < 26u) {
            ASSERT_EQ((month_name_initials >> (lowered - 'a')) & 1u, 0u) << c;
        }
    }
}

// A value is one date exactly when the whole scan finds a single date that
// covers it, or else it is a bare year or a short month and year: the
// reading of its first position alone answers the same, also where the value starts
// or ends with a code point the decoding drops, holds blanks it changes or
// is too long or not ASCII for the kept room.
TEST(date_candidates, parse_date_value_agrees_with_the_whole_scan)
{
    const auto whole_scan = [](std::string_view value, int order, dlib::civil_date& date, date_layout& layout) {
        const std::vector<date_candidate> found = find_date_candidates(value, order);
        if (found.size() == 1 && found[0].begin == 0 && found[0].end == value.size()) {
            date = dlib::civil_date{found[0].year, found[0].month, found[0].day};
            layout = found[0].layout;
            return true;
        }
        const auto digits = [&](std::size_t from, std::size_t count) {
            for (std::size_t k = from; k < from + count; ++k)
                if (value[k] < '0' || value[k] > '9')
                    return false;
            return true;
        };
        const auto number = [&](std::size_t from, std::size_t count) {
            int n = 0;
            for (std::size_t k = from; k < from + count; ++k)
                n = n * 10 + (value[k] - '0');
            return n;
        };
        if (value.size() == 4 && digits(0, 4)) {
            if (number(0, 4) < 1900 || number(0, 4) > 2099)
                return false;
            date = dlib::civil_date{number(0, 4), 0, 0};
            layout = year_only;
            return true;
        }
        if (value.size() == 5 && value[2] == '/' && digits(0, 2) && digits(3, 2) && number(0, 2) >= 1 &&
            number(0, 2) <= 12) {
            date = dlib::civil_date{2000 + number(3, 2), number(0, 2), 0};
            layout = L(6, 0, 0, 1, 0, 1, 0, 0);
            return true;
        }
        return false;
    };
    std::vector<std::string> values = {
        "12/05/2020", "05/13/2020", "2020-01-05", "2020-01-05T10:00", "7/3/21", "12.05.20", "5 mars 2020",
        "1er mai 2020", "5. M\xC3\xA4rz 2020", "5 de marzo de 2020", "marzo de 2020", "March 5th, 2020",
        "Sept. 2020", "Mars, 2020", "juin  2020", "2019-2021", "2019 - 2021", "2019 to 2021", "2020", "1899",
        "05/27", "13/27", "05/2020", "12/05/2020 ", " 12/05/2020", "12/05/2020 12/05/2020", "12/05/2020x",
        "", "x", "mars", "5 mars", "\xC2\xAD" "12/05/2020", "12/05/2020\xC2\xAD", "12\xC2\xAD/05/2020",
        "5\xC2\xA0mars\xC2\xA0" "2020", "5\xE2\x80\xAFmars 2020", "\xC3\xA9 12/05/2020", "F\xC3\x89VRIER 2021",
        "05 f\xC3\xA9vrier 2021", "2021\xE2\x80\x91" "03\xE2\x80\x91" "07",
        std::string(70, ' ') + "12/05/2020", "12/05/2020" + std::string(70, ' '),
    };
    // Random values over pieces of dates.
    const char* pieces[] = {"1", "12", "2020", "05", "/", "-", ".", " ", "mars", "Mai", "de", "er", "th", ",",
                            "\xC2\xAD", "\xC2\xA0", "\xC3\xA9", "x", "T", "to"};
    const std::size_t fixed = values.size();
    for (std::size_t k = 0; k < fixed; ++k)
        for (const char* piece : pieces) {
            values.push_back(values[k] + piece);
            values.push_back(piece + values[k]);
        }
    std::mt19937 random(11);
    for (int k = 0; k < 4000; ++k) {
        std::string v;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int j = 0; j < count; ++j)
            v += pieces[random() % std::size(pieces)];
        values.push_back(v);
    }
    std::size_t dates = 0;
    for (const std::string& v : values)
        for (const int order : {0, 1}) {
            dlib::civil_date a{-1, -1, -1};
            dlib::civil_date b{-1, -1, -1};
            date_layout la = L(9, 9, 9, 9, 9, 9, 9, 9);
            date_layout lb = la;
            const bool expected = whole_scan(v, order, a, la);
            dates += expected ? 1 : 0;
            ASSERT_EQ(parse_date_value(v, order, b, lb), expected) << v;
            EXPECT_EQ(a.year, b.year) << v;
            EXPECT_EQ(a.month, b.month) << v;
            EXPECT_EQ(a.day, b.day) << v;
            EXPECT_TRUE(la == lb) << v;
        }
    // The values hold dates of every kind, not only refusals.
    EXPECT_GT(dates, 100u);
}

}  // namespace
