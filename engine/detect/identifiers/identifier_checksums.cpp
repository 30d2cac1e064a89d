// The building blocks of the identifier validators (Luhn, Verhoeff,
// ISO 7064 MOD 11,10, calendar and VIN tests) and the validators of the
// identifiers of the remaining countries.
#include "engine/detect/identifiers/identifier_checksums.h"

#include "engine/detect/identifiers/checksum_digits.h"

using dlib::pii_checks::detail::digit;
using dlib::pii_checks::detail::digits_only;
using dlib::pii_checks::detail::field_at;
using dlib::pii_checks::detail::is_capital;
using dlib::pii_checks::detail::is_digit;
using dlib::pii_checks::detail::number_at;
using dlib::pii_checks::detail::weighted_sum;

namespace
{

// Checks whether a string has the form and check digits of one country's identifier, or of a
// vehicle number. The validators share a pattern: length and character tests come first, because
// the digit helpers neither check their input nor report errors, and then come the check digit,
// range and date rules. They lean on the building blocks above them (Luhn, Verhoeff, ISO 7064,
// calendar tests), keep no state and answer false for malformed input. Values must arrive without
// separators, since a space or hyphen fails the character tests. A true result means the value is
// well formed, not that it was issued.
bool is_leap_year(std::int32_t year) noexcept
{
    // The century rule needs the last clause: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Length of a month with February counted as 29 days, for the identifiers
// whose date carries no year.
bool day_fits_month(std::int32_t month, std::int32_t day) noexcept
{
    // The month is tested before it is used as an index, so a month of 0 or 13 read from arbitrary
    // digits never reaches the table.
    static constexpr std::int32_t lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= lengths[month - 1];
}

// The Verhoeff scheme as published: the multiplication table of the dihedral
// group D5, the position permutation table and the inverse table.
constexpr unsigned char verhoeff_d[10][10] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
    {2, 3, 4, 0, 1, 7, 8, 9, 5, 6}, {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
    {4, 0, 1, 2, 3, 9, 5, 6, 7, 8}, {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
    {6, 5, 9, 8, 7, 1, 0, 4, 3, 2}, {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
    {8, 7, 6, 5, 9, 3, 2, 1, 0, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
};
// The row is the position counted from the right, modulo 8, and the column is the digit. Row 0
// leaves digits unchanged and belongs to the check digit's own place.
constexpr unsigned char verhoeff_p[8][10] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 5, 7, 6, 2, 8, 3, 0, 9, 4},
    {5, 8, 0, 3, 7, 9, 6, 1, 4, 2}, {8, 9, 1, 6, 0, 4, 3, 5, 2, 7},
    {9, 4, 5, 3, 1, 2, 6, 8, 7, 0}, {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
    {2, 7, 9, 3, 8, 0, 6, 4, 1, 5}, {7, 0, 4, 6, 9, 1, 3, 2, 5, 8},
};
// For a running state c this gives the digit that brings the state back to 0: verhoeff_d[1][4] is
// 0, so the entry for 1 is 4.
constexpr unsigned char verhoeff_inv[10] = {0, 4, 3, 2, 1, 5, 6, 7, 8, 9};

// The digit that makes the digits followed by it pass the Luhn test.
unsigned luhn_digit(std::string_view digits) noexcept
{
    unsigned s = 0;
    // The appended digit is the rightmost, so the last given digit is doubled.
    for (std::size_t k = 0; k < digits.size(); ++k) {
        unsigned d = digit(digits[digits.size() - 1 - k]);
        // Doubling falls on even k here but on odd k in luhn, because there the check digit itself
        // takes place 0. For "1" the sum is 2 and the result 8, and luhn accepts "18".
        if (k % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        s += d;
    }
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - s % 10) % 10;
}

}  // namespace

bool is_valid_day(std::int32_t year, std::int32_t month, std::int32_t day) noexcept
{
    if (!day_fits_month(month, day))
        return false;
    // day_fits_month lets 29 February through in any year, so the year matters for that one day
    // alone.
    return !(month == 2 && day == 29 && !is_leap_year(year));
}

namespace dlib::pii_checks
{

// ---- Building blocks ----

bool luhn(std::string_view v) noexcept
{
    // Also rejects the empty string, whose sum of 0 would otherwise pass.
    if (!digits_only(v))
        return false;
    unsigned s = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        unsigned d = digit(v[v.size() - 1 - k]);
        if (k % 2 == 1) {
            d *= 2;
            // Subtracting 9 equals adding the two digits of the doubled value: 7 becomes 14, then
            // 5.
            if (d > 9)
                d -= 9;
        }
        s += d;
    }
    // A run of zeros sums to 0 and passes, so a caller for which that is no valid number must
    // exclude it itself.
    return s % 10 == 0;
}

// Returns the check digit to append, not a verdict; callers compare it with the digit they hold.
// For "236" the state goes 0, 3, 1, 2 and the inverse of 2 gives 3. An empty input gives 0.
int verhoeff_digit(std::string_view digits) noexcept
{
    unsigned c = 0;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // The cast and the modulo keep the table index within 0 to 9 even for a character that is
        // no digit, as this function does not test its input.
        const unsigned d = static_cast<unsigned char>(digits[digits.size() - 1 - k] - '0') % 10;
        // The position starts at k + 1 because place 0 is reserved for the check digit that is
        // being computed.
        c = verhoeff_d[c][verhoeff_p[(k + 1) % 8][d]];
    }
    return verhoeff_inv[c];
}

// The last character is the check digit and the rest is the payload, hence at least two digits.
// For "60" the sum is 16, s is 6, p is 12 mod 11 = 1, and (11 - 1) mod 10 = 0 matches the last
// digit.
bool iso7064_mod11_10(std::string_view v) noexcept
{
    if (v.size() < 2 || !digits_only(v))
        return false;
    unsigned p = 10;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        // A sum of 0 is replaced by 10; left at 0, p would become 0 and the digits before it would
        // no longer influence the result.
        unsigned s = (p + digit(v[i])) % 10;
        if (s == 0)
            s = 10;
        p = 2 * s % 11;
    }
    // p is never 0 here (2s mod 11 with s in 1..10), so 11 - p does not wrap.
    return (11 - p) % 10 == digit(v.back());
}

bool valid_date(std::int32_t year, std::int32_t month, std::int32_t day) noexcept
{
    return is_valid_day(year, month, day);
}

bool all_digits(std::string_view v, std::size_t first, std::size_t last) noexcept
{
    // A range that runs past the end is cut to the value, and an empty range then counts as false
    // rather than as trivially true.
    if (last > v.size())
        last = v.size();
    if (first >= last)
        return false;
    for (std::size_t i = first; i < last; ++i)
        if (!is_digit(v[i]))
            return false;
    return true;
}

bool vin_shape(std::string_view v) noexcept
{
    if (v.size() != 17)
        return false;
    unsigned capitals = 0;
    unsigned digits = 0;
    for (char c : v) {
        if (is_digit(c))
            ++digits;
        else if (is_capital(c) && c != 'I' && c != 'O' && c != 'Q')
            ++capitals;
        else
            return false;
    }
    // Asking for a letter and three digits turns away plain 17-digit numbers and all-letter words
    // of that length.
    return capitals >= 1 && digits >= 3;
}

bool vin_check_digit(std::string_view v) noexcept
{
    // The shape test also guards the table lookup below, where c - 'A' is a valid index for
    // capitals alone.
    if (!vin_shape(v))
        return false;
    // ISO 3779 transliteration of A to Z (I, O and Q never occur: 0).
    static constexpr unsigned char letter_value[26] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4,
                                                       5, 0, 7, 0, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    // Weight 0 at index 8 leaves the check character out of its own sum.
    static constexpr unsigned weights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    unsigned s = 0;
    for (std::size_t i = 0; i < 17; ++i) {
        const char c = v[i];
        const unsigned value = is_digit(c) ? digit(c) : letter_value[c - 'A'];
        s += value * weights[i];
    }
    // A remainder of 10 has no single digit and is written as X.
    const unsigned r = s % 11;
    return v[8] == (r == 10 ? 'X' : static_cast<char>('0' + r));
}

// ---- Validators ----

bool fr_rib(std::string_view v) noexcept
{
    // The length test must stay first: substr throws when its start lies beyond the end, which
    // would terminate the program in a noexcept function.
    if (v.size() != 23 || !digits_only(v.substr(0, 10)) || !digits_only(v.substr(21, 2)))
        return false;
    static constexpr std::string_view letters = "12345678912345678923456789";
    std::uint64_t account = 0;
    for (std::size_t i = 10; i < 21; ++i) {
        const char c = v[i];
        unsigned d = 0;
        if (is_digit(c))
            d = digit(c);
        else if (is_capital(c))
            d = digit(letters[static_cast<std::size_t>(c - 'A')]);
        else
            return false;
        // Eleven digits stay below 10^11, so neither this nor the multiplication by 3 below can
        // overflow 64 bits.
        account = account * 10 + d;
    }
    const std::uint64_t bank = number_at(v, 0, 5);
    const std::uint64_t branch = number_at(v, 5, 5);
    // The key lies in 1 to 97: a remainder of 0 gives 97, so a written key of 00 never matches.
    const std::uint64_t key = 97 - (89 * bank + 15 * branch + 3 * account) % 97;
    return number_at(v, 21, 2) == key;
}

bool fr_spi(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v) || v[0] > '3')
        return false;
    // The last three digits repeat the first ten modulo 511, so values from 511 upwards never
    // match.
    return number_at(v, 10, 3) == number_at(v, 0, 10) % 511;
}

