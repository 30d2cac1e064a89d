/*
 * Checks the reading of French social security numbers (NIR), company numbers, payment cards and
 * telephone numbers from running text. Tables pair a text with the spans expected of one kind, and
 * with_key builds numbers whose key is right, so that a refusal can be traced to another rule. Two
 * further tests draw random texts from fixed seeds. One compares company_number_end with a plain
 * reading by digit groups, the other checks that the prefilter does not refuse a place where
 * french_number_at reads a number.
 */
#include "engine/detect/contact/french_numbers.h"

#include "engine/detect/frame/number_reading.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

#include "tests/engine/detect/contact/contact_table.inc"

using contact_test::found;
using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

// Returns the candidates of every enabled kind together; callers filter with values_of, or look at
// the whole list to show that no second kind claimed the same digits.
std::vector<found> numbers(std::string_view text, const dlib::contact_scope& scope = contact_test::all_kinds())
{
    return run(dlib::find_french_number_candidates, text, scope);
}

// A NIR with its right key: 97 minus the 13 digits (2A and 2B read as 19
// and 18) modulo 97.
std::string with_key(std::string number)
{
    // The letters are replaced in a copy, since the returned number must keep its 2A or 2B. The
    // number needs at least seven characters, and what remains after the replacement must be
    // digits for std::stoull.
    std::string digits = number;
    if (digits[5] == '2' && digits[6] == 'A')
        digits.replace(5, 2, "19");
    if (digits[5] == '2' && digits[6] == 'B')
        digits.replace(5, 2, "18");
    unsigned long long value = std::stoull(digits);
    // The key lies between 1 and 97, never 0, because the remainder is at most 96. For
    // 1850275123456 the remainder is 72, so the key is 25 and the whole number is 185027512345625.
    const unsigned key = 97 - static_cast<unsigned>(value % 97);
    // A key below 10 gets a leading zero, which keeps the result at 15 characters for 13 given.
    return number + (key < 10 ? "0" : "") + std::to_string(key);
}

TEST(fr_nir_key, published_key_rule)
{
    EXPECT_TRUE(dlib::pii_checks::fr_nir_key("255081416802538"));   // a published example
    EXPECT_FALSE(dlib::pii_checks::fr_nir_key("255081416802539"));
    EXPECT_TRUE(dlib::pii_checks::fr_nir_key(with_key("1850275123456")));
    EXPECT_TRUE(dlib::pii_checks::fr_nir_key(with_key("269052A012345")));
    // 2A is read as 19: the key of the number written with 19 is the key
    // of the number written with 2A, and not the key of "20".
    std::string written_19 = with_key("2690519012345");
    // std::string::replace changes written_19 in place and returns it, so the key computed for 19
    // is now checked behind 2A.
    EXPECT_TRUE(dlib::pii_checks::fr_nir_key(written_19.replace(5, 2, "2A")));
    EXPECT_FALSE(dlib::pii_checks::fr_nir_key(with_key("2690520012345").replace(5, 2, "2A")));
    // Malformed input is refused with false: a letter pair other than 2A or 2B, 14 characters
    // instead of 15, and the empty string.
    EXPECT_FALSE(dlib::pii_checks::fr_nir_key("26905xA01234567"));
    EXPECT_FALSE(dlib::pii_checks::fr_nir_key("25508141680253"));
    EXPECT_FALSE(dlib::pii_checks::fr_nir_key(""));
}

