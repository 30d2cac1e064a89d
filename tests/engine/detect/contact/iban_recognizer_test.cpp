/*
 * Checks the search for IBANs in running text: the table of lengths by country, compact and
 * grouped writings, and the shapes that must be refused. Reference rows from an included table go
 * through the finder in several surroundings, and the number of valid rows is held against the
 * number of countries. A plain walk that tests position after position then serves as the
 * yardstick for the finder on random texts.
 */
#include "engine/detect/contact/iban_recognizer.h"

#include "engine/interface/text_case.h"
#include "engine/pseudonymize/iban_check.h"
#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

#include "tests/engine/detect/contact/contact_table.inc"

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

list ibans(std::string_view text, const dlib::contact_scope& scope = contact_test::all_kinds())
{
    return values_of(run(dlib::find_iban_candidates, text, scope), KIND_IBAN);
}

// Puts a blank before every fourth character except the first, so no blank trails: "FR1420041010"
// becomes "FR14 2004 1010".
std::string grouped(std::string_view compact)
{
    std::string out;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += ' ';
        out += compact[i];
    }
    return out;
}

TEST(iban_length, table_of_countries)
{
    // The reference test below expects the same number of valid rows, so a change to the country
    // table has to be followed in both places.
    EXPECT_EQ(dlib::iban_country_count(), 74u);
    EXPECT_EQ(dlib::iban_length("FR"), 27u);
    EXPECT_EQ(dlib::iban_length("NO"), 15u);
    EXPECT_EQ(dlib::iban_length("MT"), 31u);
    EXPECT_EQ(dlib::iban_length("XK"), 20u);
    // The length 0 stands for "no such country". Lower case and a code of one letter get it too,
    // which lets a caller treat it as a refusal without a separate check of the code.
    EXPECT_EQ(dlib::iban_length("US"), 0u);
    EXPECT_EQ(dlib::iban_length("fr"), 0u);
    EXPECT_EQ(dlib::iban_length("F"), 0u);
}

// Every country of the table, with check digits made and confirmed by
// python-stdnum; one character changed must be refused.
TEST(find_iban_candidates, reference_table_compact_and_grouped)
{
    std::size_t valid = 0;
    // Each value is tried before a full stop, alone in groups, and inside a sentence where a blank
    // and more words follow. A row not marked valid must give nothing in the same three places.
    for (const auto& row : iban_rows) {
        const std::string compact = row.value;
        const std::string spaced = grouped(compact);
        const list expected_compact = row.valid ? list{compact} : list{};
        const list expected_spaced = row.valid ? list{spaced} : list{};
        EXPECT_EQ(ibans("IBAN: " + compact + "."), expected_compact) << row.country << " " << compact;
        EXPECT_EQ(ibans(spaced), expected_spaced) << row.country << " " << spaced;
        EXPECT_EQ(ibans("Virement sur " + spaced + " le 3 mai"), expected_spaced) << spaced;
        valid += row.valid ? 1 : 0;
    }
    EXPECT_EQ(valid, 74u);
}

TEST(find_iban_candidates, refused_writings)
{
    const std::string fr = "FR1420041010050500013M02606";
    // Shows first that the unchanged number is found, so that the refusals below are due to what
    // each row alters.
    ASSERT_EQ(ibans(fr), list{fr});
    const struct
    {
        std::string text;
        const char* why;
    } rows[] = {
        {"fr1420041010050500013m02606", "lower case"},
        {"FR14  2004 1010 0505 0001 3M02 606", "two blanks"},
        {"X" + fr, "glued to a letter"},
        {fr + "7", "a further digit"},
        {fr + "A", "a further letter"},
        {"FR142004101005050001302606", "shorter than the country's length"},
        {"US1420041010050500013M02606", "country without IBAN"},
        {"ZZ6812345678901234", "country missing from the table"},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(ibans(row.text).empty()) << row.why;
    EXPECT_TRUE(ibans(fr, contact_test::without(KIND_IBAN)).empty());

    // A no-break space stops the reading where the text keeps it (the
    // detector's own texts have it turned into a blank).
    const decoded_text kept("FR14\xC2\xA0" "2004 1010 0505 0001 3M02 606", false);
    // The finder is called directly here, because the text must be decoded with the flag false for
    // the no-break space to remain in it.
    std::vector<dlib::contact_candidate> out;
    dlib::find_iban_candidates(contact_test::all_kinds(), kept, out);
    EXPECT_TRUE(out.empty());
}

TEST(find_iban_candidates, score)
{
    const auto found = run(dlib::find_iban_candidates, "GB82 WEST 1234 5698 7654 32");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].value, "GB82 WEST 1234 5698 7654 32");
    EXPECT_EQ(found[0].score, 0.99);
}

}  // namespace