bool fr_vat(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    // After the two-digit key come nine digits that must pass Luhn on their own before the key is
    // compared.
    const std::string_view siren = v.substr(2);
    if (!luhn(siren))
        return false;
    // With a remainder of 50 the key is (12 + 150) mod 97 = 65.
    return number_at(v, 0, 2) == (12 + 3 * (number_at(siren, 0, 9) % 97)) % 97;
}

bool uk_nhs(std::string_view v) noexcept
{
    if (v.size() != 10 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    // The check digit takes part with weight 1, so the whole sum must divide by 11 and no separate
    // comparison is needed.
    return weighted_sum(v, w) % 11 == 0;
}

bool gr_amka(std::string_view v) noexcept
{
    // The first six digits are read as day, month and a year without century. The year is
    // therefore ignored and 29 February is accepted. luhn runs before the fields are read because
    // it proves that they are digits.
    return v.size() == 11 && luhn(v) && day_fits_month(field_at(v, 2, 2), field_at(v, 0, 2));
}

bool hr_oib(std::string_view v) noexcept
{
    return v.size() == 11 && iso7064_mod11_10(v);
}

bool ie_ppsn(std::string_view v) noexcept
{
    if ((v.size() != 8 && v.size() != 9) || !digits_only(v.substr(0, 7)))
        return false;
    if (v[7] < 'A' || v[7] > 'W')
        return false;
    unsigned extra = 0;
    // The optional ninth character adds nine times its value to the sum; T, W and X add nothing,
    // so such a number has the same check letter as its eight-character form.
    if (v.size() == 9) {
        switch (v[8]) {
            case 'A': extra = 1; break;
            case 'B': extra = 2; break;
            case 'H': extra = 8; break;
            case 'T':
            case 'W':
            case 'X': extra = 0; break;
            default: return false;
        }
    }
    static constexpr unsigned w[] = {8, 7, 6, 5, 4, 3, 2};
    const unsigned s = weighted_sum(v, w) + 9 * extra;
    // The string is indexed by the remainder: 0 gives W, 1 gives A and 22 gives V.
    return v[7] == "WABCDEFGHIJKLMNOPQRSTUV"[s % 23];
}

bool il_id(std::string_view v) noexcept
{
    // All zeros would pass Luhn, so at least one other digit is required.
    return v.size() == 9 && v.find_first_not_of('0') != std::string_view::npos && luhn(v);
}

bool in_aadhaar(std::string_view v) noexcept
{
    if (v.size() != 12 || !digits_only(v) || v[0] < '2')
        return false;
    bool palindrome = true;
    // Six mirrored pairs cover all twelve digits; a number that reads the same in both directions
    // is refused before the checksum is worked out.
    for (std::size_t i = 0; i < 6; ++i)
        palindrome = palindrome && v[i] == v[11 - i];
    if (palindrome)
        return false;
    return static_cast<int>(digit(v[11])) == verhoeff_digit(v.substr(0, 11));
}

bool is_kennitala(std::string_view v) noexcept
{
    if (v.size() != 10 || !digits_only(v) || (v[9] != '0' && v[9] != '9'))
        return false;
    // Nine weights cover the check digit at index 8 with weight 1. The last digit is the century
    // mark and stays out of the sum.
    static constexpr unsigned w[] = {3, 2, 7, 6, 5, 4, 3, 2, 1};
    if (weighted_sum(v, w) % 11 != 0)
        return false;
    std::int32_t day = field_at(v, 0, 2);
    // Day 41 becomes 1. Day 40 becomes 0, which valid_date then rejects.
    if (day >= 40)  // legal persons
        day -= 40;
    const std::int32_t year = field_at(v, 4, 2) + (v[9] == '9' ? 1900 : 2000);
    return valid_date(year, field_at(v, 2, 2), day);
}

bool it_codice_fiscale(std::string_view v) noexcept
{
    if (v.size() != 16)
        return false;
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 11, 15})
        if (!is_capital(v[i]))
            return false;
    if (std::string_view("ABCDEHLMPRST").find(v[8]) == std::string_view::npos)
        return false;
    // Letters from this set may replace digits in these places. They are scored below as letters,
    // not as the digits they replace, so the check letter changes with them.
    for (std::size_t i : {6, 7, 9, 10, 12, 13, 14})
        if (!is_digit(v[i]) && std::string_view("LMNPQRSTUV").find(v[i]) == std::string_view::npos)
            return false;
    // Digits and letters share the table: 0 and A both use entry 0, 9 and J both use entry 9.
    static constexpr unsigned odd_value[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                               20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    unsigned s = 0;
    for (std::size_t i = 0; i < 15; ++i) {
        const char c = v[i];
        const unsigned value = is_digit(c) ? digit(c) : static_cast<unsigned>(c - 'A');
        // Index 0 is the first place, an odd one.
        s += i % 2 == 0 ? odd_value[value] : value;
    }
    return v[15] == static_cast<char>('A' + s % 26);
}

