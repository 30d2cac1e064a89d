// Validators of the identifiers that the detector's identifier scan pairs with
// its cue lists: Argentine to Finnish numbers, and the Danish CPR date test.
#include "engine/detect/identifiers/identifier_checksums.h"

#include <ctime>

#include "engine/detect/identifiers/checksum_digits.h"

namespace dlib::pii_checks
{

using detail::digit;
using detail::digits_only;
using detail::field_at;
using detail::is_digit;
using detail::number_at;
using detail::weighted_sum;

bool ar_cuit(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    // Only values opening with one of these ten pairs go on to the checksum.
    static constexpr std::string_view types[] = {"20", "23", "24", "27", "30",
                                                 "33", "34", "50", "51", "55"};
    bool known_type = false;
    for (std::string_view t : types)
        known_type = known_type || v.substr(0, 2) == t;
    if (!known_type)
        return false;
    static constexpr unsigned w[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    // The index 11 - r runs from 1 to 11, so the table's first character is never read; the extra
    // '9' and '0' at its end serve r = 1 and r = 0.
    const unsigned r = weighted_sum(v, w) % 11;
    // A remainder of 0 gives 0, of 1 gives 9, otherwise 11 - r.
    return v[10] == "012345678990"[11 - r];
}

bool at_svnr(std::string_view v) noexcept
{
    if (v.size() != 10 || !digits_only(v) || v[0] == '0')
        return false;
    // The fourth digit is the check digit and carries weight 0.
    static constexpr unsigned w[] = {3, 7, 9, 0, 5, 8, 4, 2, 1, 6};
    // A remainder of 10 equals no digit, so such a value is refused whatever its fourth digit is.
    // For 1237010180 the sum is 62, and 62 % 11 = 7 matches v[3].
    return digit(v[3]) == weighted_sum(v, w) % 11;
}

bool au_tfn(std::string_view v) noexcept
{
    if ((v.size() != 8 && v.size() != 9) || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {1, 4, 3, 7, 5, 8, 6, 9, 10};
    unsigned s = 0;
    // The last digit is weighted in with the others instead of being compared apart, so the whole
    // sum has to be a multiple of 11.
    for (std::size_t i = 0; i < v.size(); ++i)
        s += digit(v[i]) * w[i];
    return s % 11 == 0;
}

bool be_national_number(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    const std::uint64_t month = number_at(v, 2, 2);
    // The upper two ranges are 0 to 12 with 20 or 40 added. Month 0 passes in each range, and so
    // does day 0 below, so this is looser than a calendar test.
    const bool month_ok = month <= 12 || (month >= 20 && month <= 32) || (month >= 40 && month <= 52);
    if (!month_ok || number_at(v, 4, 2) > 31)
        return false;
    const std::uint64_t n = number_at(v, 0, 9);
    // 97 - n % 97 lies in 1 to 97: a multiple of 97 needs the check 97, and 00 is never accepted.
    const std::uint64_t check = number_at(v, 9, 2);
    // People born in 2000 or later have a 2 put before the nine digits.
    return check == 97 - n % 97 || check == 97 - (n + 2000000000ULL) % 97;
}

bool bg_egn(std::string_view v) noexcept
{
    if (v.size() != 10 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    // The second modulo turns a remainder of 10 into the check digit 0.
    if (digit(v[9]) != weighted_sum(v, w) % 11 % 10)
        return false;
    std::int32_t year = 1900 + field_at(v, 0, 2);
    std::int32_t month = field_at(v, 2, 2);
    // The month also carries the century, and the test for 40 has to come first because those
    // months exceed 20 too. Year 07 with month 45 becomes May 2007; with month 25 it becomes May
    // 1807.
    if (month > 40) {
        month -= 40;
        year += 100;
    } else if (month > 20) {
        month -= 20;
        year -= 100;
    }
    return is_valid_day(year, month, field_at(v, 4, 2));
}

bool br_cpf(std::string_view v) noexcept
{
    // Eleven zeros would satisfy both check digits, since both sums are 0, so they are refused
    // here.
    if (v.size() != 11 || !digits_only(v) || v.find_first_not_of('0') == std::string_view::npos)
        return false;
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        s1 += digit(v[i]) * static_cast<unsigned>(10 - i);
        s2 += digit(v[i]) * static_cast<unsigned>(11 - i);
    }
    // (11 - r) lies in 1..11 for a remainder r of 0..10, so it never wraps.
    const unsigned c1 = (11 - s1 % 11) % 11 % 10;
    // The first check digit takes weight 2 in the second sum. The computed c1 can stand in for
    // v[9] because the return line requires the two to be equal.
    s2 += 2 * c1;
    const unsigned c2 = (11 - s2 % 11) % 11 % 10;
    return digit(v[9]) == c1 && digit(v[10]) == c2;
}

bool ca_sin(std::string_view v) noexcept
{
    // The length is tested first so that v[0] is not read from an empty value.
    return v.size() == 9 && v[0] != '0' && v[0] != '8' && luhn(v);
}

bool ch_ahv(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v) || v.substr(0, 3) != "756")
        return false;
    unsigned s = 0;
    for (std::size_t i = 0; i < 12; ++i)
        s += digit(v[i]) * (i % 2 == 0 ? 1U : 3U);
    // The outer modulo covers a sum that is a multiple of 10: s = 87 gives 3, while s = 90 gives
    // 10 and then 0.
    return digit(v[12]) == (10 - s % 10) % 10;
}

bool cl_rut(std::string_view v) noexcept
{
    if (v.size() != 8 && v.size() != 9)
        return false;
    const std::string_view body = v.substr(0, v.size() - 1);
    if (!digits_only(body))
        return false;
    static constexpr unsigned w[] = {9, 8, 7, 6, 5, 4};
    unsigned s = 0;
    // Weights are dealt from the rightmost digit and start again at 9 after six digits. The body
    // 12345678 sums to 258, and 258 % 11 = 5 selects '5'; a remainder of 10 selects a capital 'K'.
    for (std::size_t k = 0; k < body.size(); ++k)
        s += digit(body[body.size() - 1 - k]) * w[k % 6];
    return v.back() == "0123456789K"[s % 11];
}

bool cn_resident_id(std::string_view v) noexcept
{
    if (v.size() != 18 || !digits_only(v.substr(0, 17)))
        return false;
    // 2^(17 - i) mod 11 for i = 0 to 16 (ISO 7064 MOD 11-2).
    static constexpr unsigned w[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    // Starting from 12 keeps the unsigned subtraction above zero: remainder 0 gives 1, 1 gives 0,
    // and 2 gives 10, which is written 'X'.
    const unsigned c = (12 - weighted_sum(v, w) % 11) % 11;
    const char expected = c == 10 ? 'X' : static_cast<char>('0' + c);
    return v[17] == expected && is_valid_day(field_at(v, 6, 4), field_at(v, 10, 2), field_at(v, 12, 2));
}

bool cz_birth_number(std::string_view v) noexcept
{
    if ((v.size() != 9 && v.size() != 10) || !digits_only(v))
        return false;
    std::int32_t year = 1900 + field_at(v, 0, 2);
    if (v.size() == 9) {
        // In a nine-digit value, 80 to 99 mean 1880 to 1899 and 00 to 53 mean 1900 to 1953; 54 to
        // 79 are refused. In a ten-digit one, 00 to 53 mean 2000 to 2053.
        if (year >= 1980)
            year -= 100;
        // Nine-digit numbers were issued only until 1953.
        if (year > 1953)
            return false;
    } else if (year < 1954) {
        year += 100;
    }
    // Women have 50 added to the month, the extended series 20.
    const std::int32_t month = field_at(v, 2, 2) % 50 % 20;
    // Both additions may be present at once: a written month of 75 gives 75 % 50 = 25, then 25 %
    // 20 = 5.
    if (!is_valid_day(year, month, field_at(v, 4, 2)))
        return false;
    // The nine-digit form has no check digit, so the date is its only test.
    if (v.size() == 9)
        return true;
    return digit(v[9]) == number_at(v, 0, 9) % 11 % 10;
}

bool de_tax_id(std::string_view v) noexcept
{
    return v.size() == 11 && v[0] != '0' && iso7064_mod11_10(v);
}

// Tests the date alone and computes no checksum. The answer depends on the system clock, so a
// value refused one year may be accepted in a later one.
bool dk_cpr(std::string_view v) noexcept
{
    if (v.size() != 10 || !digits_only(v))
        return false;
    const std::int32_t yy = field_at(v, 4, 2);
    const char s = v[6];
    std::int32_t century = 2000;
    // The seventh digit and the two-digit year settle the century together: year 60 is 1860 with
    // '6' but 1960 with '2' or '4', and year 36 is 2036 with '4' but 1936 with '3'.
    if (s >= '5' && s <= '8')
        century = yy >= 58 ? 1800 : 2000;
    else if (s <= '3')
        century = 1900;
    else  // '4' or '9'
        century = yy < 37 ? 2000 : 1900;
    const std::int32_t year = century + yy;

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Without a readable clock the value is refused. gmtime_r fills the local utc, so no static
    // buffer is shared between threads.
    if (now == static_cast<std::time_t>(-1) || gmtime_r(&now, &utc) == nullptr)
        return false;
    // Only years are compared, in UTC, so a later day of the current year still passes.
    if (year > utc.tm_year + 1900)
        return false;
    return is_valid_day(year, field_at(v, 2, 2), field_at(v, 0, 2));
}

bool ee_personal_code(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    unsigned s = 0;
    for (std::size_t i = 0; i < 10; ++i)
        s += digit(v[i]) * static_cast<unsigned>(i % 9 + 1);
    unsigned r = s % 11;
    // A remainder of 10 calls for a second pass, with weights 3 to 9 and then 1, 2, 3 in place of
    // 1 to 9 and then 1. If that gives 10 again, r % 10 makes the check digit 0.
    if (r == 10) {
        s = 0;
        for (std::size_t i = 0; i < 10; ++i)
            s += digit(v[i]) * static_cast<unsigned>((i + 2) % 9 + 1);
        r = s % 11;
    }
    if (digit(v[10]) != r % 10)
        return false;
    const unsigned first = digit(v[0]);
    // A leading 9 is accepted on the checksum alone, with no date read.
    if (first == 9)
        return true;
    // Zero has to leave before the year is computed, as first - 1 is unsigned and would wrap.
    if (first == 0)
        return false;
    // Each pair of leading digits covers a century: 1 and 2 the 1800s, 3 and 4 the 1900s, and so
    // on. A leading 5 with year 07 gives 2007.
    const std::int32_t year = 1800 + 100 * static_cast<std::int32_t>((first - 1) / 2) + field_at(v, 1, 2);
    return is_valid_day(year, field_at(v, 3, 2), field_at(v, 5, 2));
}

bool es_cif(std::string_view v) noexcept
{
    if (v.size() != 9 || std::string_view("ABCDEFGHJNPQRSUVW").find(v[0]) == std::string_view::npos)
        return false;
    if (!digits_only(v.substr(1, 7)))
        return false;
    unsigned s = digit(v[2]) + digit(v[4]) + digit(v[6]);
    for (std::size_t i : {1, 3, 5, 7}) {
        const unsigned d = digit(v[i]);
        s += d >= 5 ? 2 * d - 9 : 2 * d;  // digit sum of 2d
    }
    // The same c yields a letter and a digit, 4 giving 'D' or '4'; the leading letter then decides
    // whether the letter, the digit or either is accepted.
    const unsigned c = (10 - s % 10) % 10;
    const char letter = "JABCDEFGHI"[c];
    const char number = static_cast<char>('0' + c);
    if (std::string_view("NPQRSW").find(v[0]) != std::string_view::npos)
        return v[8] == letter;
    if (std::string_view("ABEH").find(v[0]) != std::string_view::npos)
        return v[8] == number;
    return v[8] == letter || v[8] == number;
}

bool es_dni(std::string_view v) noexcept
{
    if (v.size() != 9)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = v[i];
        // A leading X, Y or Z counts as 0, 1 or 2, so one routine serves both forms. X1234567 is
        // read as 1234567, whose remainder 19 by 23 selects 'L'.
        if (i == 0 && (c == 'X' || c == 'Y' || c == 'Z'))
            c = static_cast<char>('0' + (c - 'X'));
        if (!is_digit(c))
            return false;
        n = n * 10 + digit(c);
    }
    return v[8] == "TRWAGMYFPDXBNJZSQVHLCKE"[n % 23];
}

bool es_nuss(std::string_view v) noexcept
{
    if (v.size() != 12 || !digits_only(v))
        return false;
    const std::uint64_t province = number_at(v, 0, 2);
    const std::uint64_t number = number_at(v, 2, 8);
    if (province == 0 || number == 0)
        return false;
    // A number below ten million loses its leading zero before the province is put in front: 28
    // and 01234567 make 281234567, with check 42, not 2801234567.
    const std::uint64_t base = number < 10000000 ? province * 10000000 + number : province * 100000000 + number;
    return number_at(v, 10, 2) == base % 97;
}

bool fi_hetu(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v.substr(0, 6)))
        return false;
    const char sign = v[6];
    std::int32_t century = 0;
    if (sign == '+')
        century = 1800;
    else if (sign == '-' || (sign >= 'U' && sign <= 'Y'))
        century = 1900;
    else if (sign >= 'A' && sign <= 'F')
        century = 2000;
    else
        return false;
    if (!all_digits(v, 7, 10))
        return false;
    if (!is_valid_day(century + field_at(v, 4, 2), field_at(v, 2, 2), field_at(v, 0, 2)))
        return false;
    const std::uint64_t individual = number_at(v, 7, 3);
    // Individual numbers outside 002 to 899 are refused even when the check character would fit.
    if (individual < 2 || individual > 899)
        return false;
    // The six date digits and the three individual digits form one number, without the century
    // sign. 131052 and 308 give 131052308, whose remainder 25 by 31 selects 'T'.
    const std::uint64_t n = number_at(v, 0, 6) * 1000 + individual;
    return v[10] == "0123456789ABCDEFHJKLMNPRSTUVWXY"[n % 31];
}

}  // namespace dlib::pii_checks