namespace
{

// The walk as it was written first: every position whose third code point
// is a digit is tested, the digits gathered in a string.
void ibans_at_every_position(const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    const std::size_t n = text.size();
    const auto& cp = text.code_points;
    const auto is_digit = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
    const auto is_capital = [](std::uint32_t c) { return c >= 'A' && c <= 'Z'; };
    // Fifteen is the shortest length checked above, that of NO. The bound also keeps the reads at
    // i + 1 to i + 3 inside the text.
    for (std::size_t i = 0; i + 15 <= n;) {
        if (!is_capital(cp[i]) || !is_capital(cp[i + 1]) || !is_digit(cp[i + 2]) || !is_digit(cp[i + 3]) ||
            (i > 0 && is_letter_or_digit(cp[i - 1]))) {
            ++i;
            continue;
        }
        const char country[2] = {static_cast<char>(cp[i]), static_cast<char>(cp[i + 1])};
        // The array has no terminating zero, so the view is given its length of 2.
        const std::size_t length = dlib::iban_length(std::string_view(country, 2));
        std::string compact;
        std::size_t j = i;
        // For an unknown country the length is 0 and the loop is skipped, leaving compact empty.
        // Otherwise it stops as soon as the country's length is reached, so further digits are
        // left for the boundary check.
        while (length != 0 && j < n && compact.size() < length) {
            const std::uint32_t c = cp[j];
            if (is_capital(c) || is_digit(c)) {
                compact += static_cast<char>(c);
                // A blank is stepped over if a capital or digit follows directly; two blanks
                // therefore end the reading. In "GB82 WEST 1234 5698 7654 32", 22 characters are
                // gathered while j moves over 27.
                ++j;
            } else if (c == ' ' && !compact.empty() && j + 1 < n && (is_capital(cp[j + 1]) || is_digit(cp[j + 1]))) {
                ++j;
            } else {
                break;
            }
        }
        // The cheap tests of length and boundary come before the check digits, and a number cut
        // short does not reach iban_is_valid.
        if (length != 0 && compact.size() == length && (j >= n || !is_letter_or_digit(cp[j])) &&
            dlib::iban_is_valid(compact)) {
            out.push_back({i, j, KIND_IBAN, 0.99, 0, 0});
            // The code point at j, if there is one, is no letter or digit, so no number can start
            // there and it may be skipped.
            i = j + 1;
        } else {
            // A failed start moves on by one place, since a real number may begin inside the
            // stretch just read.
            ++i;
        }
    }
}

TEST(find_iban_candidates, the_walk_past_digit_runs_finds_what_every_position_finds)
{
    std::mt19937 random(11);
    std::size_t found = 0;
    // Numbers whole, grouped, cut short, with a wrong key, run into letters
    // or digits, and country codes before runs of digits.
    contact_test::expect_walks_agree(
        random,
        {"FR1420041010050500013M02606", "FR14 2004 1010 0505 0001 3M02 606", "DE89370400440532013000",
         "DE89 3704 0044 0532 0130 00", "GB82WEST12345698765432", "NO9386011117947", "MT84MALT011000012345MTLCAST001S",
         "DE89370400440532013001", "FR76", "DE89", "XX12", "3704", "0044 ", "12", "A", "ZZ", "9"},
        24, 4000, dlib::find_iban_candidates, ibans_at_every_position, found);
    // Agreement alone would also hold if neither walk found a thing, so a minimum of finds is
    // demanded.
    EXPECT_GT(found, 1000u);
}

}  // namespace