bool jp_my_number(std::string_view v) noexcept
{
    if (v.size() != 12 || !digits_only(v))
        return false;
    // The array is one shorter than the value, so weighted_sum stops before the check digit.
    // Several validators below rely on this.
    static constexpr unsigned w[] = {6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    const unsigned r = weighted_sum(v, w) % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, and both map to 0.
    return digit(v[11]) == (r <= 1 ? 0 : 11 - r);
}

bool kr_rrn(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    // Remainder 0 gives 11 and so 1, remainder 1 gives 10 and so 0; no number is left without a
    // check digit.
    if (digit(v[12]) != (11 - weighted_sum(v, w) % 11) % 10)
        return false;
    if (number_at(v, 7, 2) > 96)
        return false;
    std::int32_t century = 1800;
    // The seventh digit selects the century of the two-digit year; 9 and 0 fall to the default,
    // 1800.
    switch (v[6]) {
        case '1': case '2': case '5': case '6': century = 1900; break;
        case '3': case '4': case '7': case '8': century = 2000; break;
        default: century = 1800; break;
    }
    return valid_date(century + field_at(v, 0, 2), field_at(v, 2, 2), field_at(v, 4, 2));
}

bool lu_matricule(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v))
        return false;
    const std::int32_t year = field_at(v, 0, 4);
    if (year < 1850 || year > 2100 || !valid_date(year, field_at(v, 4, 2), field_at(v, 6, 2)))
        return false;
    const std::string_view first = v.substr(0, 11);
    // Both check digits are computed over the same eleven digits, so the second does not cover the
    // first.
    return digit(v[11]) == luhn_digit(first) && static_cast<int>(digit(v[12])) == verhoeff_digit(first);
}