TEST(find_french_number_candidates, nir_writings)
{
    const std::string nir = with_key("1850275123456");  // 1 85 02 75 123 456 key
    const std::string corsica = with_key("269052A012345");
    // The groups may be parted by single blanks, dots or a no-break space, even mixed, and the
    // value comes back with its separators as written. Two blanks in a row end the reading. A
    // digit or letter glued to the key refuses the number, while a separate group after it, as in
    // the row ending in " 12", is left out of the span.
    const struct
    {
        std::string text;
        list expected;
    } rows[] = {
        {"NIR " + nir, {nir}},
        {nir.substr(0, 1) + " " + nir.substr(1, 2) + " " + nir.substr(3, 2) + " " + nir.substr(5, 2) + " " +
             nir.substr(7, 3) + " " + nir.substr(10, 3) + " " + nir.substr(13),
         {nir.substr(0, 1) + " " + nir.substr(1, 2) + " " + nir.substr(3, 2) + " " + nir.substr(5, 2) + " " +
          nir.substr(7, 3) + " " + nir.substr(10, 3) + " " + nir.substr(13)}},
        {nir.substr(0, 5) + "." + nir.substr(5, 5) + "\xC2\xA0" + nir.substr(10),
         {nir.substr(0, 5) + "." + nir.substr(5, 5) + "\xC2\xA0" + nir.substr(10)}},
        {corsica, {corsica}},
        {corsica.substr(0, 5) + " " + corsica.substr(5), {corsica.substr(0, 5) + " " + corsica.substr(5)}},
        {nir + " 12", {nir}},
        {nir.substr(0, 5) + "  " + nir.substr(5), {}},
        {nir + "7", {}},
        {nir + "a", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(values_of(numbers(row.text), KIND_NIR), row.expected) << row.text;

    // Index 6 is the letter of 2A; in lower case the number is refused although its key is
    // unchanged.
    std::string lower = corsica;
    lower[6] = 'a';
    EXPECT_TRUE(values_of(numbers(lower), KIND_NIR).empty());
    // Months 13 to 19 and 43 to 49 are no months, even with the right key.
    EXPECT_TRUE(values_of(numbers(with_key("1851575123456")), KIND_NIR).empty());
    EXPECT_TRUE(values_of(numbers(with_key("1854575123456")), KIND_NIR).empty());
    // The month 25 passes, which shows that the refusals above come from the month and not from
    // the way with_key builds the number.
    EXPECT_EQ(values_of(numbers(with_key("1852575123456")), KIND_NIR).size(), 1u);
    // A wrong key.
    std::string wrong = nir;
    // Adds one to the last key digit and turns 9 into 0, so that the character stays a digit and
    // the key is the sole thing wrong.
    wrong[14] = wrong[14] == '9' ? '0' : static_cast<char>(wrong[14] + 1);
    EXPECT_TRUE(values_of(numbers(wrong), KIND_NIR).empty());

    // The list is not filtered here: exactly one candidate means that the 15 digits are not
    // reported a second time as a card, company or telephone number.
    const auto all = numbers(nir);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].score, 0.97);
}

TEST(find_french_number_candidates, siren_and_siret)
{
    // Luhn's sum doubles every second digit from the right and takes 9 off results above 9. For
    // 732829320 that gives 0+4+3+9+2+7+2+6+7 = 40, a multiple of 10.
    const std::string siren = "732829320";         // Luhn-valid
    const std::string siret = "73282932000074";    // Luhn-valid
    ASSERT_TRUE(dlib::pii_checks::luhn(siren));
    ASSERT_TRUE(dlib::pii_checks::luhn(siret));
    // Nine digits alone are too weak a sign, so a SIREN needs a cue word before it, near or some
    // words away. Fourteen digits pass without such a cue, but at 0.6 instead of 0.95. A cue does
    // not make up for a failed Luhn check, as the last row shows.
    const struct
    {
        std::string text;
        list expected;
        double score;
    } rows[] = {
        {"SIREN " + siren, {siren}, 0.95},
        {"RCS Paris 732 829 320", {"732 829 320"}, 0.95},
        {"immatriculée au registre sous le n° " + siren, {siren}, 0.95},
        {siren, {}, 0},
        {"SIRET : 732 829 320 00074", {"732 829 320 00074"}, 0.95},
        {"numéro " + siret, {siret}, 0.6},
        {"SIREN 732829321", {}, 0},
    };
    for (const auto& row : rows) {
        const auto all = numbers(row.text);
        EXPECT_EQ(values_of(all, KIND_SIRET), row.expected) << row.text;
        // Other kinds in the list are passed over, since row.score holds for company numbers
        // alone.
        for (const auto& f : all)
            if (f.kind == KIND_SIRET) {
                EXPECT_EQ(f.score, row.score) << row.text;
            }
    }
}

