#include "engine/detect/identifiers/identifier_shapes.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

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

// match_known_shape answers as match_shape, with the same end and value,
// for every shape of the scan at every start of texts made of the
// characters that the shapes hold and their neighbours.
template <const auto& shape_list, std::size_t... i>
int known_shapes_agree(const decoded_text& t, std::size_t start, std::index_sequence<i...>)
{
    int matched = 0;
    const auto one = [&](std::string_view shape, auto known) {
        std::size_t end = 0;
        std::string value;
        const bool plain = match_shape(t, start, shape, end, value);
        std::size_t known_end = 7;
        char chars[known_shape_value_room];
        std::string_view known_value = "stale";
        EXPECT_EQ(known(known_end, known_value, chars), plain) << shape << " at " << start;
        if (plain) {
            EXPECT_EQ(known_end, end) << shape;
            EXPECT_EQ(known_value, value) << shape;
            ++matched;
        } else {
            EXPECT_EQ(known_end, 7u) << shape;
            EXPECT_EQ(known_value, "stale") << shape;
        }
    };
    (one(shape_list[i],
         [&](std::size_t& end, std::string_view& value, char* chars) {
             return match_known_shape<shape_list, i>(t, start, end, value, chars);
         }),
     ...);
    return matched;
}

template <const auto& shape_list>
int known_shapes_agree(const decoded_text& t, std::size_t start)
{
    return known_shapes_agree<shape_list>(t, start, std::make_index_sequence<std::size(shape_list)>{});
}

TEST(MatchKnownShape, AnswersAsMatchShape)
{
    namespace s = identifier_shapes;
    // Texts written from the shapes themselves, a character here and there
    // changed, with neighbours before and after.
    std::vector<std::string_view> written_from;
    const std::span<const std::string_view> lists[] = {
        s::uuid, s::it_codice_fiscale, s::mx_curp, s::cn_resident_id, s::vin, s::uk_nino, s::es_nie, s::ramq,
        s::national_id_card, s::es_dni, s::be_national_number, s::es_nuss, s::ch_ahv, s::us_ssn, s::fr_rib, s::imei,
        s::fr_passport, s::fi_hetu, s::cz_birth_number_10, s::cz_birth_number_9, s::kr_rrn, s::br_cpf, s::ar_cuit,
        s::cl_rut_dotted, s::cl_rut, s::ca_sin, s::nl_bsn_dotted, s::nordic, s::ie_ppsn};
    for (const std::span<const std::string_view> list : lists)
        written_from.insert(written_from.end(), list.begin(), list.end());
    const std::string pieces[] = {"1", "0", "9", "A", "Z", "a", "f", "F", "g", "-", ".", "/", "+", " ",
                                  "\xC3\xA9", "\xC2\xA0", "_"};
    const auto piece = [&](std::mt19937& random) { return pieces[random() % std::size(pieces)]; };
    std::mt19937 random(17);
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t k = random() % 3; k > 0; --k)
            text += piece(random);
        for (const char c : written_from[random() % written_from.size()]) {
            if (random() % 12 == 0) {
                text += piece(random);
                continue;
            }
            switch (c) {
                case 'd': text += static_cast<char>('0' + random() % 10); break;
                case 'A': text += static_cast<char>('A' + random() % 26); break;
                case 'X': text += random() % 2 ? static_cast<char>('A' + random() % 26) : static_cast<char>('0' + random() % 10); break;
                case 'h': text += "0123456789abcdefABCDEF"[random() % 22]; break;
                default: text += c; break;
            }
        }
        for (std::size_t k = random() % 3; k > 0; --k)
            text += piece(random);
        const decoded_text t(text, true);
        for (std::size_t start = 0; start <= t.size() + 1; ++start) {
            matched += known_shapes_agree<s::uuid>(t, start) + known_shapes_agree<s::it_codice_fiscale>(t, start) +
                       known_shapes_agree<s::mx_curp>(t, start) + known_shapes_agree<s::cn_resident_id>(t, start) +
                       known_shapes_agree<s::vin>(t, start) + known_shapes_agree<s::uk_nino>(t, start) +
                       known_shapes_agree<s::es_nie>(t, start) + known_shapes_agree<s::ramq>(t, start) +
                       known_shapes_agree<s::national_id_card>(t, start) + known_shapes_agree<s::es_dni>(t, start) +
                       known_shapes_agree<s::be_national_number>(t, start) +
                       known_shapes_agree<s::es_nuss>(t, start) + known_shapes_agree<s::ch_ahv>(t, start) +
                       known_shapes_agree<s::us_ssn>(t, start) + known_shapes_agree<s::fr_rib>(t, start) +
                       known_shapes_agree<s::imei>(t, start) + known_shapes_agree<s::fr_passport>(t, start) +
                       known_shapes_agree<s::fi_hetu>(t, start) + known_shapes_agree<s::cz_birth_number_10>(t, start) +
                       known_shapes_agree<s::cz_birth_number_9>(t, start) + known_shapes_agree<s::kr_rrn>(t, start) +
                       known_shapes_agree<s::br_cpf>(t, start) + known_shapes_agree<s::ar_cuit>(t, start) +
                       known_shapes_agree<s::cl_rut_dotted>(t, start) + known_shapes_agree<s::cl_rut>(t, start) +
                       known_shapes_agree<s::ca_sin>(t, start) + known_shapes_agree<s::nl_bsn_dotted>(t, start) +
                       known_shapes_agree<s::nordic>(t, start) + known_shapes_agree<s::ie_ppsn>(t, start);
        }
        if (::testing::Test::HasFailure())
            FAIL() << text;
    }
    EXPECT_GT(matched, 1200);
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

