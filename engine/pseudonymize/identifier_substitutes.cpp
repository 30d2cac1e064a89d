// Substitutes of identifiers, hardware addresses, plates and coordinates.
#include "engine/pseudonymize/substitutes.h"

#include "engine/interface/text_utilities.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/substitute_collect.h"

#include <algorithm>

namespace dlib
{
    using namespace substitute_detail;

    namespace
    {
        constexpr std::string_view hex_capitals = "0123456789ABCDEF";
        constexpr std::string_view hex_smalls = "0123456789abcdef";
        // A character's position is its numeral: digits 0 to 9, capitals 10 to 35, small letters
        // 36 to 61. The range tests in substitute_identifier depend on this order, and a changed
        // order would also stop existing substitutes from restoring.
        constexpr std::string_view base62_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        constexpr std::string_view base36_capitals = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        constexpr std::string_view base36_smalls = "0123456789abcdefghijklmnopqrstuvwxyz";

        // Largest plate number: ZZ999ZZ.
        constexpr std::uint64_t plate_numbers = 456976000;

        int hex_value(char c) noexcept
        {
            if (is_digit(c)) return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // Both bounds are inclusive.
        bool has_numeral_from(const std::vector<std::uint32_t>& numerals, std::uint32_t low, std::uint32_t high)
        {
            return std::any_of(numerals.begin(), numerals.end(),
                               [&](std::uint32_t n) { return n >= low && n <= high; });
        }

        bool is_identifier_character(char c) noexcept { return is_digit(c) || is_ascii_letter(c); }

        bool is_identifier_separator(char c) noexcept
        {
            return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_';
        }

        // A UUID that substitute_identifier enciphers as hexadecimal digits.
        bool is_lettered_uuid(std::string_view value) noexcept
        {
            // A UUID of decimal digits alone is left out, because substitute_uuid accepts only
            // results with a letter and so could never restore to it.
            return is_uuid_shape(value) && value.find_first_not_of("0123456789-") != std::string_view::npos;
        }

        // Needs a value that passed is_lettered_uuid: hex_value must not give -1 here, since the
        // cast would turn it into a huge numeral.
        bool substitute_uuid(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
        {
            std::vector<std::uint32_t> numerals;
            std::vector<std::size_t> places;
            bool capital = false;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '-') continue;
                numerals.push_back(static_cast<std::uint32_t>(hex_value(value[i])));
                places.push_back(i);
                capital = capital || is_capital(value[i]);
            }
            // Results must hold a digit from a to f, as the input does. The substitute is then a
            // lettered UUID too, and deciphering takes this same path.
            numerals = cycle_walk(p.hex_cipher(), std::move(numerals), "UUID", encipher,
                                  [](const auto& n) { return has_numeral_from(n, 10, 15); });
            const std::string_view alphabet = capital ? hex_capitals : hex_smalls;
            // Starting from a copy keeps the hyphens where they are; only the recorded places are
            // overwritten.
            std::string out(value);
            for (std::size_t i = 0; i < places.size(); ++i) out[places[i]] = alphabet[numerals[i]];
            output = std::move(out);
            return true;
        }
    }

