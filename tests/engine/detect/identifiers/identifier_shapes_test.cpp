#include "engine/detect/identifiers/identifier_shapes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/detect/frame/number_reading.h"

namespace
{

TEST(MatchShape, ValuesAndBoundaries)
{
    struct row
    {
        const char* text;
        const char* shape;
        bool matches;
        const char* value;
        std::size_t end;
    } rows[] = {
        {"85.07.30-033.61", "dd.dd.dd-ddd.dd", true, "85073003361", 15},
        {"AB 12 34 56 C", "AA dd dd dd A", true, "AB123456C", 13},
        {"ab 12 34 56 c", "AA dd dd dd A", false, "", 0},        // small letters never match A
        {"1a2B", "hhhh", true, "1a2B", 4},                        // hexadecimal keeps its case
        {"AB12", "XXXX", true, "AB12", 4},
        {"AB1", "XXXX", false, "", 0},                            // the text ends first
        {"123-45-6789, next", "ddd-dd-dddd", true, "123456789", 11},
        {"123-45-67890", "ddd-dd-dddd", false, "", 0},            // runs on into a digit
        {"123-45-6789x", "ddd-dd-dddd", false, "", 0},            // runs on into a letter
        {"123-45-6789\xC3\xA9", "ddd-dd-dddd", false, "", 0},     // into a non-ASCII letter
        {"123-45-6789.5", "ddd-dd-dddd", false, "", 0},           // '.' and a digit
        {"123-45-6789. Next", "ddd-dd-dddd", true, "123456789", 11},
        {"123-45-6789-1", "ddd-dd-dddd", false, "", 0},           // '-' and a digit
        {"123-45-6789-", "ddd-dd-dddd", true, "123456789", 11},  // '-' at the very end
        {"123-45-6789- x", "ddd-dd-dddd", true, "123456789", 11},
        {"123 45 6789", "ddd-dd-dddd", false, "", 0},
        {"123\xC2\xA0" "45", "ddd dd", true, "12345", 6},         // a normalised no-break space
    };
    for (const row& r : rows) {
        const decoded_text t(r.text, true);
        std::size_t end = 0;
        std::string value = "stale";
        EXPECT_EQ(match_shape(t, 0, r.shape, end, value), r.matches) << r.text << " / " << r.shape;
        if (r.matches) {
            EXPECT_EQ(value, r.value) << r.text;
            EXPECT_EQ(end, r.end) << r.text;
        }
    }
    const decoded_text t("x 12", true);
    std::size_t end = 0;
    std::string value;
    EXPECT_TRUE(match_shape(t, 2, "dd", end, value));
    EXPECT_FALSE(match_shape(t, 3, "dd", end, value));
    EXPECT_FALSE(match_shape(t, 9, "d", end, value));
}

TEST(IsPlateLetter, VowelsAndQAreNot)
{
    EXPECT_TRUE(is_plate_letter('B'));
    EXPECT_TRUE(is_plate_letter('Z'));
    for (char c : std::string("AEIOUQ"))
        EXPECT_FALSE(is_plate_letter(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(is_plate_letter('b'));
    EXPECT_FALSE(is_plate_letter('1'));
    EXPECT_FALSE(is_plate_letter(0xC9));
}

int validator_calls = 0;
bool counting_validator(std::string_view) noexcept
{
    ++validator_calls;
    return true;
}

TEST(CueAndValid, ValidatorRunsOnlyAfterACue)
{
    const decoded_text with_cue("Votre NIF : 123456789", true);
    const decoded_text without("Votre n. : 123456789", true);
    validator_calls = 0;
    EXPECT_FALSE(cue_and_valid(without, 11, pt_nif_cues, counting_validator, "123456789"));
    EXPECT_EQ(validator_calls, 0);
    EXPECT_TRUE(cue_and_valid(with_cue, 12, pt_nif_cues, counting_validator, "123456789"));
    EXPECT_EQ(validator_calls, 1);
    EXPECT_FALSE(cue_and_valid(with_cue, 12, pt_nif_cues, dlib::pii_checks::pt_nif, "123456780"));

    // The window is 40 code points.
    const decoded_text near(("bsn " + std::string(36, ' ') + "111222333").c_str(), true);
    EXPECT_TRUE(has_id_cue(near, 40, nl_bsn_cues));
    const decoded_text far(("bsn " + std::string(37, ' ') + "111222333").c_str(), true);
    EXPECT_FALSE(has_id_cue(far, 41, nl_bsn_cues));
}

TEST(DigitRuns, TableOrderAndCues)
{
    struct row
    {
        const char* text;   // the run is the last word of the text
        double score;       // 0: no rule holds
        int bonus;
    } rows[] = {
        {"SSN 123456789", 0.9, 12},
        {"123456789", 0, 0},                           // no cue
        {"7561234567897", 0.85, 12},                  // AHV needs no cue
        {"1234567890066", 0.7, 4},                    // French tax number without its cue
        {"Num\xC3\xA9ro fiscal 1234567890066", 0.95, 12},
        {"Imp\xC3\xB4ts : 1234567890066", 0.95, 12},  // prefix cue "impot*"
        {"IMEI 353456789012348", 0.95, 12},
        {"IMEI 353456789012349", 0, 0},               // Luhn fails
        {"IMSI 208011234567890", 0.9, 12},
        {"8933000000000000004", 0.85, 10},            // ICCID without a cue
        {"SIM 8933000000000000004", 0.95, 10},
        {"4970101234567899", 0, 0},                   // a 16-digit card number
        {"CIN 12345678", 0.85, 12},
    };
    for (const row& r : rows) {
        const decoded_text t(r.text, true);
        std::size_t first = t.size();
        while (first > 0 && t.code_points[first - 1] != ' ')
            --first;
        std::string digits;
        for (std::size_t i = first; i < t.size(); ++i)
            digits += static_cast<char>(t.code_points[i]);
        const digit_run_rule* rule = match_digit_run(t, first, digits);
        if (r.score == 0) {
            EXPECT_EQ(rule, nullptr) << r.text;
            continue;
        }
        ASSERT_NE(rule, nullptr) << r.text;
        EXPECT_EQ(rule->score, r.score) << r.text;
        EXPECT_EQ(rule->bonus, r.bonus) << r.text;
    }
}

// The search reads the rows of one digit count and asks each row's check
// before its cue; the answer is the row that the plain walk over the whole
// table, cue first, finds. Runs of every count, valid or not, with and
// without cues of several rows before them.
TEST(DigitRuns, SearchAnswersAsThePlainWalk)
{
    const auto plain_walk = [](const decoded_text& text, std::size_t first,
                               std::string_view digits) -> const digit_run_rule* {
        for (const digit_run_rule& rule : digit_run_rules()) {
            if (rule.digits != digits.size())
                continue;
            if (!rule.cues.empty() && !has_id_cue(text, first, rule.cues))
                continue;
            if (rule.check != nullptr && !rule.check(digits))
                continue;
            return &rule;
        }
        return nullptr;
    };
    const std::string prefixes[] = {"", "SSN ", "BSN ", "IMEI ", "SIM ", "CIN ", "Num\xC3\xA9ro fiscal ", "cpr ",
                                    "personnummer ", "SIN ", "tfn ", "x "};
    const std::string seeds[] = {"123456789", "7561234567897", "1234567890066", "353456789012348",
                                 "8933000000000000004", "111222333", "046454286", "12345678"};
    std::mt19937 random(3);
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string digits;
        if (round % 3 == 0) {
            digits = seeds[random() % std::size(seeds)];
        } else {
            for (std::size_t k = 7 + random() % 15; k > 0; --k)
                digits += static_cast<char>('0' + random() % 10);
        }
        const std::string text = prefixes[random() % std::size(prefixes)] + digits;
        const decoded_text t(text, true);
        const std::size_t first = t.size() - digits.size();
        const digit_run_rule* expected = plain_walk(t, first, digits);
        found += expected != nullptr;
        ASSERT_EQ(match_digit_run(t, first, digits), expected) << text;
    }
    EXPECT_GT(found, 100);
}

// spaced_digit_run_goes_on tells where the spaced reading of a run ends
// after the plain one, without reading it.
TEST(DigitRuns, SpacedRunGoesOnWhereTheReadingDoes)
{
    const char pieces[] = {'1', '2', '0', '9', ' ', ' ', 'a', '-', '.'};
    std::mt19937 random(9);
    int longer = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t k = random() % 30; k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        const decoded_text t(text, true);
        const std::size_t position = random() % (t.size() + 1);
        for (std::size_t max_digits : {3, 21}) {
            std::size_t plain_end = 0;
            const std::string plain = digit_run_at(t, position, "", max_digits, plain_end);
            std::size_t spaced_end = 0;
            (void)digit_run_at(t, position, " ", max_digits, spaced_end);
            longer += spaced_end != plain_end;
            ASSERT_EQ(spaced_digit_run_goes_on(t, plain.size(), max_digits, plain_end), spaced_end != plain_end)
                << text << " " << position << " " << max_digits;
        }
    }
    EXPECT_GT(longer, 1000);
}

TEST(DigitRuns, EndOfRun)
{
    const decoded_text t("123 456a 789.5 12. x", true);
    EXPECT_TRUE(digit_run_end_ok(t, 3));    // a blank
    EXPECT_FALSE(digit_run_end_ok(t, 7));   // a letter
    EXPECT_FALSE(digit_run_end_ok(t, 12));  // '.' and a digit
    EXPECT_TRUE(digit_run_end_ok(t, 17));   // '.' and a blank
    EXPECT_TRUE(digit_run_end_ok(t, t.size()));
}

TEST(FinnishCode, PutsTheCenturySignBack)
{
    const decoded_text t("131052-308T", true);
    std::size_t end = 0;
    std::string value;
    ASSERT_TRUE(match_shape(t, 0, "dddddd-dddX", end, value));
    EXPECT_EQ(value, "131052308T");
    EXPECT_EQ(finnish_code(t, 0, value), "131052-308T");
    EXPECT_TRUE(dlib::pii_checks::fi_hetu(finnish_code(t, 0, value)));
    const decoded_text a("131052A308T", true);
    ASSERT_TRUE(match_shape(a, 0, "ddddddAdddX", end, value));
    EXPECT_EQ(finnish_code(a, 0, value), "131052A308T");
}

}  // namespace