// The row of the digit run by the plain walk over the whole table, each
// row's cue asked before its check.
const digit_run_rule* plain_walk(const decoded_text& text, std::size_t first, std::string_view digits)
{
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
}

// The search reads the rows of one digit count and asks each row's check
// before its cue; the answer is the row that the plain walk over the whole
// table, cue first, finds. Runs of every count, valid or not, with and
// without cues of several rows before them.
TEST(DigitRuns, SearchAnswersAsThePlainWalk)
{
    const std::string prefixes[] = {"", "SSN ", "BSN ", "IMEI ", "SIM ", "CIN ", "Num\xC3\xA9ro fiscal ", "cpr ",
                                    "personnummer ", "SIN ", "tfn ", "x ", "Stra\xC3\x9F" "e SSN ",
                                    "N\xC3\xBAmero SIN ", "\xC3\x86 cpr ", "\xC3\xA6tfn ", "gr\xC3\xBC\xC3\x9F" "e ",
                                    "\xC3\xADmei "};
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

// The walk that turns away the windows where no row's cue can stand keeps
// the row found: every cue of the table, in capitals or not, its blanks
// made tabs or runs, glued to a letter before it or not, at distances that
// put it across the edge of the window, before runs of its row's count.
TEST(DigitRuns, CueWalkKeepsTheRowFound)
{
    std::mt19937 random(5);
    int cued = 0;
    int turned_away = 0;
    for (const digit_run_rule& rule : digit_run_rules()) {
        for (std::string_view cue : rule.cues) {
            if (cue.back() == '*')
                cue.remove_suffix(1);
            for (int round = 0; round < 120; ++round) {
                // Beyond ASCII, which the fold reads: a vowel written with
                // its accent (the same cue once folded), a soft hyphen in the
                // word (dropped), a no-break space for a space, an accented
                // letter glued before the cue (inside a word) or apart, a
                // word with a letter folding to two before it, the ligature
                // glued before it, its first letter accented.
                const int beyond = round % 9;
                std::string written;
                bool accented = false;
                for (char c : cue) {
                    if (c == ' ' && round % 4 == 1)
                        written += "\t";
                    else if (c == ' ' && round % 4 == 2)
                        written += beyond == 3 ? "\xC2\xA0" : "  ";
                    else if (beyond == 1 && !accented && (c == 'e' || c == 'u')) {
                        written += c == 'e' ? (round % 3 == 0 ? "\xC3\x89" : "\xC3\xA9") : "\xC3\xBC";
                        accented = true;
                    } else if (const std::size_t vowel = std::string_view("aeiou").find(c);
                               beyond == 8 && written.empty() && vowel != std::string_view::npos) {
                        const char* const accented_vowels[] = {"\xC3\xA1", "\xC3\xA9", "\xC3\xAD", "\xC3\xB3",
                                                               "\xC3\xBA"};
                        written += accented_vowels[vowel];
                    } else {
                        written += round % 3 == 0 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                    }
                    if (beyond == 2 && written.size() == 1)
                        written += "\xC2\xAD";
                }
                if (round % 5 == 0)
                    written = "x" + written;  // inside a word: no cue
                else if (round % 5 == 1)
                    written = "(" + written;
                if (beyond == 4)
                    written = (round % 4 == 0 ? "\xC3\xA0 " : "\xC3\xA0") + written;
                else if (beyond == 5)
                    written = "\xC5\x93uvre " + written;
                else if (beyond == 6)
                    written = (round % 4 == 0 ? "Stra\xC3\x9F" "e " : "gro\xC3\x9F ") + written;
                else if (beyond == 7)
                    written = (round % 4 == 0 ? "\xC3\xA6" : "\xC3\x86 ") + written;
                if (round % 7 == 0)
                    written += "nr";          // a longer word: no cue unless a prefix
                const std::string filler(random() % 44, round % 2 == 0 ? ' ' : '-');
                std::string digits;
                for (std::size_t k = 0; k < rule.digits; ++k)
                    digits += static_cast<char>('0' + random() % 10);
                const std::string text = written + filler + digits;
                const decoded_text t(text, true);
                const std::size_t first = t.size() - digits.size();
                const digit_run_rule* expected = plain_walk(t, first, digits);
                cued += expected != nullptr && !expected->cues.empty();
                turned_away += !has_id_cue(t, first, rule.cues);
                ASSERT_EQ(match_digit_run(t, first, digits), expected) << text;
            }
        }
    }
    EXPECT_GT(cued, 400);
    EXPECT_GT(turned_away, 4000);
}

// The fold of short windows below U+0180 is fold_code_points's: blanks of
// both kinds joined and trimmed, the soft hyphen dropped, ligatures spelled
// out, accents taken off; a window with a code point beyond is left to it.
TEST(FoldShortLatinWindow, FoldsAsTheFold)
{
    const std::uint32_t pool[] = {'a', 'Z', 'q', '3', '.', '-', '\'', ' ', ' ', '\t', '\n', 0x0B, 0x7F, 0x80, 0x85,
                                  0xA0, 0xAD, 0xC0, 0xC6, 0xC9, 0xD7, 0xDC, 0xDF, 0xE0, 0xE6, 0xE9, 0xF7, 0xFF,
                                  0x100, 0x130, 0x131, 0x138, 0x149, 0x152, 0x153, 0x178, 0x17F};
    std::mt19937 random(23);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint32_t> window;
        for (std::size_t k = random() % 41; k > 0; --k)
            window.push_back(random() % 2 ? pool[random() % std::size(pool)] : 0x80 + random() % 0x100);
        const bool beyond = round % 5 == 0 && !window.empty();
        if (beyond)
            window[random() % window.size()] = random() % 2 ? 0x2019 : 0x180 + random() % 0x1000;
        std::string expected;
        fold_code_points(window.data(), window.size(), expected);
        char folded[2 * 41];
        std::size_t length = 0;
        const bool read = fold_short_latin_window(window.data(), window.size(), folded, length);
        ASSERT_EQ(read, !beyond) << round;
        if (read) {
            ASSERT_EQ(std::string_view(folded, length), expected) << round;
        }
    }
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

// The reader of spaced runs, asked as the scan asks (at runs after a blank
// in increasing order, some passed over), reads each as digit_run_at
// does, also where it answers from the run read before it: runs of groups
// of every length up to past the room for digits, joined by one or two
// spaces, after other digits and letters.
TEST(DigitRuns, SpacedReaderReadsAsTheReading)
{
    const char* const groups[] = {"1", "23", "456", "7890", "12345", "a", "Ab"};
    const char* const separators[] = {" ", " ", " ", " ", " ", " ", "  ", "-", ".", "\xC2\xA0", ""};
    std::mt19937 random(13);
    int reused = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t k = 1 + random() % (round % 3 == 0 ? 12 : 6); k > 0; --k) {
            text += groups[random() % std::size(groups)];
            text += separators[random() % std::size(separators)];
        }
        const decoded_text t(text, round % 2 == 0);
        const std::vector<std::uint32_t>& cp = t.code_points;
        spaced_digit_runs reader;
        std::size_t last_end = 0;
        for (std::size_t first = 0; first < cp.size(); ++first) {
            if (cp[first] - '0' >= 10u || (first > 0 && cp[first - 1] - '0' < 10u) || random() % 5 == 0)
                continue;
            std::size_t plain_end = 0;
            const std::string plain = digit_run_at(t, first, "", spaced_digit_runs::most_digits, plain_end);
            if (!spaced_digit_run_goes_on(t, plain.size(), spaced_digit_runs::most_digits, plain_end))
                continue;
            std::size_t end = 0;
            const std::string expected = digit_run_at(t, first, " ", spaced_digit_runs::most_digits, end);
            reused += first < last_end;
            const spaced_digit_runs::run run = reader.read(t, first, plain.size());
            ASSERT_EQ(run.digits, expected) << text << " at " << first;
            ASSERT_EQ(run.end, end) << text << " at " << first;
            ASSERT_EQ(run.end_ok, digit_run_end_ok(t, end)) << text << " at " << first;
            last_end = end;
        }
    }
    EXPECT_GT(reused, 1000);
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