bool mx_curp(std::string_view v) noexcept
{
    if (v.size() != 18)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (!is_capital(v[i]))
            return false;
    if (!digits_only(v.substr(4, 6)))
        return false;
    for (std::size_t i = 10; i < 16; ++i)
        if (!is_capital(v[i]))
            return false;
    if (!is_capital(v[16]) && !is_digit(v[16]))
        return false;
    if (!is_digit(v[17]))
        return false;
    if (v[10] != 'H' && v[10] != 'M')
        return false;
    static constexpr std::string_view states =
        "AS BC BS CC CL CM CS CH DF DG GT GR HG JC MC MN MS NT NL OC PL QT QR SP SL SR TC TS TL VZ YN ZS NE";
    // Both characters are known to be capitals by now, so a match cannot straddle a space in the
    // list.
    if (states.find(v.substr(11, 2)) == std::string_view::npos)
        return false;
    // The character at index 16 tells the centuries apart: a digit means 19xx, a letter 20xx.
    const std::int32_t year = field_at(v, 4, 2) + (is_digit(v[16]) ? 1900 : 2000);
    if (!valid_date(year, field_at(v, 6, 2), field_at(v, 8, 2)))
        return false;
    // A character's value is its index here. The & after N moves the later letters up by one, so N
    // is 23 and O is 25. The earlier tests admit digits and capitals alone, so find always
    // succeeds.
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMN&OPQRSTUVWXYZ";
    unsigned s = 0;
    for (std::size_t i = 0; i < 17; ++i)
        s += static_cast<unsigned>(alphabet.find(v[i])) * static_cast<unsigned>(18 - i);
    return digit(v[17]) == (10 - s % 10) % 10;
}

