/*
 * Finds bank account numbers by their shape, then confirms them with iban_is_valid. A country
 * table is turned at compile time into an array of lengths indexed by the two letters, which both
 * the lookup and the scan read. The scan moves from digit to digit, since a number has one at its
 * third place, and gathers capitals and digits without their blanks in a local buffer. A candidate
 * is proposed only when the country's length is reached, no letter or digit follows and the check
 * passes.
 */
#include "engine/detect/contact/iban_recognizer.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/iban_check.h"

#include <array>
#include <iterator>
#include <string>

namespace dlib
{
namespace
{

struct iban_country
{
    // Two letters and the terminating zero of the literal.
    char code[3];
    unsigned char length;
};

// Sorted by country code.
constexpr iban_country iban_countries[] = {
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"BH", 22},
    {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"DO", 28},
    {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23},
    {"GL", 18}, {"GR", 27}, {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26},
    {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21},
    {"MA", 28}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NL", 18},
    {"NO", 15}, {"PK", 24}, {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"SA", 24},
    {"SC", 31}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22},
    {"VG", 24}, {"XK", 20},
};

// The length of the longest number of the table.
constexpr std::size_t longest_iban = [] {
    std::size_t longest = 0;
    for (const iban_country& c : iban_countries)
        longest = c.length > longest ? c.length : longest;
    return longest;
}();

// The lengths of the table by country code, (first - 'A') * 26 + (second -
// 'A'); 0 for a code of no country.
constexpr auto lengths_by_code = [] {
    // Zero-filled first, so a pair missing from the table reads as 0. FR lands at 5 * 26 + 17 =
    // 147, which holds 27.
    std::array<unsigned char, 26 * 26> lengths{};
    for (const iban_country& c : iban_countries)
        lengths[static_cast<std::size_t>(c.code[0] - 'A') * 26 + static_cast<std::size_t>(c.code[1] - 'A')] = c.length;
    return lengths;
}();

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_capital(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::size_t iban_length(std::string_view country) noexcept
{
    if (country.size() != 2)
        return 0;
    // The subtraction is unsigned: a character below 'A' wraps to a huge value, so the single test
    // against 26 rejects both sides. A lowercase 'a' gives 32 and is refused too.
    const auto first = static_cast<unsigned>(static_cast<unsigned char>(country[0])) - 'A';
    const auto second = static_cast<unsigned>(static_cast<unsigned char>(country[1])) - 'A';
    return first < 26 && second < 26 ? lengths_by_code[first * 26 + second] : 0;
}

std::size_t iban_country_count() noexcept { return std::size(iban_countries); }

void find_iban_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_IBAN))
        return;
    const std::size_t n = text.size();
    const auto& cp = text.code_points;
    std::size_t i = 0;
    // 15 is the shortest length in the table (NO), and the bound also keeps the reads up to i + 3
    // inside the text.
    while (i + 15 <= n) {
        // A digit is needed at i + 2: jump to the next one.
        if (!is_digit(cp[i + 2])) {
            i = contact_scan::next_digit(scope, cp.data(), i + 3, n) - 2;
            continue;
        }
        // When no number starts at i, none starts at the next positions
        // whose i + 2 is in the same run of digits: a digit stands at i + 1
        // or at i, where the country code wants a capital.
        const auto past_digit_run = [&] {
            // With digits at i + 2 to i + 5, k stops at i + 6 and the result is i + 4, whose third
            // place is the first code point after the run.
            std::size_t k = i + 3;
            while (k < n && is_digit(cp[k]))
                ++k;
            return k - 2;
        };
        if (!is_capital(cp[i]) || !is_capital(cp[i + 1]) || !is_digit(cp[i + 2]) || !is_digit(cp[i + 3]) ||
            (i > 0 && is_letter_or_digit(cp[i - 1]))) {
            i = past_digit_run();
            continue;
        }
        const std::size_t length = lengths_by_code[(cp[i] - 'A') * 26 + (cp[i + 1] - 'A')];
        if (length == 0) {
            i = past_digit_run();
            continue;
        }
        // Large enough for every country, as the loop stops at length; it has no terminating zero,
        // so size goes with it.
        char compact[longest_iban];
        std::size_t size = 0;
        std::size_t j = i;
        while (j < n && size < length) {
            const std::uint32_t c = cp[j];
            if (is_capital(c) || is_digit(c)) {
                compact[size++] = static_cast<char>(c);
                ++j;
            } else if (c == ' ' && size != 0 && j + 1 < n && (is_capital(cp[j + 1]) || is_digit(cp[j + 1]))) {
                // The blank is skipped, not copied. Two blanks in a row, or one before another
                // mark, end the number.
                ++j;
            } else {
                break;
            }
        }
        if (size == length && (j >= n || !is_letter_or_digit(cp[j])) && iban_is_valid({compact, size})) {
            propose(out, i, j, KIND_IBAN, 0.99, 0);
            // The code point at j is no letter or digit, so no number can start there.
            i = j + 1;
        } else {
            i = past_digit_run();
        }
    }
}

}  // namespace dlib