    // Picks cipher, alphabet and tweak from the kinds of characters present. Each branch yields
    // text of the same kind and length, so deciphering the substitute with the same flags reaches
    // the same branch. On false, output is left as it was.
    bool substitute_identifier(const pseudonymizer& p, std::string_view value, std::string& output,
                               bool encipher, bool uuid_shapes, bool luhn)
    {
        if (!is_ascii(value)) return false;
        if (uuid_shapes && is_lettered_uuid(value))
            return substitute_uuid(p, value, output, encipher);

        collected_text chars;
        if (!collect_characters(value, is_identifier_character, is_identifier_separator, chars))
            return false;
        const std::string& compact = chars.compact;
        const bool capitals = std::any_of(compact.begin(), compact.end(), is_capital);
        const bool smalls = std::any_of(compact.begin(), compact.end(), is_small);

        if (capitals || smalls) {
            // Four is the shortest length that meets the cipher's minimum of 1,000,000 values:
            // 36^4 is 1,679,616, while 36^3 is 46,656 and even 62^3 only 238,328.
            if (compact.size() < 4) return false;
            std::vector<std::uint32_t> numerals;
            std::string_view alphabet;
            if (capitals && smalls) {
                alphabet = base62_alphabet;
                // The result must again mix capitals and small letters, or deciphering would
                // choose base 36. For example "aB3x" becomes the numerals 36, 11, 3, 59, which
                // satisfy both ranges.
                numerals = cycle_walk(p.base62_cipher(), p.base62_cipher().map_alphabet(compact, alphabet), "ID.62",
                                      encipher, [](const auto& n) {
                                          return has_numeral_from(n, 10, 35) && has_numeral_from(n, 36, 61);
                                      });
            } else {
                alphabet = capitals ? base36_capitals : base36_smalls;
                // At least one letter must remain, or the substitute would be read as a plain
                // number. The case needs no numeral of its own, since the alphabet carries it.
                numerals = cycle_walk(p.base36_cipher(), p.base36_cipher().map_alphabet(compact, alphabet), "ID.36",
                                      encipher, [](const auto& n) { return has_numeral_from(n, 10, 35); });
            }
            output = write_back(value, chars, numerals_to_alphabet_text(numerals, alphabet));
            return true;
        }

        // Six digits give exactly the 1,000,000 values the cipher needs.
        if (compact.size() < 6) return false;
        std::string result;
        if (luhn && compact.size() >= 8) {
            // The last digit is dropped and recomputed, so a number with a wrong check digit could
            // not be restored and is refused. Deciphering does not test this; restore_identifier
            // does so before it asks for the Luhn reading.
            if (encipher && !passes_luhn(compact)) return false;
            // Of 11 digits the first 10 are enciphered and the eleventh is computed anew. The
            // separate tweak keeps this mapping apart from that of plain numbers.
            result = encipher_digits(p, std::string_view(compact).substr(0, compact.size() - 1), "ID.luhn", encipher);
            result.push_back(luhn_check_digit(result));
        } else {
            // Also reached with luhn set when there are only 6 or 7 digits; the check digit is
            // then enciphered like the others.
            result = encipher_digits(p, compact, "ID", encipher);
        }
        output = write_back(value, chars, result);
        return true;
    }

    // The body does not show which flags made it, so up to three readings are deciphered in turn
    // and accept decides which one is right. Each attempt writes candidate afresh before accept
    // sees it, so changes made by a refusing accept do not carry over.
    bool restore_identifier(const pseudonymizer& p, std::string_view body,
                            const std::function<bool(std::string&)>& accept)
    {
        std::string candidate;
        if (substitute_identifier(p, body, candidate, false, true, false) && accept(candidate)) return true;
        // Other digits or letters read the same with or without the UUID
        // form.
        if (is_lettered_uuid(body) && substitute_identifier(p, body, candidate, false, false, false) &&
            accept(candidate))
            return true;
        // The Luhn reading differs from the first only for 8 digits or more.
        collected_text chars;
        if (!is_ascii(body) || !collect_characters(body, is_identifier_character, is_identifier_separator, chars))
            return false;
        const std::string& compact = chars.compact;
        // A substitute made by the Luhn branch has at least 8 digits and ends in a valid check
        // digit, so any other body cannot come from it.
        if (compact.size() < 8 || !std::all_of(compact.begin(), compact.end(), is_digit) || !passes_luhn(compact))
            return false;
        return substitute_identifier(p, body, candidate, false, false, true) && accept(candidate);
    }

    // Enciphers the last six of twelve hexadecimal digits and keeps the first six as they are.
    // Both directions read the same half, so the kept digits never influence the result.
    bool substitute_hex_identifier(const pseudonymizer& p, std::string_view value, std::string& output,
                                   bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text chars;
        if (!collect_characters(value, [](char c) { return hex_value(c) >= 0; },
                                [](char c) { return c == ':' || c == '-' || c == '.'; }, chars))
            return false;
        const std::string& compact = chars.compact;
        if (compact.size() != 12) return false;
        const bool capitals = std::any_of(compact.begin(), compact.end(), is_capital);
        const bool smalls = std::any_of(compact.begin(), compact.end(), is_small);
        // The result is written in one case, so a mixed value could not be restored exactly.
        if (capitals && smalls) return false;

        std::vector<std::uint32_t> numerals;
        for (std::size_t i = 6; i < 12; ++i) numerals.push_back(static_cast<std::uint32_t>(hex_value(compact[i])));
        // Whether the tail holds a letter is preserved because letters alone show the case. In
        // "001122DEAD01" only the tail does; a tail of pure digits would be restored in small
        // letters.
        const bool letter = has_numeral_from(numerals, 10, 15);
        numerals = cycle_walk(p.hex_cipher(), std::move(numerals), "MAC", encipher,
                              [letter](const auto& n) { return has_numeral_from(n, 10, 15) == letter; });
        const std::string_view alphabet = capitals ? hex_capitals : hex_smalls;
        std::string result = compact.substr(0, 6);
        for (const std::uint32_t n : numerals) result.push_back(alphabet[n]);
        output = write_back(value, chars, result);
        return true;
    }