bool nl_bsn(std::string_view v) noexcept
{
    if (v.size() != 9 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {9, 8, 7, 6, 5, 4, 3, 2};
    // The last digit counts negatively: compare instead of subtracting.
    const unsigned s = weighted_sum(v, w);
    const unsigned last = digit(v[8]);
    // Adding 99 keeps the unsigned difference from wrapping, as last is at most 9, and does not
    // change the remainder. The first test refuses a difference of exactly zero, which covers all
    // zeros.
    return s != last && (s + 11 * 9 - last) % 11 == 0;
}

bool no_fodselsnummer(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    static constexpr unsigned w1[] = {3, 7, 6, 1, 8, 9, 4, 5, 2};
    static constexpr unsigned w2[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    // The outer modulo maps 11 to 0. A result of 10 cannot be written as one digit, so such
    // numbers are refused below.
    const unsigned k1 = (11 - weighted_sum(v, w1) % 11) % 11;
    // Ten weights include the first check digit, so the second one covers it too.
    const unsigned k2 = (11 - weighted_sum(v, w2) % 11) % 11;
    if (k1 == 10 || k2 == 10 || digit(v[9]) != k1 || digit(v[10]) != k2)
        return false;
    std::int32_t day = field_at(v, 0, 2);
    if (day >= 80)
        return false;
    // Day 41 stands for 1. Exactly 40 is left alone and fails the date test; the month below works
    // the same way.
    if (day > 40)  // D-numbers
        day -= 40;
    std::int32_t month = field_at(v, 2, 2);
    if (month > 40)  // H-numbers
        month -= 40;
    // 2000 is a leap year: any 29 February passes, as the year is not read.
    return valid_date(2000, month, day);
}

bool pl_pesel(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    // The outer modulo makes the check digit 0 when the sum is a multiple of ten.
    return digit(v[10]) == (10 - weighted_sum(v, w) % 10) % 10;
}

bool pt_nif(std::string_view v) noexcept
{
    // A leading 4 is accepted only as part of 45.
    if (v.size() != 9 || !digits_only(v) || v[0] == '0' || (v[0] == '4' && v[1] != '5'))
        return false;
    static constexpr unsigned w[] = {9, 8, 7, 6, 5, 4, 3, 2};
    const unsigned r = weighted_sum(v, w) % 11;
    return digit(v[8]) == (r < 2 ? 0 : 11 - r);
}

bool ro_cnp(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v) || v[0] == '0')
        return false;
    static constexpr unsigned w[] = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    unsigned check = weighted_sum(v, w) % 11;
    // Remainder 10 shares check digit 1 with remainder 1.
    if (check == 10)
        check = 1;
    if (digit(v[12]) != check)
        return false;
    std::int32_t century = 1900;
    // The first digit selects the century: 3 and 4 mean 18xx, 5 and 6 mean 20xx, and the other
    // digits are read as 19xx.
    switch (v[0]) {
        case '3': case '4': century = 1800; break;
        case '5': case '6': century = 2000; break;
        default: century = 1900; break;
    }
    const std::uint64_t county = number_at(v, 7, 2);
    const bool county_ok = (county >= 1 && county <= 48) || county == 51 || county == 52 || county == 70 ||
                           (county >= 80 && county <= 83);
    if (!county_ok)
        return false;
    return valid_date(century + field_at(v, 1, 2), field_at(v, 3, 2), field_at(v, 5, 2));
}