// Card numbers of each issuer length completed by stdnum.luhn; the same
// numbers with a wrong last digit yield no card.
TEST(find_french_number_candidates, reference_cards)
{
    for (const auto& row : card_rows) {
        // A row whose span starts with the terminating zero expects no card; otherwise the span
        // itself is the one expected value.
        const list expected = *row.span ? list{row.span} : list{};
        EXPECT_EQ(values_of(numbers(std::string("Carte ") + row.text + " exp."), KIND_CARD), expected) << row.text;
    }
}

TEST(find_french_number_candidates, card_rules)
{
    const std::string card = "4111 1111 1111 1111";
    // One separator must run through the whole card, so blanks mixed with a hyphen are refused.
    // Four digits after the card are left out of the span, as with an expiry date, but five refuse
    // it. The words IMEI and SIM before the number refuse it too. The row of sixteen fives fails
    // Luhn's check, its sum being 48.
    const struct
    {
        std::string text;
        list expected;
    } rows[] = {
        {card, {card}},
        {"4111-1111-1111-1111", {"4111-1111-1111-1111"}},
        {card + " 1225", {card}},
        {card + " 12254", {}},
        {"IMEI " + card, {}},
        {"carte SIM 4111111111111111", {}},
        {"36000000000008", {"36000000000008"}},
        {"35000000000009", {}},
        {"3111111111111111117", {}},
        {"4444444444444448", {"4444444444444448"}},
        {"5555555555555555", {}},
        {"4111 1111-1111 1111", {}},
    };
    // Both 14-digit numbers pass Luhn's check with a sum of 20, so the different outcome in the
    // table, 36 accepted and 35 refused, must come from the leading digits.
    ASSERT_TRUE(dlib::pii_checks::luhn("36000000000008"));
    ASSERT_TRUE(dlib::pii_checks::luhn("35000000000009"));
    for (const auto& row : rows)
        EXPECT_EQ(values_of(numbers(row.text), KIND_CARD), row.expected) << row.text;
    const auto all = numbers(card);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].score, 0.95);
}

TEST(find_french_number_candidates, telephone_paths)
{
    // Grouping decides how much the surroundings count. Pairs such as "06 12 34 56 78" pass even
    // after "N°", while "061 234 5678" passes alone but not after "contrat". A bare "612 345 678"
    // is refused before a currency sign or a counted noun. A dot after the number refuses it if a
    // digit follows, but not if a blank does; a hyphen before it refuses it after a digit, but not
    // after a blank.
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"+33 6 12 34 56 78", {"+33 6 12 34 56 78"}},
        {"Appelez +33 (0)6 12 34 56 78.", {"+33 (0)6 12 34 56 78"}},
        {"+ 33 6 12 34 56 78", {}},
        {"0033 6 12 34 56 78", {"0033 6 12 34 56 78"}},
        {"0003 6 12 34 56 78", {}},
        {"06 12 34 56 78", {"06 12 34 56 78"}},
        {"06.12.34.56.78", {"06.12.34.56.78"}},
        {"0612345678", {"0612345678"}},
        {"06-12-34-56-78", {"06-12-34-56-78"}},
        {"061 234 5678", {"061 234 5678"}},
        {"contrat 061 234 5678", {}},
        {"N° 06 12 34 56 78", {"06 12 34 56 78"}},
        {"contrat n° 0612 345 678", {}},
        {"contrat 0612 34 56 78", {}},
        {"dossier n° 0612 34 56 78", {}},
        {"02 000 000", {}},
        {"612 345 678 €", {}},
        {"612 345 678 habitants", {}},
        {"612 345 678", {"612 345 678"}},
        {"91 123 45 67", {"91 123 45 67"}},
        {"347 123 4567", {"347 123 4567"}},
        {"612-345-678", {}},
        {"01/1998 1234", {}},
        {"06 12 34 56 78a", {}},
        {"06 12 34 56 78.9", {}},
        {"06 12 34 56 78. Merci", {"06 12 34 56 78"}},
        {"x06 12 34 56 78", {}},
        {"1,06 12 34 56 78", {}},
        {"3-06 12 34 56 78", {}},
        {"a -06 12 34 56 78", {"06 12 34 56 78"}},
        {"1 000 000", {}},
        {"02/1234 5678", {"02/1234 5678"}},
        // An Italian mobile number may hold a group of zeros; amounts do not pass.
        {"333 000 8025", {"333 000 8025"}},
        {"347 000 0000", {"347 000 0000"}},
        {"333 000 000", {}},
        {"3 000 000", {}},
        {"300 000 000 0", {}},
        {"333-000-8025", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(values_of(numbers(row.text), KIND_PHONE), row.expected) << row.text;
    const auto all = numbers("06 12 34 56 78");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].score, 0.9);
    EXPECT_EQ(all[0].bonus, 1);
}