    // Accepts two letters, three digits and two letters, all letters in one case, and enciphers
    // the plate as a single number. Deciphering runs the same steps with the cipher reversed.
    bool substitute_plate(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text chars;
        if (!collect_characters(value, [](char c) { return is_digit(c) || is_ascii_letter(c); },
                                [](char c) { return c == '-' || c == ' '; }, chars))
            return false;
        const std::string& c = chars.compact;
        if (c.size() != 7) return false;
        const bool capital = is_capital(c[0]);
        // A digit in first place makes capital false and then fails is_small, so it needs no test
        // of its own.
        for (const std::size_t i : {0, 1, 5, 6})
            if (!(capital ? is_capital(c[i]) : is_small(c[i]))) return false;
        for (const std::size_t i : {2, 3, 4})
            if (!is_digit(c[i])) return false;

        const auto letter = [&](std::size_t i) -> std::uint64_t {
            return static_cast<std::uint64_t>(capital ? c[i] - 'A' : c[i] - 'a');
        };
        // The four letters form a base-26 number, followed by the three digits. AB123CD gives (0 *
        // 17576 + 1 * 676 + 2 * 26 + 3) * 1000 + 123 = 731123.
        const std::uint64_t number = (letter(0) * 17576 + letter(1) * 676 + letter(5) * 26 + letter(6)) * 1000 +
                                     static_cast<std::uint64_t>((c[2] - '0') * 100 + (c[3] - '0') * 10 + (c[4] - '0'));
        std::vector<std::uint32_t> numerals(9);
        std::uint64_t n = number;
        // Filled from the last place, so shorter numbers get leading zeros: 731123 becomes
        // 000731123. Nine places are enough for ZZ999ZZ, which is 456,975,999.
        for (std::size_t i = 9; i-- > 0;) {
            numerals[i] = static_cast<std::uint32_t>(n % 10);
            n /= 10;
        }
        // Nine digits reach 999,999,999 but plates end below 26^4 * 1000, so larger results must
        // be passed over; they have no plate to stand for.
        numerals = cycle_walk(p.digits_cipher(), std::move(numerals), "PLATE", encipher, [](const auto& digits) {
            std::uint64_t v = 0;
            for (const std::uint32_t d : digits) v = v * 10 + d;
            return v < plate_numbers;
        });
        std::uint64_t m = 0;
        for (const std::uint32_t d : numerals) m = m * 10 + d;
        const char base = capital ? 'A' : 'a';
        std::string result(7, '0');
        // Undoes the packing above. For 731123 the divisions give 0, 1, 28 and 731, which modulo
        // 26 are 0, 1, 2 and 3: A, B, C and D.
        result[0] = static_cast<char>(base + (m / 17576000) % 26);
        result[1] = static_cast<char>(base + (m / 676000) % 26);
        result[5] = static_cast<char>(base + (m / 26000) % 26);
        result[6] = static_cast<char>(base + (m / 1000) % 26);
        const std::uint64_t digits = m % 1000;
        result[2] = static_cast<char>('0' + digits / 100);
        result[3] = static_cast<char>('0' + digits / 10 % 10);
        result[4] = static_cast<char>('0' + digits % 10);
        output = write_back(value, chars, result);
        return true;
    }

    // Enciphers all digits of the text as one string and treats every other character as a
    // separator, so "48.8566, 2.3522" is handled as the 11 digits 48856623522. Signs, points and
    // blanks take no part in the cipher.
    bool substitute_geo(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        collected_text digits;
        collect_characters(value, is_digit, [](char) { return true; }, digits);
        // Fewer digits would fall below the cipher's 1,000,000 values. This length test alone
        // decides, as the result of the collection is not used.
        if (digits.compact.size() < 6) return false;
        output = write_back(value, digits, encipher_digits(p, digits.compact, "GEO", encipher));
        return true;
    }
}
