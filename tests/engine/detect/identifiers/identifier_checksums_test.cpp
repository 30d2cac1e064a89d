/*
 * Tests the identifier validators of dlib::pii_checks against two tables of numbers and some calls
 * written out by hand. Table rows name their validator as a string, which find_validator turns
 * into a callable through one shared map, so a validator must be entered there before a row can
 * use it. The reference rows serve twice: for their own verdicts, and, with a character added or
 * cut from the valid ones, for the length rules. The edge cases then aim at single rules. The
 * Danish test also reads the clock, so its last numbers change with the year.
 */
#include "engine/detect/identifiers/identifier_checksums.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace
{

namespace pc = dlib::pii_checks;

// One line of the included table. The member order must match the order of the initialisers in the
// .inc file, because the rows are plain aggregates without member names.
struct reference_row
{
    // Either a key of validators_by_name() or the special name "verhoeff_digit", which the tests
    // handle apart because it is not in the map.
    const char* validator;
    const char* value;
    // An int and not a bool because it has two readings: the digit itself, 0 to 9, in a
    // "verhoeff_digit" row, and a verdict in other rows, where 0 means refused and anything else
    // accepted.
    int expected;
    // Only printed when a check fails, to show which source disagrees with the validator.
    const char* reference;
};

// Valid numbers of every kind and the same numbers with one character
// changed, with the verdicts of python-stdnum (or of the published rule where
// stdnum has no module).
constexpr reference_row reference_rows[] = {
#include "identifier_table.inc"
};

// Maps the names used in both tables to the validators. A row whose name is absent here stops its
// test at the null assertion.
const std::map<std::string, pc::validator, std::less<>>& validators_by_name()
{
    // Built once, on the first call, and kept until the program ends, so the reference handed out
    // stays valid. std::less<> lets find() compare a string_view with the keys directly; with the
    // default comparison the lookup by string_view in find_validator would not compile.
    static const std::map<std::string, pc::validator, std::less<>> table = {
        {"ar_cuit", pc::ar_cuit},
        {"at_svnr", pc::at_svnr},
        {"au_tfn", pc::au_tfn},
        {"be_national_number", pc::be_national_number},
        {"bg_egn", pc::bg_egn},
        {"br_cpf", pc::br_cpf},
        {"ca_sin", pc::ca_sin},
        {"ch_ahv", pc::ch_ahv},
        {"cl_rut", pc::cl_rut},
        {"cn_resident_id", pc::cn_resident_id},
        {"cz_birth_number", pc::cz_birth_number},
        {"de_tax_id", pc::de_tax_id},
        {"dk_cpr", pc::dk_cpr},
        {"ee_personal_code", pc::ee_personal_code},
        {"es_cif", pc::es_cif},
        {"es_dni", pc::es_dni},
        {"es_nuss", pc::es_nuss},
        {"fi_hetu", pc::fi_hetu},
        {"fr_rib", pc::fr_rib},
        {"fr_spi", pc::fr_spi},
        {"fr_vat", pc::fr_vat},
        {"gr_amka", pc::gr_amka},
        {"hr_oib", pc::hr_oib},
        {"ie_ppsn", pc::ie_ppsn},
        {"il_id", pc::il_id},
        {"in_aadhaar", pc::in_aadhaar},
        {"is_kennitala", pc::is_kennitala},
        {"it_codice_fiscale", pc::it_codice_fiscale},
        {"jp_my_number", pc::jp_my_number},
        {"kr_rrn", pc::kr_rrn},
        {"lu_matricule", pc::lu_matricule},
        {"mx_curp", pc::mx_curp},
        {"nl_bsn", pc::nl_bsn},
        {"no_fodselsnummer", pc::no_fodselsnummer},
        {"pl_pesel", pc::pl_pesel},
        {"pt_nif", pc::pt_nif},
        {"ro_cnp", pc::ro_cnp},
        {"se_personnummer", pc::se_personnummer},
        {"si_emso", pc::si_emso},
        {"tr_tckn", pc::tr_tckn},
        {"uk_nhs", pc::uk_nhs},
        {"uk_nino", pc::uk_nino},
        {"us_itin", pc::us_itin},
        {"us_ssn", pc::us_ssn},
        {"za_id", pc::za_id},
        {"vin_shape", pc::vin_shape},
        {"vin_check_digit", pc::vin_check_digit},
        {"luhn", pc::luhn},
        {"iso7064_mod11_10", pc::iso7064_mod11_10},
        {"it_vat", pc::it_vat},
        {"de_vat", pc::de_vat},
        {"gb_vat", pc::gb_vat},
    };
    return table;
}

// Returns null for an unknown name instead of failing, so that the calling test can report the
// name. A caller must test the result, or be sure of the name, before calling through it.
pc::validator find_validator(std::string_view name)
{
    const auto& table = validators_by_name();
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Compares each reference row with the validator it names, and counts the accepted numbers per
// validator so that a thin table does not pass unnoticed.
TEST(IdentifierChecksums, AgreeWithReferenceTable)
{
    std::map<std::string, int> valid_rows;
    for (const reference_row& row : reference_rows) {
        // verhoeff_digit returns a digit instead of a verdict, so it is compared as a number here.
        // The continue keeps these rows away from the map lookup, which would give null, and out
        // of the valid_rows count.
        if (std::string_view(row.validator) == "verhoeff_digit") {
            EXPECT_EQ(pc::verhoeff_digit(row.value), row.expected) << row.value << " (" << row.reference << ")";
            continue;
        }
        const pc::validator check = find_validator(row.validator);
        // ASSERT leaves the test at once, where EXPECT would go on and call through a null
        // validator two lines below.
        ASSERT_NE(check, nullptr) << row.validator;
        EXPECT_EQ(check(row.value), row.expected != 0)
            << row.validator << "(\"" << row.value << "\") against " << row.reference;
        // Only accepted numbers are counted. A validator that refused everything would agree with
        // all its invalid rows, so invalid rows alone would prove little.
        if (row.expected != 0)
            ++valid_rows[row.validator];
    }
    // Every validator of the table has valid numbers in it.
    for (const auto& [name, count] : valid_rows)
        EXPECT_GE(count, 8) << name;
    // A name enters valid_rows only with its first valid row, so the loop above cannot see a name
    // that has none. This lower bound on the number of names covers that case.
    EXPECT_GE(valid_rows.size(), 49U);
}

// Separates the length rules from the checksums: first with inputs that fit no identifier, then
// with valid numbers made one character longer or shorter.
TEST(IdentifierChecksums, EmptyAndWrongLengthFailEverywhere)
{
    // Walks the map and not a list of its own, so a validator added to the map is put through
    // these checks without further work.
    for (const auto& [name, check] : validators_by_name()) {
        EXPECT_FALSE(check("")) << name;
        // The two building blocks take digit strings of any length.
        if (name != "luhn" && name != "iso7064_mod11_10") {
            // Forty 1s have the Luhn sum 20 * 1 + 20 * 2 = 60, a multiple of 10. A validator built
            // on Luhn therefore has to refuse them by length, since the checksum would let them
            // through.
            EXPECT_FALSE(check(std::string(40, '1'))) << name;
        }
    }
    // A valid value one character too long or too short fails.
    for (const reference_row& row : reference_rows) {
        // Rows already refused are skipped because a refusal after changing their length would
        // show nothing. The building blocks are skipped because a longer or shorter digit string
        // may be valid for them.
        if (row.expected == 0 || std::string_view(row.validator) == "verhoeff_digit" ||
            std::string_view(row.validator) == "luhn" || std::string_view(row.validator) == "iso7064_mod11_10")
            continue;
        const pc::validator check = find_validator(row.validator);
        const std::string v = row.value;
        // Lengths that are themselves accepted forms are skipped.
        const std::string_view name = row.validator;
        // For these validators a neighbouring length can be a number in its own right. Cutting the
        // last letter of the PPSN 1234567TW leaves 1234567T, and the edge cases expect both to be
        // accepted.
        const bool two_lengths = name == "au_tfn" || name == "cl_rut" || name == "cz_birth_number" ||
                                 name == "ie_ppsn" || name == "se_personnummer";
        if (!two_lengths) {
            // The longer and the shorter value are both needed: a validator that checked only a
            // minimum length would accept the first, and one that checked only a maximum could
            // accept the second.
            EXPECT_FALSE(check(v + "0")) << name << " " << v;
            EXPECT_FALSE(check(v.substr(0, v.size() - 1))) << name << " " << v;
        }
    }
}

// A hand-picked case. Unlike reference_row it holds a plain verdict, so the validator must be a
// name in the map and "verhoeff_digit" cannot be used here.
struct case_row
{
    const char* validator;
    const char* value;
    bool expected;
    // Names the rule that decides the row and is printed on failure; no check depends on it.
    const char* why;
};

// Cases that the rules single out; values computed from each published rule.
constexpr case_row edge_cases[] = {
    {"ar_cuit", "20123456700", true, "remainder 0 ends in 0"},
    {"ar_cuit", "20123456769", true, "remainder 1 ends in 9"},
    {"ar_cuit", "20123456760", false, "remainder 1 with 0"},
    {"ar_cuit", "21123456782", false, "type 21 is unknown whatever its check digit"},
    {"at_svnr", "0234010180", false, "leading 0 with a right check digit"},
    {"at_svnr", "1237010186", false, "weighted sum leaves 10"},
    {"at_svnr", "1230010186", false, "remainder 10 never matches a digit"},
    {"au_tfn", "12345612", true, "8 digits with weights 1 4 3 7 5 8 6 9"},
    {"be_national_number", "85001512348", true, "month field 00"},
    {"be_national_number", "85201512391", true, "month field 20"},
    {"be_national_number", "85401512337", true, "month field 40"},
    {"be_national_number", "85131512342", false, "month field 13"},
    {"be_national_number", "85531512331", false, "month field 53"},
    {"be_national_number", "05031512367", true, "born in 2000 or later"},
    {"br_cpf", "00000000000", false, "eleven zeros"},
    {"br_cpf", "11111111111", true, "a repeated digit with right check digits"},
    {"br_cpf", "22222222222", true, "a repeated digit with right check digits"},
    {"br_cpf", "11111111112", false, "a repeated digit with a wrong check digit"},
    {"ca_sin", "046219671", false, "Luhn-valid, begins with 0"},
    {"ca_sin", "846219673", false, "Luhn-valid, begins with 8"},
    {"ca_sin", "046454286", false, "the published sample with a leading 0"},
    {"ca_sin", "746219674", true, "Luhn-valid, begins with 7"},
    {"cl_rut", "10000013K", true, "check K as a capital"},
    {"cl_rut", "10000013k", false, "check k in lower case"},
    {"cn_resident_id", "11010119900307002X", true, "check X as a capital"},
    {"cn_resident_id", "11010119900307002x", false, "check x in lower case"},
    {"cn_resident_id", "110101199002300022", false, "30 February"},
    {"cz_birth_number", "540101123", false, "nine digits of 1954"},
    {"cz_birth_number", "530101123", true, "nine digits of 1953"},
    {"cz_birth_number", "0001011230", true, "ten digits beginning 00: year 2000"},
    {"cz_birth_number", "0002291234", true, "29 February 2000"},
    {"cz_birth_number", "8552291231", false, "month 52 is February, no 29th in 1985"},
    {"cz_birth_number", "8422291230", true, "month 22 is February, 1984 is a leap year"},
    {"cz_birth_number", "8572281234", true, "month 72 is February"},
    {"cz_birth_number", "8562151235", true, "month 62 is December"},
    {"cz_birth_number", "8562151236", false, "wrong check digit"},
    {"ee_personal_code", "99999999997", true, "first digit 9 without a date"},
    {"ee_personal_code", "08501011236", false, "first digit 0"},
    {"ee_personal_code", "38501011239", true, "first digit 3: 1900s"},
    {"ee_personal_code", "38502301233", false, "30 February"},
    {"es_dni", "X1234567L", true, "NIE: X counts as 0"},
    {"es_dni", "01234567L", true, "DNI of the same digits"},
    {"es_dni", "12345678Z", true, "published sample"},
    {"es_dni", "12345678z", false, "lower-case letter"},
    {"es_dni", "A1234567L", false, "a capital other than X, Y, Z"},
    {"es_cif", "A58818501", true, "A takes the digit"},
    {"es_cif", "A5881850A", false, "A refuses the letter"},
    {"es_cif", "N5881850A", true, "N takes the letter"},
    {"es_cif", "N58818501", false, "N refuses the digit"},
    {"es_cif", "C58818501", true, "C takes the digit"},
    {"es_cif", "C5881850A", true, "C takes the letter"},
    {"es_cif", "I58818501", false, "I is no entity letter"},
    {"es_nuss", "001234567803", false, "province 00"},
    {"es_nuss", "280000000091", false, "number 00000000"},
    {"fi_hetu", "131052-308T", true, "published sample"},
    {"fi_hetu", "131052-002X", true, "individual number 002"},
    {"fi_hetu", "131052-001W", false, "individual number 001"},
    {"fi_hetu", "131052-900W", false, "individual number 900"},
    {"fi_hetu", "131052-899V", true, "individual number 899"},
    {"fi_hetu", "131052Y308T", true, "Y: 1900s"},
    {"fi_hetu", "131052U308T", true, "U: 1900s"},
    {"fi_hetu", "131052+308T", true, "+: 1800s"},
    {"fi_hetu", "131052A308T", true, "A: 2000s"},
    {"fi_hetu", "131052F308T", true, "F: 2000s"},
    {"fi_hetu", "131052G308T", false, "G is no century sign"},
    {"fi_hetu", "131052a308T", false, "lower-case a"},
    {"fi_hetu", "290200A1239", true, "29 February 2000"},
    {"fi_hetu", "290200-1239", false, "29 February 1900"},
    {"fi_hetu", "131052-308t", false, "lower-case check character"},
    // Identifiers of the other validators.
    {"luhn", "0", true, "a single 0"},
    {"luhn", "79927398713", true, "published sample"},
    {"luhn", "7992739871a", false, "a letter"},
    {"iso7064_mod11_10", "5", false, "one digit"},
    {"il_id", "000000000", false, "nine zeros pass Luhn"},
    {"nl_bsn", "000000000", false, "weighted sum 0"},
    {"nl_bsn", "111222333", true, "published sample"},
    {"in_aadhaar", "200009900002", false, "palindrome with a right Verhoeff digit"},
    {"in_aadhaar", "234123412346", true, "published sample"},
    {"in_aadhaar", "134123412346", false, "begins with 1"},
    {"ie_ppsn", "1234567OB", true, "9th B counts 2"},
    {"ie_ppsn", "1234567TW", true, "9th W counts as an 8-character number"},
    {"ie_ppsn", "1234567T", true, "8 characters"},
    {"ie_ppsn", "1234567FA", true, "9th A counts 1"},
    {"ie_ppsn", "1234567TC", false, "9th C"},
    {"ie_ppsn", "1234567TA", false, "9th A changes the letter"},
    {"se_personnummer", "0102290004", true, "29 February in the 10-digit form"},
    {"se_personnummer", "190102290004", false, "29 February 1901 in the 12-digit form"},
    {"se_personnummer", "200002290005", true, "29 February 2000"},
    {"se_personnummer", "190002290005", false, "29 February 1900"},
    {"no_fodselsnummer", "01010100050", true, "ordinary"},
    {"no_fodselsnummer", "41010100044", true, "D-number, day 41"},
    {"no_fodselsnummer", "71010100067", true, "D-number, day 71"},
    {"no_fodselsnummer", "01410100033", true, "H-number, month 41"},
    {"no_fodselsnummer", "81010100038", false, "day 80 or more"},
    {"us_ssn", "000123456", false, "area 000"},
    {"us_ssn", "666123456", false, "area 666"},
    {"us_ssn", "900123456", false, "area 900"},
    {"us_ssn", "123006789", false, "group 00"},
    {"us_ssn", "123450000", false, "serial 0000"},
    {"us_ssn", "123456789", true, "ordinary"},
    {"us_itin", "912701234", true, "group 70"},
    {"us_itin", "912891234", false, "group 89"},
    {"us_itin", "912931234", false, "group 93"},
    {"us_itin", "912991234", true, "group 99"},
    {"vin_check_digit", "1M8GDM9AXKP042788", true, "published sample, remainder 10 written X"},
    {"vin_check_digit", "1M8GDM9A0KP042788", false, "remainder 10 written 0"},
    {"vin_check_digit", "1HGCM82633A004352", true, "published sample"},
    {"vin_shape", "ABCDEFGHJKLMNPR12", false, "two digits"},
    {"vin_shape", "ABCDEFGHJKLMNP123", true, "three digits"},
    {"vin_shape", "12345678901234567", false, "no capital"},
    {"vin_shape", "1HGCM82633A00435I", false, "holds I"},
    {"vin_shape", "1HGCM82633A00435O", false, "holds O"},
    {"vin_shape", "1HGCM82633A00435Q", false, "holds Q"},
    {"fr_rib", "20041010050500013M02606", true, "published sample"},
    {"fr_rib", "30002005500000157845Z02", true, "published sample"},
    {"fr_rib", "2004A010050500013M02606", false, "a capital in the bank code"},
    {"fr_rib", "2004101005050001 M02606", false, "a space in the account"},
    {"lu_matricule", "1983012312317", true, "right check digits"},
    {"lu_matricule", "1849010112311", false, "year 1849"},
    {"lu_matricule", "2101010112329", false, "year 2101"},
    {"lu_matricule", "1983023012312", false, "30 February"},
    {"jp_my_number", "123456789018", true, "published sample"},
    {"it_codice_fiscale", "RSSMRA85T10A562S", true, "published sample"},
    {"it_codice_fiscale", "RSSMRA85T10A562s", false, "lower-case check letter"},
    {"it_codice_fiscale", "RSSMRA85F10A562S", false, "F is no month letter"},
    {"mx_curp", "BOXW310820HNERXN09", true, "published sample"},
    {"mx_curp", "BOXW310820XNERXN09", false, "sex letter X"},
    {"mx_curp", "BOXW310820HXXRXN09", false, "unknown state"},
    {"uk_nino", "AB123456C", true, "ordinary"},
    {"uk_nino", "AB123456E", false, "suffix E"},
    {"uk_nino", "DA123456A", false, "first letter D"},
    {"uk_nino", "AO123456A", false, "second letter O"},
    {"uk_nino", "OA123456A", true, "first letter O is allowed"},
    {"uk_nino", "GB123456A", false, "prefix GB"},
    {"uk_nino", "ZZ123456A", false, "prefix ZZ"},
    {"uk_nino", "ab123456c", false, "lower case"},
    {"za_id", "8001015009087", true, "published sample"},
    {"za_id", "8001015009285", false, "11th digit 2"},
    {"gr_amka", "29028012345", false, "Luhn fails"},
    {"kr_rrn", "8001011234567", false, "wrong check digit"},
    // VAT bodies.
    {"it_vat", "00743110157", true, "published sample"},
    {"it_vat", "00000001016", false, "first seven digits are 0"},
    {"it_vat", "12345671015", false, "office 101 with a right Luhn digit"},
    {"it_vat", "12345675008", false, "office 500 with a right Luhn digit"},
    {"de_vat", "136695976", true, "published sample"},
    {"de_vat", "036695976", false, "leading 0"},
    {"gb_vat", "980780684", true, "remainder 0"},
    {"gb_vat", "434031494", true, "remainder 42"},
    {"fr_vat", "40303265045", true, "published sample"},
    {"fr_vat", "40303265046", false, "SIREN fails Luhn"},
};

// Some verdicts can be followed by hand. For the PPSN digits 1234567 with weights 8 down to 2 the
// sum is 112, and 112 mod 23 = 20 gives T, the 20th letter. A ninth letter A adds 9 * 1: 121 mod
// 23 = 6 gives F. B adds 9 * 2: 130 mod 23 = 15 gives O.
TEST(IdentifierChecksums, EdgeCases)
{
    // Many rows work as pairs that differ in one point. 290200A1239 and 290200-1239 share all
    // their digits, and the century sign alone decides whether 29 February exists. When a row is
    // changed, its partner should still differ only in the rule under test.
    for (const case_row& row : edge_cases) {
        const pc::validator check = find_validator(row.validator);
        ASSERT_NE(check, nullptr) << row.validator;
        // A refused row is most telling when its check digit is right. 846219673 has the Luhn sum
        // 50, so only the rule on the first digit can refuse it; with a wrong check digit the row
        // would pass even if that rule were gone.
        EXPECT_EQ(check(row.value), row.expected) << row.validator << "(\"" << row.value << "\"): " << row.why;
    }
}

TEST(IdentifierChecksums, SlovenianEmsoRefusesCheckValueTen)
{
    // 010100650009: weighted sum with remainder 1, check value 10. The
    // published scheme issues no such number, so neither ending is taken.
    EXPECT_FALSE(pc::si_emso("0101006500090"));
    EXPECT_FALSE(pc::si_emso("0101006500091"));
    // A neighbour with a regular check digit.
    EXPECT_TRUE(pc::si_emso("0101006500006"));
}

TEST(IdentifierChecksums, BuildingBlocks)
{
    // Empty input is defined and yields 0, so the function needs no length test before it.
    EXPECT_EQ(pc::verhoeff_digit(""), 0);
    EXPECT_EQ(pc::verhoeff_digit("236"), 3);  // published sample
    EXPECT_TRUE(pc::valid_date(2000, 2, 29));
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 above is one.
    EXPECT_FALSE(pc::valid_date(1900, 2, 29));
    // Negative years are valid input and follow the same leap rule: in C++ -4 % 4 is 0 and -4 %
    // 100 is -4, not 0.
    EXPECT_TRUE(pc::valid_date(-4, 2, 29));
    EXPECT_FALSE(pc::valid_date(2024, 4, 31));
    EXPECT_FALSE(pc::valid_date(2024, 13, 1));
    EXPECT_FALSE(pc::valid_date(2024, 1, 0));
    EXPECT_TRUE(is_valid_day(2024, 2, 29));
    // Positions count from 0, so a start of 3 sees only 456, while the start of 2 in the next line
    // meets the letter a.
    EXPECT_TRUE(pc::all_digits("12a456", 3, 6));
    EXPECT_FALSE(pc::all_digits("12a456", 2, 6));
    // The largest std::size_t stands for "to the end of the text"; the limit must be cut to the
    // text's length and not read past it.
    EXPECT_TRUE(pc::all_digits("123", 0, static_cast<std::size_t>(-1)));
    // Position 3 is already the end of 123. Having nothing to look at counts as false, so a caller
    // cannot take an empty part for a number.
    EXPECT_FALSE(pc::all_digits("123", 3, 3));
    // A start beyond the text must give false without reading any character.
    EXPECT_FALSE(pc::all_digits("123", 5, 2));
}

// The Danish CPR number has no check digit: its date and century decide.
TEST(DanishCpr, CenturyAndCurrentYear)
{
    // The limit that dk_cpr enforces moves with the calendar, so the year is read at run time;
    // fixed numbers would stop testing the limit after a year.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r returns null on failure, and the year computed from utc would then mean nothing.
    ASSERT_NE(gmtime_r(&now, &utc), nullptr);
    const int year = utc.tm_year + 1900;

    // S is the seventh digit, here the 4 after 010190. It selects the century together with YY: S
    // 4 means 1990 with YY 90, but 2000 with YY 00 further down.
    EXPECT_TRUE(pc::dk_cpr("0101904123")) << "S 4 and YY 90: 1990";
    EXPECT_FALSE(pc::dk_cpr("3102904123")) << "31 February";
    EXPECT_TRUE(pc::dk_cpr("0101001123")) << "S 1 and YY 00: 1900";
    EXPECT_FALSE(pc::dk_cpr("2902001123")) << "29 February 1900";
    // Differs from the number above only in the seventh digit, which moves the year from 1900 to
    // 2000 and so makes 29 February exist.
    EXPECT_TRUE(pc::dk_cpr("2902004123")) << "S 4 and YY 00: 2000, a leap year";
    EXPECT_TRUE(pc::dk_cpr("0101605123")) << "S 5 and YY 60: 1860";
    EXPECT_FALSE(pc::dk_cpr("010190412")) << "nine digits";
    // The validator takes ten bare digits; a separator has to be removed before the call.
    EXPECT_FALSE(pc::dk_cpr("010190-4123")) << "a separator";

    // The current year is accepted, the next one refused.
    auto number_for = [](int full_year) {
        // Builds 1 January of the given year. For 2036 the result is 0101364123, for 2037 it is
        // 0101375123.
        const int yy = full_year % 100;
        // S 4 with YY from 37 on means the 1900s, as 1990 above shows, so later years of this
        // century need S 5.
        const char s = yy < 37 ? '4' : '5';
        std::string v = "0101";
        // Two separate digits keep the leading zero of a year such as 2007; without it the number
        // would have nine digits and be refused for its length.
        v += static_cast<char>('0' + yy / 10);
        v += static_cast<char>('0' + yy % 10);
        v += s;
        v += "123";
        return v;
    };
    // Both years must be writable with S 4 or S 5. In a year ending in 57 the next one would be
    // written 58 with S 5, which means 1858, a past year that is rightly accepted, so the second
    // check could not hold.
    if (year % 100 < 57) {
        EXPECT_TRUE(pc::dk_cpr(number_for(year)));
        EXPECT_FALSE(pc::dk_cpr(number_for(year + 1)));
    }
}

}  // namespace
