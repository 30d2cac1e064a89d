/*
 * Checks the functions that replace a value with an enciphered one of the same form, and turn it
 * back. Each takes a pseudonymizer, a value, an output text and a flag that is true to encipher
 * and false to decipher, and returns false when it refuses the value. One table of sample values
 * feeds both the round-trip test and the test of key and context; the other tests look at single
 * kinds and at what must stay in place. Check digits are verified with reference code written here
 * or in the fixture, and for IBANs also with a table of known answers.
 */
#include "engine/pseudonymize/substitutes.h"

#include "engine/pseudonymize/iban_check.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using test_support::make_pseudonymizer;
    using test_support::only_digits;
    using test_support::reference_luhn;

    using substitute_function = std::function<bool(const dlib::pseudonymizer&, std::string_view, std::string&, bool)>;

    // Fixes the kind and leaves the signature that substitute_geo, substitute_plate and the like
    // already have, so a table row can hold either. The kind is captured by value because the
    // function outlives this call.
    substitute_function of_kind(entity_kind kind)
    {
        return [kind](const dlib::pseudonymizer& p, std::string_view v, std::string& out, bool e) {
            return dlib::format_preserving_substitute(p, kind, v, out, e);
        };
    }

    // Does the same for substitute_identifier, whose two extra flags come after the direction: the
    // first for the UUID reading, the second for the Luhn reading.
    substitute_function identifier(bool uuid, bool luhn)
    {
        return [uuid, luhn](const dlib::pseudonymizer& p, std::string_view v, std::string& out, bool e) {
            return dlib::substitute_identifier(p, v, out, e, uuid, luhn);
        };
    }

    // One sample for the table-driven tests. The name serves only to tell in a failure message
    // which row went wrong.
    struct round_trip_row
    {
        const char* name;
        substitute_function function;
        std::string value;
    };

    // Values with a check digit or key must be correct ones, because enciphering refuses a card,
    // NIR, SIRET, IBAN or Luhn identifier that fails its test. A new row must also encipher to
    // something other than itself and differ under the other key and context used below, which a
    // value with very few free digits may not do.
    std::vector<round_trip_row> round_trip_rows()
    {
        return {
            {"card in groups", of_kind(KIND_CARD), "4111 1111 1111 1111"},
            {"card with dashes", of_kind(KIND_CARD), "5500-0055-5555-5559"},
            {"card of 15 digits", of_kind(KIND_CARD), "378282246310005"},
            {"card of 13 digits", of_kind(KIND_CARD), "4222222222222"},
            {"card with no-break spaces", of_kind(KIND_CARD), "4012\u00a08888\u00a08888\u00a01881"},
            {"card with narrow no-break spaces", of_kind(KIND_CARD), "6011\u202f1111\u202f1111\u202f1117"},
            {"phone +33", of_kind(KIND_PHONE), "+33 6 12 34 56 78"},
            {"phone 0033", of_kind(KIND_PHONE), "0033 6 12 34 56 78"},
            {"phone national", of_kind(KIND_PHONE), "06.12.34.56.78"},
            {"phone +1", of_kind(KIND_PHONE), "+1 (212) 555-0134"},
            {"phone +44", of_kind(KIND_PHONE), "+44 20 7946 0958"},
            {"phone +49", of_kind(KIND_PHONE), "+49 30 901820"},
            {"phone +352", of_kind(KIND_PHONE), "+352 26 12 34 56"},
            {"phone short", of_kind(KIND_PHONE), "+1 5551234"},
            {"IBAN FR printed", of_kind(KIND_IBAN), "FR76 3000 6000 0112 3456 7890 189"},
            {"IBAN FR letters", of_kind(KIND_IBAN), "FR1420041010050500013M02606"},
            {"IBAN DE", of_kind(KIND_IBAN), "DE89 3704 0044 0532 0130 00"},
            {"IBAN GB", of_kind(KIND_IBAN), "GB82 WEST 1234 5698 7654 32"},
            {"IBAN MT", of_kind(KIND_IBAN), "MT84MALT011000012345MTLCAST001S"},
            {"IBAN NO", of_kind(KIND_IBAN), "NO9386011117947"},
            {"NIR", of_kind(KIND_NIR), "2 55 08 14 168 025 38"},
            {"NIR compact", of_kind(KIND_NIR), "184127645108946"},
            {"NIR Corsica 2A", of_kind(KIND_NIR), "1 85 05 2A 123 456 33"},
            {"NIR Corsica 2B", of_kind(KIND_NIR), "285052B98765482"},
            {"SIRET", of_kind(KIND_SIRET), "732 829 320 00074"},
            {"SIREN", of_kind(KIND_SIRET), "552 081 317"},
            {"UUID capitals", identifier(true, false), "123E4567-E89B-12D3-A456-426614174000"},
            {"UUID small", identifier(true, false), "f47ac10b-58cc-4372-a567-0e02b2c3d479"},
            {"identifier capitals", identifier(true, false), "AB-1234-XY"},
            {"identifier mixed case", identifier(true, false), "aB3dE9x"},
            {"identifier digits", identifier(true, false), "2024/000123"},
            {"identifier Luhn", identifier(true, true), "4992 7398 716"},
            {"MAC colons", dlib::substitute_hex_identifier, "00:1A:2B:3C:4D:5E"},
            {"MAC dashes small", dlib::substitute_hex_identifier, "a4-5e-60-e8-12-34"},
            {"MAC dots all decimal", dlib::substitute_hex_identifier, "0050.5612.3456"},
            {"plate", dlib::substitute_plate, "AB-123-CD"},
            {"plate small", dlib::substitute_plate, "zz 999 zz"},
            {"plate lowest", dlib::substitute_plate, "AA-000-AA"},
            {"coordinates", dlib::substitute_geo, "48.8566, 2.3522"},
            {"coordinates signed", dlib::substitute_geo, "-33.8688, 151.2093"},
            {"coordinates in degrees", dlib::substitute_geo, "48\u00b051\u203224\u2033N 2\u00b021\u203207\u2033E"},
        };
    }

    TEST(substitutes, every_kind_deciphers_back_to_the_value)
    {
        // The same object enciphers and deciphers, since both directions need the same key and
        // context.
        const auto p = make_pseudonymizer();
        for (const auto& row : round_trip_rows()) {
            std::string substitute, back;
            // A refused value ends the whole test, as the checks after it would only compare empty
            // texts.
            ASSERT_TRUE(row.function(*p, row.value, substitute, true)) << row.name;
            // Sizes are in bytes, so a separator of several bytes must come through whole as well.
            EXPECT_EQ(substitute.size(), row.value.size()) << row.name;
            EXPECT_NE(substitute, row.value) << row.name;
            ASSERT_TRUE(row.function(*p, substitute, back, false)) << row.name;
            EXPECT_EQ(back, row.value) << row.name;
        }
    }

    // The readings a restore tries for an identifier body: each distinct,
    // in order, none made after one is taken; the Luhn one only for 8 digits
    // or more that pass the Luhn test, the UUID's second one only for a UUID
    // holding a letter.
    TEST(substitutes, identifier_readings_are_made_once_each_and_only_when_needed)
    {
        const auto p = make_pseudonymizer();
        // Deciphers a body under one chosen pair of flags and so gives the reading that
        // restore_identifier should offer. The tests below use (true, false) for the first
        // reading, (false, true) for the Luhn one and (false, false) for a UUID read as a plain
        // identifier.
        const auto made = [&](std::string_view body, bool uuid, bool luhn) {
            std::string out;
            EXPECT_TRUE(dlib::substitute_identifier(*p, body, out, false, uuid, luhn)) << body;
            return out;
        };
        struct row
        {
            std::string body;
            std::vector<std::string> readings;
        };
        const std::string digit_uuid = "12345678-1234-1234-1234-123456789012";
        // This UUID has digits only, so it gets no plain second reading. Whether it gets a Luhn
        // reading is worked out from its digits instead of being written down.
        std::vector<std::string> digit_uuid_readings = {made(digit_uuid, true, false)};
        if (reference_luhn(only_digits(digit_uuid))) digit_uuid_readings.push_back(made(digit_uuid, false, true));
        // 1234566 passes the Luhn test (6 + 3 + 5 + 8 + 3 + 4 + 1 = 30) but has 7 digits, so it
        // has one reading, while 4992 7398 717 is long enough but fails the test. The last three
        // bodies have none: one is too short, one holds a non-ASCII letter and one a '+'. The
        // literal with the letter is split so that the digits after \xA9 are not read as part of
        // the escape.
        const std::vector<row> rows = {
            {"4992 7398 716", {made("4992 7398 716", true, false), made("4992 7398 716", false, true)}},
            {"4992 7398 717", {made("4992 7398 717", true, false)}},
            {"49927398716", {made("49927398716", true, false), made("49927398716", false, true)}},
            {"1234566", {made("1234566", true, false)}},
            {"AB-1234-XY", {made("AB-1234-XY", true, false)}},
            {"aB3dE9x", {made("aB3dE9x", true, false)}},
            {"f47ac10b-58cc-4372-a567-0e02b2c3d479",
             {made("f47ac10b-58cc-4372-a567-0e02b2c3d479", true, false),
              made("f47ac10b-58cc-4372-a567-0e02b2c3d479", false, false)}},
            {digit_uuid, digit_uuid_readings},
            {"12345", {}},
            {"123\xC3\xA9" "456789", {}},
            {"1234+5678", {}},
        };
        for (const row& r : rows) {
            std::vector<std::string> offered;
            // Returning false refuses the candidate and asks for the next, so this pass collects
            // the full list. With nothing taken, the call itself must return false.
            EXPECT_FALSE(dlib::restore_identifier(*p, r.body, [&](std::string& c) {
                offered.push_back(c);
                return false;
            })) << r.body;
            EXPECT_EQ(offered, r.readings) << r.body;
            // Comparing neighbours is enough to find a repeat, as no row here has more than two
            // readings.
            for (std::size_t k = 1; k < offered.size(); ++k) EXPECT_NE(offered[k], offered[k - 1]) << r.body;
            // Rows without readings stop here, because readings[0] and back() below need at least
            // one element.
            if (r.readings.empty()) continue;
            // The first reading taken ends the search.
            std::size_t asked = 0;
            std::string taken;
            EXPECT_TRUE(dlib::restore_identifier(*p, r.body, [&](std::string& c) {
                ++asked;
                taken = c;
                return true;
            })) << r.body;
            // One call only: the second reading is not even offered once the first is taken.
            EXPECT_EQ(asked, 1u) << r.body;
            EXPECT_EQ(taken, r.readings[0]) << r.body;
            // The last reading is found when the others are refused.
            EXPECT_TRUE(dlib::restore_identifier(*p, r.body, [&](std::string& c) { return c == r.readings.back(); }))
                << r.body;
        }
    }

    TEST(substitutes, depend_on_the_key_and_context_only)
    {
        const auto p = make_pseudonymizer();
        // A second object from the same key and context must give the same text, so a substitute
        // may not depend on random input or on what an object did before.
        const auto same = make_pseudonymizer();
        // This key differs from the default one in its thirty middle bytes; the two end bytes are
        // the same.
        const auto other_key = make_pseudonymizer(test_support::test_key('\x01'));
        const auto other_context = make_pseudonymizer(test_support::test_key(), "clinic-b");
        for (const auto& row : round_trip_rows()) {
            std::string a, b, c, d;
            ASSERT_TRUE(row.function(*p, row.value, a, true)) << row.name;
            ASSERT_TRUE(row.function(*same, row.value, b, true)) << row.name;
            ASSERT_TRUE(row.function(*other_key, row.value, c, true)) << row.name;
            ASSERT_TRUE(row.function(*other_context, row.value, d, true)) << row.name;
            EXPECT_EQ(a, b) << row.name;
            // Two keys can by chance give the same substitute for a short value. The keys are
            // fixed, so the outcome for these rows is the same on each run.
            EXPECT_NE(a, c) << row.name;
            EXPECT_NE(a, d) << row.name;
        }
    }

    // Positions where two texts of one length differ.
    std::string changed_mask(const std::string& a, const std::string& b)
    {
        // For example "AB1" against "AB7" gives "..x". The loop runs over a, so b must be at least
        // as long.
        std::string mask;
        for (std::size_t i = 0; i < a.size(); ++i) mask.push_back(a[i] == b[i] ? '.' : 'x');
        return mask;
    }

    TEST(substitutes, cards_keep_the_issuer_prefix_and_pass_luhn)
    {
        const auto p = make_pseudonymizer();
        for (const std::string value : {"4111 1111 1111 1111", "5500-0055-5555-5559", "378282246310005",
                                        "3530111333300000", "6011111111111117"}) {
            // The list covers 16 digits in three layouts and a 15-digit card, so neither the
            // length nor the separators may be assumed.
            std::string out;
            ASSERT_TRUE(dlib::substitute_card(*p, value, out, true)) << value;
            EXPECT_TRUE(reference_luhn(only_digits(out))) << out;
            // The first six digits stay and the last is computed again, so of 16 digits the nine
            // in between are free to change.
            EXPECT_EQ(only_digits(out).substr(0, 6), only_digits(value).substr(0, 6));
            for (std::size_t i = 0; i < value.size(); ++i)
                if (value[i] == ' ' || value[i] == '-') { EXPECT_EQ(out[i], value[i]) << out; }
        }
        std::string out;
        // In order: 12 digits and 20 digits, both outside the accepted lengths, a letter, a wrong
        // check digit, and a separator that is neither space nor dash.
        for (const std::string refused : {"4111 1111 1111", "41111111111111111111", "4111 1111 1111 111A",
                                          "4111 1111 1111 1112", "4111/1111/1111/1111"})
            EXPECT_FALSE(dlib::substitute_card(*p, refused, out, true)) << refused;
        // Deciphering does not test the check digit.
        EXPECT_TRUE(dlib::substitute_card(*p, "4111 1111 1111 1112", out, false));
    }

    TEST(substitutes, non_ascii_spaces_stay_in_place)
    {
        const auto p = make_pseudonymizer();
        const std::string value = "4012\u00a08888\u202f8888\u00a01881";
        std::string out;
        ASSERT_TRUE(dlib::format_preserving_substitute(*p, KIND_CARD, value, out, true));
        ASSERT_EQ(out.size(), value.size());
        // Offsets count UTF-8 bytes: U+00A0 takes two and U+202F three. Four digits put the first
        // space at 4, the next group fills 6 to 9, the narrow space 10 to 12, the third group 13
        // to 16 and the last space 17 and 18.
        EXPECT_EQ(out.substr(4, 2), "\u00a0");
        EXPECT_EQ(out.substr(10, 3), "\u202f");
        EXPECT_EQ(out.substr(17, 2), "\u00a0");
        EXPECT_TRUE(reference_luhn(only_digits(out)));
        // The kind's own function refuses the non-ASCII value; other kinds are not dispatched.
        EXPECT_FALSE(dlib::substitute_card(*p, value, out, true));
        // The same coordinates are accepted by substitute_geo in the table above, so it is the
        // kind that is refused here and not the value.
        EXPECT_FALSE(dlib::format_preserving_substitute(*p, KIND_GEO, "48.8566, 2.3522", out, true));
    }

    // Phones printed with non-breaking hyphens, dashes or no-break spaces get
    // a phone-shaped substitute: every non-digit stays, the digits are
    // enciphered and come back.
    TEST(substitutes, phones_with_non_ascii_separators_keep_them)
    {
        const auto p = make_pseudonymizer();
        // The list covers the hyphens and dashes U+2010, U+2011, U+2013 and U+2212 and the spaces
        // U+00A0, U+202F and U+2009, alone and mixed with ASCII separators.
        for (const std::string value : {"06\u201112\u201134\u201156\u201178", "06\u00a012\u00a034\u00a056\u00a078",
                                        "06\u202f12\u202f34\u202f56\u202f78", "+33\u00a06\u201112\u201134\u201156\u201178",
                                        "06\u201012\u201034\u201056\u201078", "+1 (212) 555\u20130134",
                                        "06\u200912\u200934\u200956\u200978", "+49\u221230\u2212901820"}) {
            std::string out;
            ASSERT_TRUE(dlib::format_preserving_substitute(*p, KIND_PHONE, value, out, true)) << value;
            ASSERT_EQ(out.size(), value.size()) << value;
            EXPECT_NE(out, value);
            // No byte of a multi-byte character lies between '0' and '9', so this loop checks each
            // byte of such a separator, not just its place.
            for (std::size_t i = 0; i < value.size(); ++i)
                if (value[i] < '0' || value[i] > '9') { EXPECT_EQ(out[i], value[i]) << value; }
            std::string back;
            ASSERT_TRUE(dlib::format_preserving_substitute(*p, KIND_PHONE, out, back, false)) << out;
            EXPECT_EQ(back, value);
            // The substitute that protection writes is the phone-shaped one.
            std::string tag;
            // substitute_of must choose the same result as the direct call above. The tag is
            // passed along but its content is not looked at.
            EXPECT_EQ(dlib::substitute_of(*p, KIND_PHONE, value, &tag), out) << value;
        }
    }

    TEST(substitutes, phones_keep_their_calling_code_prefix)
    {
        const auto p = make_pseudonymizer();
        struct row
        {
            // The kept part is a lower limit: the test does not ask that the digit after it
            // changes, because an enciphered digit can come out the same.
            std::string value;
            std::string kept;  // the unchanged head of the value
        };
        // Both international spellings, "+33" and "0033", keep the code and one more digit, while
        // the national form keeps "06". The row with "(+7)" shows that a bracket before the plus
        // does not hide the calling code.
        for (const row& r : std::vector<row>{{"+33 6 12 34 56 78", "+33 6"},
                                             {"0033 6 12 34 56 78", "0033 6"},
                                             {"06 12 34 56 78", "06"},
                                             {"5 12 34 56 78", "5"},
                                             {"+1 5551234", "+1"},
                                             {"+44 20 7946 0958", "+44 2"},
                                             {"+352 26 12 34 56", "+352 "},
                                             {"(+7) 495 123 45 67", "(+7) "}}) {
            std::string out;
            ASSERT_TRUE(dlib::substitute_phone(*p, r.value, out, true)) << r.value;
            EXPECT_EQ(out.substr(0, r.kept.size()), r.kept) << out;
            // Every non-digit stays.
            for (std::size_t i = 0; i < r.value.size(); ++i)
                if (r.value[i] < '0' || r.value[i] > '9') { EXPECT_EQ(out[i], r.value[i]) << out; }
        }
        // "+1 5551234": 7 digits, so only the "1" stays (7 - 6).
        std::string out;
        ASSERT_TRUE(dlib::substitute_phone(*p, "+1 5551234", out, true));
        // Skipping the three characters "+1 " leaves the subscriber number, which must not come
        // out unchanged.
        EXPECT_NE(out.substr(3), "5551234");
        // Five digits are too few to encipher, and the next line tests the upper end.
        EXPECT_FALSE(dlib::substitute_phone(*p, "12345", out, true));
        EXPECT_FALSE(dlib::substitute_phone(*p, "+33 6123456789012345678", out, true));  // 21 digits
        // The result can be longer than the text: "" gives 1 and "3" gives 3. A caller has to
        // compare it with the number of digits it really has before using it as an offset.
        EXPECT_EQ(dlib::calling_code_length(""), 1);
        EXPECT_EQ(dlib::calling_code_length("7"), 1);
        EXPECT_EQ(dlib::calling_code_length("3"), 3);
        EXPECT_EQ(dlib::calling_code_length("33"), 2);
        EXPECT_EQ(dlib::calling_code_length("352"), 3);
    }

    // The value is a plain pointer to a literal, which lives as long as the program, so rows can
    // be copied freely.
    struct iban_row
    {
        const char* value;
        bool valid;
    };
    // The rows are included inside the initialiser, so the included file may hold only braced rows
    // with commas, no declarations.
    const iban_row iban_table[] = {
#include "tests/engine/pseudonymize/iban_table.inc"
    };

    TEST(iban_check, agrees_with_python_stdnum)
    {
        for (const auto& row : iban_table) { EXPECT_EQ(dlib::iban_is_valid(row.value), row.valid) << row.value; }
        EXPECT_FALSE(dlib::iban_is_valid("FR14"));
        // 97 * 12 = 1164 leaves 70. A letter counts as its two-digit number, A as 10, in either
        // case, and an empty text as 0.
        EXPECT_EQ(dlib::iban_mod97("1234"), 70u);
        EXPECT_EQ(dlib::iban_mod97("A"), 10u);
        EXPECT_EQ(dlib::iban_mod97("a"), 10u);
        EXPECT_EQ(dlib::iban_mod97(""), 0u);
        // The check digits are 98 minus the remainder modulo 97 of the body followed by the
        // country and "00". The remainder for this German number is 9, giving 98 - 9 = 89.
        EXPECT_EQ(dlib::iban_check_digits("DE", "370400440532013000"), "89");
        EXPECT_EQ(dlib::iban_check_digits("GB", "WEST12345698765432"), "82");
    }

    TEST(substitutes, ibans_keep_their_country_and_pass_the_check)
    {
        const auto p = make_pseudonymizer();
        for (const auto& row : iban_table) {
            std::string out;
            if (!row.valid) {
                // An IBAN that fails validation must be refused, so the rest of the loop runs for
                // valid rows only.
                EXPECT_FALSE(dlib::substitute_iban(*p, row.value, out, true)) << row.value;
                continue;
            }
            ASSERT_TRUE(dlib::substitute_iban(*p, row.value, out, true)) << row.value;
            EXPECT_TRUE(dlib::iban_is_valid(out)) << out;
            EXPECT_EQ(out.substr(0, 2), std::string(row.value).substr(0, 2));
            // Starts at 4 because the country was compared just above and the two check digits are
            // computed again. From there on a letter must stay a letter and a digit a digit, since
            // the country's format fixes which stands where.
            for (std::size_t i = 4; i < out.size(); ++i) {
                const bool letter = row.value[i] >= 'A' && row.value[i] <= 'Z';
                EXPECT_EQ(out[i] >= 'A' && out[i] <= 'Z', letter) << out;
            }
        }
        std::string out;
        ASSERT_TRUE(dlib::substitute_iban(*p, "GB82 WEST 1234 5698 7654 32", out, true));
        // The substitute's own check digits are put into the expected text, because they follow
        // from the new body and cannot be known beforehand.
        EXPECT_EQ(out.substr(0, 10), "GB" + out.substr(2, 2) + " WEST ");  // four letters stay
        // iban_mod97 reads small letters like capitals, but substitute_iban refuses them, and
        // dashes too. The third value is too short for its country.
        EXPECT_FALSE(dlib::substitute_iban(*p, "gb82 west 1234 5698 7654 32", out, true));
        EXPECT_FALSE(dlib::substitute_iban(*p, "GB82-WEST-1234-5698-7654-32", out, true));
        EXPECT_FALSE(dlib::substitute_iban(*p, "GB82WEST1234", out, true));
    }

    // The key of a social-security number computed again: 97 minus the 13
    // characters (2A read as 19, 2B as 18) modulo 97.
    std::string reference_nir_key(std::string first13)
    {
        // Characters 5 and 6 are the department. After 2A has become 19, character 6 is a digit,
        // so the second test cannot match as well. The text is a copy, so the caller's stays as it
        // was.
        if (first13[6] == 'A' || first13[6] == 'a') first13.replace(5, 2, "19");
        if (first13[6] == 'B' || first13[6] == 'b') first13.replace(5, 2, "18");
        // The key runs from 1 to 97, as a remainder of 0 gives 97. For 185052A123456 the number is
        // 1850519123456, its remainder 64 and the key 33.
        const long long key = 97 - std::stoll(first13) % 97;
        // A key below 10 is padded, so 5 becomes "05" and the number keeps its 15 characters.
        return (key < 10 ? "0" : "") + std::to_string(key);
    }

    TEST(substitutes, social_security_numbers_get_a_valid_key)
    {
        const auto p = make_pseudonymizer();
        for (const std::string value : {"2 55 08 14 168 025 38", "184127645108946", "1 85 05 2A 123 456 33",
                                        "285052B98765482"}) {
            std::string out;
            ASSERT_TRUE(dlib::substitute_nir(*p, value, out, true)) << value;
            std::string compact;
            for (const char c : out)
                if (c != ' ') compact.push_back(c);
            ASSERT_EQ(compact.size(), 15u);
            // The key must fit the new 13 characters, so it is computed from the substitute and
            // not from the original value.
            EXPECT_EQ(compact.substr(13), reference_nir_key(compact.substr(0, 13))) << out;
            // The Corsican department keeps its letter at the same place; an enciphered letter
            // could yield a department that does not exist.
            if (value.find('A') != std::string::npos) { EXPECT_EQ(compact.substr(5, 2), "2A"); }
            if (value.find('B') != std::string::npos) { EXPECT_EQ(compact.substr(5, 2), "2B"); }
        }
        std::string out;
        EXPECT_FALSE(dlib::substitute_nir(*p, "2 55 08 14 168 025 39", out, true));  // wrong key
        // 13 characters without the key are not enough, and in the next value the letter stands in
        // the month, where none is allowed.
        EXPECT_FALSE(dlib::substitute_nir(*p, "2 55 08 14 168 025", out, true));
        EXPECT_FALSE(dlib::substitute_nir(*p, "2 55 0A 14 168 025 38", out, true));
        EXPECT_EQ(dlib::nir_key(true, "185052A123456"), "33");
        EXPECT_EQ(dlib::nir_key(true, "285052B987654"), "82");
    }

    TEST(substitutes, siret_keeps_the_establishment_digits)
    {
        const auto p = make_pseudonymizer();
        std::string out;
        ASSERT_TRUE(dlib::substitute_siren(*p, "732 829 320 00074", out, true));
        const std::string d = only_digits(out);
        // A SIRET is nine digits of company number, four of establishment and one check digit. The
        // four stay as 0007, while the last digit is computed again to suit the new company
        // number.
        EXPECT_EQ(d.substr(9, 4), "0007");
        EXPECT_TRUE(reference_luhn(d)) << out;
        // Two checks must hold at once: the first nine digits pass the Luhn test alone, and so do
        // all fourteen.
        EXPECT_TRUE(reference_luhn(d.substr(0, 9))) << out;
        EXPECT_EQ(out[3], ' ');
        // The same function takes the nine-digit form, and a dot as separator stays in place as
        // spaces do.
        ASSERT_TRUE(dlib::substitute_siren(*p, "552.081.317", out, true));
        EXPECT_TRUE(reference_luhn(only_digits(out)));
        EXPECT_EQ(out[3], '.');
        EXPECT_FALSE(dlib::substitute_siren(*p, "732 829 321 00074", out, true));  // fails Luhn
        EXPECT_FALSE(dlib::substitute_siren(*p, "7328293200007", out, true));      // 13 digits
    }

    TEST(substitutes, identifiers_keep_their_case_and_separators)
    {
        const auto p = make_pseudonymizer();
        std::string out;
        ASSERT_TRUE(dlib::substitute_identifier(*p, "123E4567-E89B-12D3-A456-426614174000", out, true, true, false));
        // Capitals must stay capitals, and at least one letter has to remain; otherwise the
        // substitute no longer shows which case to restore.
        EXPECT_EQ(out.find_first_of("abcdef"), std::string::npos);
        EXPECT_NE(out.find_first_of("ABCDEF"), std::string::npos);
        // The groups of 8, 4, 4, 4 and 12 characters put the dashes at 8, 13, 18 and 23.
        for (const std::size_t i : {8, 13, 18, 23}) { EXPECT_EQ(out[i], '-'); }

        ASSERT_TRUE(dlib::substitute_identifier(*p, "aB3dE9x", out, true, true, false));
        // A value with both cases must give a substitute with both, as deciphering has only the
        // substitute from which to tell the alphabet.
        EXPECT_NE(out.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
        EXPECT_NE(out.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

        ASSERT_TRUE(dlib::substitute_identifier(*p, "AB-1234-XY", out, true, true, false));
        EXPECT_EQ(out[2], '-');
        EXPECT_EQ(out.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

        // With both flags set, a value that is not a UUID but passes the Luhn test takes the Luhn
        // way, and its substitute passes the test too.
        ASSERT_TRUE(dlib::substitute_identifier(*p, "4992 7398 716", out, true, true, true));
        EXPECT_TRUE(reference_luhn(only_digits(out))) << out;
        // With the Luhn flag set, a number that fails the test is refused and not enciphered as a
        // plain identifier.
        EXPECT_FALSE(dlib::substitute_identifier(*p, "4992 7398 717", out, true, true, true));

        // Three and five characters are too few, and '+' is not among the accepted separators.
        EXPECT_FALSE(dlib::substitute_identifier(*p, "A12", out, true, true, false));
        EXPECT_FALSE(dlib::substitute_identifier(*p, "12345", out, true, true, false));
        EXPECT_FALSE(dlib::substitute_identifier(*p, "AB+1234", out, true, true, false));
    }

    TEST(substitutes, mac_addresses_keep_the_manufacturer)
    {
        const auto p = make_pseudonymizer();
        std::string out;
        ASSERT_TRUE(dlib::substitute_hex_identifier(*p, "00:1A:2B:3C:4D:5E", out, true));
        // The first three bytes of a MAC address name the manufacturer. With their colons they
        // fill nine characters, so only the last three bytes are enciphered.
        EXPECT_EQ(out.substr(0, 9), "00:1A:2B:");
        EXPECT_EQ(changed_mask("00:1A:2B:3C:4D:5E", out).substr(0, 9), ".........");
        for (const std::size_t i : {11, 14}) { EXPECT_EQ(out[i], ':'); }
        EXPECT_EQ(out.find_first_of("abcdef"), std::string::npos);
        // Six decimal digits stay decimal; a letter among them keeps a letter.
        ASSERT_TRUE(dlib::substitute_hex_identifier(*p, "0050.5612.3456", out, true));
        // The six free digits are the "12" before the last dot and the four after it; offset 10 is
        // where those four begin.
        EXPECT_EQ(out.substr(10).find_first_of("abcdefABCDEF"), std::string::npos) << out;
        // In order: 11 hexadecimal digits, 13 of them, capitals mixed with small letters, and
        // spaces as separators.
        for (const std::string refused : {"00:1A:2B:3C:4D:5", "00:1A:2B:3C:4D:5E:6", "00:1a:2B:3C:4D:5E",
                                          "00 1A 2B 3C 4D 5E"})
            EXPECT_FALSE(dlib::substitute_hex_identifier(*p, refused, out, true)) << refused;
    }

    TEST(substitutes, plates_keep_their_form_and_case)
    {
        const auto p = make_pseudonymizer();
        // Tests length, letters and digits but not the characters at 2 and 6, so the separators
        // are compared separately below.
        const auto is_form = [](const std::string& s, bool capital) {
            const auto letter = [&](char c) { return capital ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z'); };
            // The casts are needed because isdigit is undefined for a negative char, which a byte
            // of a non-ASCII character can be.
            return s.size() == 9 && letter(s[0]) && letter(s[1]) && letter(s[7]) && letter(s[8]) &&
                   std::isdigit(static_cast<unsigned char>(s[3])) && std::isdigit(static_cast<unsigned char>(s[4])) &&
                   std::isdigit(static_cast<unsigned char>(s[5]));
        };
        std::string out;
        ASSERT_TRUE(dlib::substitute_plate(*p, "AB-123-CD", out, true));
        EXPECT_TRUE(is_form(out, true)) << out;
        EXPECT_EQ(out[2], '-');
        ASSERT_TRUE(dlib::substitute_plate(*p, "zz 999 zz", out, true));
        EXPECT_TRUE(is_form(out, false)) << out;
        EXPECT_EQ(out[6], ' ');
        // In order: one letter too many, digits and letters swapped, mixed case within a pair,
        // different case in the two pairs, and an underscore as separator.
        for (const std::string refused : {"AB-123-CDE", "12-ABC-34", "Ab-123-CD", "AB-123-cd", "AB_123_CD"})
            EXPECT_FALSE(dlib::substitute_plate(*p, refused, out, true)) << refused;
    }

    TEST(substitutes, coordinates_keep_every_non_digit)
    {
        const auto p = make_pseudonymizer();
        for (const std::string value : {"48.8566, 2.3522", "-33.8688, 151.2093",
                                        "48\u00b051\u203224\u2033N 2\u00b021\u203207\u2033E"}) {
            std::string out;
            ASSERT_TRUE(dlib::substitute_geo(*p, value, out, true)) << value;
            ASSERT_EQ(out.size(), value.size());
            // Signs, points, degree marks and compass letters stay byte for byte, so only the
            // digits of a position change and its written precision stays the same.
            for (std::size_t i = 0; i < value.size(); ++i)
                if (value[i] < '0' || value[i] > '9') { EXPECT_EQ(out[i], value[i]) << out; }
        }
        std::string out;
        // Five digits are refused as too few, while "48.8566, 2.3522" above has eleven.
        EXPECT_FALSE(dlib::substitute_geo(*p, "48.8, 2.3", out, true));
    }

    TEST(substitutes, luhn_check_digit_matches_known_numbers)
    {
        // The check digit will stand to the right, so doubling starts with the last digit given.
        // Here the sum is 67, and 3 brings it to 70.
        EXPECT_EQ(dlib::luhn_check_digit("7992739871"), '3');
        EXPECT_EQ(dlib::luhn_check_digit("411111111111111"), '1');
        EXPECT_EQ(dlib::luhn_check_digit("55208131"), '7');  // SIREN 552081317
        // An empty body sums to 0, which needs no completion.
        EXPECT_EQ(dlib::luhn_check_digit(""), '0');
    }
}