TEST(find_french_number_candidates, disabled_kinds)
{
    // Filtered by kind, since with cards off the same digits might still be read as something
    // else; the next check demands an empty list.
    EXPECT_TRUE(values_of(numbers("4111 1111 1111 1111", contact_test::without(KIND_CARD)), KIND_CARD).empty());
    EXPECT_TRUE(numbers("06 12 34 56 78", contact_test::without(KIND_PHONE)).empty());
    // A scope left as constructed must give nothing for this text, even for the number behind its
    // cue word.
    dlib::contact_scope none;
    EXPECT_TRUE(numbers("SIREN 732829320 06 12 34 56 78", none).empty());
}

TEST(in_reference_context, nouns_and_labels_before_a_number)
{
    const struct
    {
        const char* text;
        bool expected;
    } rows[] = {
        {"contrat 0612", true},
        {"Facture n° 0612", true},
        {"votre numéro de dossier : 0612", true},
        {"Kundennummer: 0612", true},
        {"ref#0612", true},
        {"appelez le 0612", false},
        {"0612", false},
        {"dossier de de de de 0612", false},  // the noun is a fifth word
    };
    for (const auto& row : rows) {
        const decoded_text text(row.text, true);
        // Each text ends in the four digits 0612, so size() - 4 is the place where the number
        // starts. It counts code points, which is why the "°" and "é" in some rows do not shift
        // it.
        EXPECT_EQ(dlib::in_reference_context(text, text.size() - 4), row.expected) << row.text;
    }
}

}  // namespace

