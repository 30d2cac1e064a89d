#include "engine/detect/contact/phone_numbers.h"

#include "engine/detect/contact/french_numbers.h"
#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include <random>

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

namespace
{

// The walk of the cued numbers as it was written first: the groups read
// again from every start, every position inside them asked whether a
// number may start there, and the cue read whole at each start.
void phones_read_at_every_start(const dlib::contact_scope& scope, const decoded_text& text,
                                std::vector<dlib::contact_candidate>& out)
{
    constexpr std::string_view cue_words[] = {
        "tel*",        "phone",       "phones",        "mobile",         "portable",      "gsm",
        "fax",         "cell",        "cellphone",     "whatsapp",       "appeler au",    "joindre au",
        "call",        "standard :",  "standard telephonique", "ligne directe", "direct line", "numero de telephone",
        "cellulare",   "cell.",       "movil",         "handy",          "mobil",         "rufnummer",
        "festnetz",    "chiamare il", "chiamare al",   "chiamarci al",   "contattare il", "llamar al",
        "llamarnos al", "llame al",   "unter",         "erreichbar",     "recapito",      "anrufen",
        "mobiel",      "celular"};
    constexpr std::string_view shapes[] = {"(ddd) ddd-dddd", "(ddd)ddd-dddd", "(ddd) ddd dddd"};
    const std::size_t n = text.size();
    const auto is_digit = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
    const auto at = [&](std::size_t i) { return i < n ? text.code_points[i] : 0; };
    const auto prefix_end = [&](std::size_t o) -> std::size_t {
        if (at(o + 1) != '0' || !is_digit(at(o + 2)))
            return 0;
        std::size_t i = o + 1;
        std::size_t digits = 0;
        while (digits < 6 && is_digit(at(i))) {
            ++digits;
            ++i;
        }
        if (digits < 3 || digits > 5 || at(i) != ')' || at(i + 1) != ' ' || !is_digit(at(i + 2)))
            return 0;
        i += 2;
        while (digits <= 12) {
            const std::uint32_t c = at(i);
            if (is_digit(c)) {
                ++digits;
                ++i;
            } else if ((c == ' ' || c == '-') && is_digit(at(i + 1))) {
                ++i;
            } else {
                break;
            }
        }
        return digits < 9 || digits > 12 || !is_boundary_at(text, i) ? 0 : i;
    };
    const auto number_start = [&](std::size_t p) {
        const std::uint32_t c = at(p);
        std::size_t code = 0;
        if (c == '(' && p >= 3 && at(p - 1) == ' ' && at(p - 2) == '1' && at(p - 3) == '+')
            code = 3;
        else if (c == '(' && p >= 2 && at(p - 1) == '1' && at(p - 2) == '+')
            code = 2;
        const std::size_t start = p - code;
        const std::uint32_t before = start > 0 ? at(start - 1) : 0;
        if ((!is_digit(c) && c != '(') || is_letter_or_digit(before) || before == '+' || before == ',' ||
            before == '-' || before == '.' || before == '/')
            return n + 1;
        return start;
    };
    const auto cue_before = [&](std::size_t index) { return has_cue_before(text, index, cue_words, 24); };
    std::string value;
    std::size_t o = 0;
    while (o < n) {
        const std::uint32_t c = at(o);
        const std::size_t start = number_start(o);
        if (start > n) {
            ++o;
            continue;
        }
        if (c == '(') {
            std::size_t e = 0;
            bool matched = false;
            for (std::string_view shape : shapes)
                if (match_shape(text, o, shape, e, value)) {
                    matched = true;
                    break;
                }
            if (!matched) {
                e = prefix_end(o);
                matched = e != 0;
            }
            if (matched) {
                dlib::propose(out, start, e, KIND_PHONE, 0.85, 1);
                o = e;
                continue;
            }
        }
        std::vector<digit_group_end> groups;
        std::size_t digits = 0;
        std::size_t i = o;
        while (digits <= 20 && i < n) {
            const std::uint32_t d = at(i);
            if (is_digit(d)) {
                while (is_digit(at(i))) {
                    ++digits;
                    ++i;
                }
                groups.push_back({i, digits});
            } else if ((d == ' ' || d == '-' || d == '.') && (is_digit(at(i + 1)) || at(i + 1) == '(')) {
                ++i;
            } else if (d == '(') {
                std::size_t j = i + 1;
                while (j - (i + 1) < 5 && is_digit(at(j)))
                    ++j;
                const std::size_t inside = j - (i + 1);
                if (inside < 1 || inside > 4 || at(j) != ')')
                    break;
                digits += inside;
                i = j + 1;
                groups.push_back({i, digits});
            } else {
                break;
            }
        }
        const auto start_inside = [&](std::size_t end) {
            for (std::size_t k = o + 1; k < end; ++k)
                if (number_start(k) <= n)
                    return true;
            return false;
        };
        const auto chosen = dlib::phone_group_count(groups, false);
        if (!chosen) {
            const std::size_t after = groups.empty() ? o + 1 : groups.back().end;
            o = !start_inside(after) || cue_before(o) ? after : o + 1;
            continue;
        }
        const std::size_t stop = groups[*chosen].end;
        if (!is_boundary_at(text, stop) || (*chosen + 1 == groups.size() && at(stop) == '.' && is_digit(at(stop + 1))) ||
            at(stop) == '/') {
            ++o;
            continue;
        }
        dlib::civil_date date;
        dlib::date_layout layout;
        const bool full_date =
            parse_date_value(ascii_range(text, o, stop), scope.date_order, date, layout) && layout.form <= 4;
        if (full_date && !start_inside(stop)) {
            o = stop;
            continue;
        }
        if (!cue_before(o)) {
            ++o;
            continue;
        }
        if (!full_date)
            dlib::propose(out, o, stop, KIND_PHONE, 0.85, 0);
        o = stop;
    }
}

// The groups of a number are read once and taken again from each start
// inside it: long numbers of many groups, every separator, "+" prefixes
// and parentheses, readings that meet the most digits read within a group
// or at its end, dates, cues and runs against the text's edges.
TEST(find_phone_candidates, groups_taken_again_find_what_a_reading_at_every_start_finds)
{
    // Mostly digits and separators, so that numbers run long; now and then
    // a piece of random_text: letters, blanks, code points beyond ASCII,
    // invisible ones, tags and malformed bytes.
    const std::string_view pieces[] = {
        "1", "23", "456", "7890", "06", "0", "12345", " ", " ", " ", "-", ".", "/", ",", "+", "+1 ", "+1", "(",
        ")", "(0)", "(12)", "(212) ", "(0123) ", "555-1234", "12345678901234567890", "1 2 3 4 5 6 7 8 9 0 ",
        "12 34 56 78 90 ", "12.05.2020", "2020-05-12", "12/05/2020", "31.02.2020", "05.13.2020", "Tel ",
        "Tel. : ", "phone ", "T\xC3\xA9l ", "unter ", "fax ", "Handy ", "xtel ", "\xD9\xA3", "\xEF\xBC\x91",
        "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x8B", "<PHONE_1>",
        // Numbers of several countries with their separators, after letters,
        // digits and signs that join them or not, and cues glued to words,
        // accented or past the window.
        "+33 6 12 34 56 78", "+49 30 1234567", "+44 20 7946 0958", "+39 02 1234 5678", "+34 912 345 678",
        "+1 212-555-0123", "030/1234567", "0171-2345678", "(030) 12 34 56", "06.12.34.56.78", "FR76 3000 6000",
        "x1", "a", "Z", "\xC3\xA9", "\xC3\x97", "\xC3\x86", "\xC3\x9F", "\xE2\x80\x99", "T\xC3\xA9l\xC3\xA9phone ",
        "xxxxxxxxxxxxxxxxxxxxxxxxx", "Portable: ", "mobil", "cell.", "the account ", "numero de telephone "};
    std::mt19937 random(41);
    std::size_t found = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string utf8;
        for (int k = static_cast<int>(random() % 80); k > 0; --k)
            utf8 += random() % 6 == 0 ? contact_test::random_text(random, {}, 1)
                                      : std::string(pieces[random() % std::size(pieces)]);
        const decoded_text text(utf8, true);
        for (int order : {0, 1}) {
            dlib::contact_scope scope = contact_test::all_kinds();
            scope.date_order = order;
            std::vector<dlib::contact_candidate> expected;
            phones_read_at_every_start(scope, text, expected);
            std::vector<dlib::contact_candidate> actual;
            dlib::find_phone_candidates(scope, text, actual);
            ASSERT_EQ(contact_test::describe(actual), contact_test::describe(expected)) << utf8;
            found += expected.size();
        }
    }
    EXPECT_GT(found, 2000u);
}

}  // namespace