bool se_personnummer(std::string_view v) noexcept
{
    if ((v.size() != 10 && v.size() != 12) || !digits_only(v))
        return false;
    // The twelve-digit form merely puts the century in front, and Luhn covers the last ten digits
    // in both forms.
    const std::string_view last10 = v.substr(v.size() - 10);
    const std::int32_t month = field_at(last10, 2, 2);
    std::int32_t day = field_at(last10, 4, 2);
    // Day 61 stands for day 1; 60 stays as it is and fails the date test.
    if (day > 60)  // coordination numbers
        day -= 60;
    // Without a century the leap year 2000 is assumed, so 29 February passes in the short form but
    // is checked against the real year in the long one.
    const std::int32_t year = v.size() == 12 ? field_at(v, 0, 4) : 2000;
    return valid_date(year, month, day) && luhn(last10);
}

bool si_emso(std::string_view v) noexcept
{
    if (v.size() != 13 || !digits_only(v))
        return false;
    static constexpr unsigned w[] = {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    // The result runs from 1 to 11, and 11, from a remainder of 0, is written as 0.
    unsigned a = 11 - weighted_sum(v, w) % 11;
    if (a == 11)
        a = 0;
    // A remainder of 1 leaves no check digit: such numbers are never issued.
    if (a == 10 || digit(v[12]) != a)
        return false;
    std::int32_t year = field_at(v, 4, 3);
    // The year has lost its thousands digit: 985 becomes 1985 and 006 becomes 2006.
    year += year < 800 ? 2000 : 1000;
    return valid_date(year, field_at(v, 2, 2), field_at(v, 0, 2));
}

bool tr_tckn(std::string_view v) noexcept
{
    if (v.size() != 11 || !digits_only(v) || v[0] == '0')
        return false;
    const unsigned odd = digit(v[0]) + digit(v[2]) + digit(v[4]) + digit(v[6]) + digit(v[8]);
    const unsigned even = digit(v[1]) + digit(v[3]) + digit(v[5]) + digit(v[7]);
    // even is at most 36; adding 40 keeps the difference positive and leaves
    // it unchanged modulo 10.
    const unsigned tenth = (7 * odd + 40 - even) % 10;
    if (digit(v[9]) != tenth)
        return false;
    // The last digit checks the sum of the ten before it, including the tenth digit just verified.
    unsigned s = 0;
    for (std::size_t i = 0; i < 10; ++i)
        s += digit(v[i]);
    return digit(v[10]) == s % 10;
}

bool uk_nino(std::string_view v) noexcept
{
    if (v.size() != 9 || !is_capital(v[0]) || !is_capital(v[1]) || !digits_only(v.substr(2, 6)))
        return false;
    if (v[8] < 'A' || v[8] > 'D')
        return false;
    // The second letter has the same exclusions as the first, plus O.
    if (std::string_view("DFIQUV").find(v[0]) != std::string_view::npos ||
        std::string_view("DFIOQUV").find(v[1]) != std::string_view::npos)
        return false;
    const std::string_view prefix = v.substr(0, 2);
    for (std::string_view bad : {"BG", "GB", "KN", "NK", "NT", "TN", "ZZ"})
        if (prefix == bad)
            return false;
    return true;
}

bool us_itin(std::string_view v) noexcept
{
    if (v.size() != 9 || !digits_only(v) || v[0] != '9')
        return false;
    const std::uint64_t group = number_at(v, 3, 2);
    // Groups 89 and 93 are the gaps between these ranges; 94 to 99 pass through the last test.
    return (group >= 70 && group <= 88) || (group >= 90 && group <= 92) || group >= 94;
}

bool us_ssn(std::string_view v) noexcept
{
    if (v.size() != 9 || !digits_only(v))
        return false;
    const std::uint64_t area = number_at(v, 0, 3);
    // None of the three parts may be zero, and area numbers 666 and 900 upwards are refused. There
    // is no check digit, so these ranges are the whole test.
    return area != 0 && area != 666 && area < 900 && number_at(v, 3, 2) != 0 && number_at(v, 5, 4) != 0;
}

bool za_id(std::string_view v) noexcept
{
    // The date is read as year, month, day, but the two-digit year is ignored, so 29 February is
    // accepted. luhn comes early as it also proves that the fields are digits.
    return v.size() == 13 && luhn(v) && (v[10] == '0' || v[10] == '1') &&
           day_fits_month(field_at(v, 2, 2), field_at(v, 4, 2));
}

}  // namespace dlib::pii_checks