namespace
{

// The company numbers as they were read first: the digit groups of
// read_digit_groups, then the count, the boundary and the Luhn check.
std::size_t company_number_by_groups(const decoded_text& text, std::size_t p, std::size_t& digit_count)
{
    // Single blanks may part the groups, and 14 is the limit passed for the digits. The count is
    // handed back even when the number is refused, because the test compares it as well.
    const digit_reading r = read_digit_groups(text, p, " ", 14);
    digit_count = r.count;
    const std::size_t end = r.end_or(p);
    // Past the end of the text a 0 stands in for the next code point, so a number that closes the
    // text meets the boundary rule. The return value 0 can mean "none" because an accepted end
    // lies at least nine places after p.
    if ((digit_count != 9 && digit_count != 14) || is_letter_or_digit(end < text.size() ? text.code_points[end] : 0) ||
        !dlib::pii_checks::luhn(r.read()))
        return 0;
    return end;
}

// At every digit of texts of digit groups: runs of 9 and 14 digits with and
// without Luhn's check, one more or less, blanks single and doubled, other
// separators, and the text's edge or any other code point after them.
TEST(company_number_end, counting_the_digits_reads_as_the_digit_groups)
{
    // The single blank is listed twice and so is drawn twice as often, which joins more pieces
    // into longer groups. The byte 0xFF never occurs in valid UTF-8 and tests the reading next to
    // broken input.
    const std::string_view pieces[] = {"732 829 320", "73282932000074", "732 829 320 00074", "732829321",
                                       "1", "23", "4567", " ", " ", "  ", "-", ".", "a", "\xC2\xA0",
                                       "\xD9\xA3", "\xE2\x80\x8B", "<SIRET_1>", "\xFF"};
    // The standard fixes the output of std::mt19937 for a given seed, and the draws use % instead
    // of a distribution, so a failing text comes up again on each run.
    std::mt19937 random(23);
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string utf8;
        for (int k = static_cast<int>(random() % 16); k > 0; --k)
            utf8 += pieces[random() % std::size(pieces)];
        const decoded_text text(utf8, true);
        for (std::size_t p = 0; p < text.size(); ++p) {
            // Both readings are compared from ASCII digits alone, also from digits in the middle
            // of a number, where the two must still agree.
            if (text.code_points[p] < '0' || text.code_points[p] > '9')
                continue;
            std::size_t expected_count = 0;
            std::size_t count = 0;
            const std::size_t expected = company_number_by_groups(text, p, expected_count);
            ASSERT_EQ(dlib::company_number_end(text, p, count), expected) << utf8 << " at " << p;
            ASSERT_EQ(count, expected_count) << utf8 << " at " << p;
            found += expected != 0;
        }
    }
    // Two readers that find nothing would agree as well; this floor shows that the random texts
    // held enough real numbers.
    EXPECT_GT(found, 1000u);
}

}  // namespace

namespace
{

// At every digit and '+' of texts of numbers of each kind, whole, cut
// short or run together across every separator the readers take: where
// the prefilter refuses a place, the readers find nothing there.
TEST(may_start_french_number, refuses_only_places_where_no_number_is_read)
{
    const std::string nir = with_key("1850275123456");
    const std::string corsican = with_key("285022A123456");
    // These views point into nir and corsican, which must therefore outlive the array and stay
    // unchanged.
    const std::string_view pieces[] = {nir, corsican, "1 85 02 75 123 456", "2A", "2B", "732 829 320",
                                       "73282932000074", "4111 1111 1111 1111", "4111-1111-1111-111", "+33 6",
                                       "06 12 34 56 78", "06.12.34.56", "0033 6 12 34", "(0)", "612 345 678",
                                       "91 123 45", "347 123 4567", "02/1234 5678", "1", "23", "4567", " ", " ",
                                       "-", ".", "/", "+", "a", "A", "B", "\xC2\xA0", "siren ", "\xE2\x80\x8B", "\xFF"};
    std::mt19937 random(29);
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string utf8;
        for (int k = static_cast<int>(random() % 12); k > 0; --k)
            utf8 += pieces[random() % std::size(pieces)];
        const decoded_text text(utf8, true);
        for (std::size_t p = 0; p < text.size(); ++p) {
            const std::uint32_t c = text.code_points[p];
            if ((c < '0' || c > '9') && c != '+')
                continue;
            dlib::contact_candidate number;
            const bool read = dlib::french_number_at(contact_test::all_kinds(), text, p, number);
            // The check runs one way. The prefilter may let a place pass where nothing is read,
            // which merely costs time, but a refusal where a number is read would lose that
            // number.
            if (!dlib::may_start_french_number(text, p)) {
                ASSERT_FALSE(read) << utf8 << " at " << p << ": " << number.kind;
            }
            // The reader is called at each digit or '+', whatever the prefilter says, so this
            // counts the real numbers met and not the places let through.
            found += read;
        }
    }
    EXPECT_GT(found, 1000u);
}

}  // namespace
