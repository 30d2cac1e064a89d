/*
 * Replaces phone, bank account, card and registration numbers by others of the same layout, and
 * turns them back when encipher is false. format_preserving_substitute makes unusual separators
 * ASCII and hands the text to the function of its kind. That function collects the significant
 * characters, enciphers part of them with FF1, works out new check digits and writes the result
 * over the old places. Whatever decides how a number is split stays readable or keeps its length,
 * so both directions split it alike. Output is assigned just before success, so a refused value
 * leaves it untouched.
 */
#include "engine/pseudonymize/substitutes.h"

#include "engine/interface/text_utilities.h"
#include "engine/pseudonymize/iban_check.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/substitute_collect.h"

#include <algorithm>

namespace dlib
{
    using namespace substitute_detail;

    namespace
    {
        bool is_blank_or_dash(char c) noexcept { return c == ' ' || c == '-'; }

        // The 44 two-digit calling codes.
        bool is_two_digit_calling_code(std::string_view digits) noexcept
        {
            static constexpr std::string_view codes[] = {
                "20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41", "43", "44", "45", "46",
                "47", "48", "49", "51", "52", "53", "54", "55", "56", "57", "58", "60", "61", "62", "63",
                "64", "65", "66", "81", "82", "84", "86", "90", "91", "92", "93", "94", "95", "98"};
            if (digits.size() < 2) return false;
            const std::string_view two = digits.substr(0, 2);
            return std::find(std::begin(codes), std::end(codes), two) != std::end(codes);
        }

        // The ASCII separator a non-ASCII one that numbers are printed with
        // stands for: the no-break, figure, punctuation, thin and narrow
        // no-break spaces read as blanks, the hyphens, dashes and minus signs
        // as '-'; 0 for any other character.
        char ascii_separator_of(std::uint32_t c) noexcept
        {
            if (c == 0x00A0 || c == 0x2007 || c == 0x2008 || c == 0x2009 || c == 0x202F) return ' ';
            if ((c >= 0x2010 && c <= 0x2013) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D) return '-';
            return 0;
        }

        // A kind without a substitute function gives false, which the caller sees just as it sees
        // a value that was refused.
        bool substitute_of_kind(const pseudonymizer& p, entity_kind kind, std::string_view value,
                                std::string& output, bool encipher)
        {
            switch (kind) {
            case KIND_PHONE: return substitute_phone(p, value, output, encipher);
            case KIND_IBAN: return substitute_iban(p, value, output, encipher);
            case KIND_CARD: return substitute_card(p, value, output, encipher);
            case KIND_NIR: return substitute_nir(p, value, output, encipher);
            case KIND_SIRET: return substitute_siren(p, value, output, encipher);
            default: return false;
            }
        }
    }

    // The digits must all be '0' to '9', since they are not checked here. The result has the same
    // length. The tweak separates the uses, so equal digits in a card and in a phone number are
    // enciphered differently. The callers here pass at least 6 digits, that is a million possible
    // values or more, the smallest domain FF1 is meant for.
    std::string encipher_digits(const pseudonymizer& p, std::string_view digits, std::string_view tweak,
                                bool encipher)
    {
        std::vector<std::uint32_t> numerals(digits.size());
        for (std::size_t i = 0; i < digits.size(); ++i) numerals[i] = static_cast<std::uint32_t>(digits[i] - '0');
        numerals = p.digits_cipher().crypt(numerals, tweak, encipher);
        std::string out(numerals.size(), '0');
        for (std::size_t i = 0; i < numerals.size(); ++i) out[i] = static_cast<char>('0' + numerals[i]);
        return out;
    }

    // Gives the digit that makes the whole number pass passes_luhn once appended. For 7992739871
    // the sum is 67, so the check digit is 3.
    char luhn_check_digit(std::string_view digits) noexcept
    {
        unsigned sum = 0;
        bool doubled = true;  // the rightmost digit given is second from the right once the check follows
        for (std::size_t i = digits.size(); i-- > 0;) {
            unsigned d = static_cast<unsigned>(digits[i] - '0');
            if (doubled) {
                d *= 2;
                // Subtracting 9 adds up the two digits of the product: 8 doubled is 16, and 16 - 9
                // = 7 = 1 + 6.
                if (d > 9) d -= 9;
            }
            sum += d;
            doubled = !doubled;
        }
        // The outer remainder turns 10 into 0 when the sum is already a multiple of 10.
        return static_cast<char>('0' + (10 - sum % 10) % 10);
    }

    // The check digit is part of the input here, so doubling starts at the second digit from the
    // right, unlike in luhn_check_digit.
    bool passes_luhn(std::string_view digits) noexcept
    {
        if (digits.empty()) return false;
        unsigned sum = 0;
        bool doubled = false;
        for (std::size_t i = digits.size(); i-- > 0;) {
            if (digits[i] < '0' || digits[i] > '9') return false;
            unsigned d = static_cast<unsigned>(digits[i] - '0');
            if (doubled) {
                d *= 2;
                if (d > 9) d -= 9;
            }
            sum += d;
            doubled = !doubled;
        }
        return sum % 10 == 0;
    }

    // Expects the digits after the '+' or the leading 00. 33612345678 gives 2 for code 33, while
    // 353 is in no list and gives 3. A lone digit other than 1 or 7 also counts as 3.
    int calling_code_length(std::string_view digits) noexcept
    {
        if (digits.empty() || digits[0] == '1' || digits[0] == '7') return 1;
        if (digits.size() == 1) return 3;
        return is_two_digit_calling_code(digits) ? 2 : 3;
    }

    // The key is 97 minus the number modulo 97, so it runs from 01 to 97 and is never 00. A number
    // ending in 100 after ten zeros leaves 3 and gives 94. Reducing at each character keeps v
    // below 97, so nothing overflows.
    std::string nir_key(bool corsica, std::string_view first13)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < first13.size() && i < 13; ++i) {
            char c = first13[i];
            // The Corsican departments count as numbers here: 2A is read as 19 and 2B as 18.
            if (corsica && i == 5) c = '1';
            if (corsica && i == 6) c = (c == 'A' || c == 'a') ? '9' : '8';
            // Each character counts as its code minus '0', checked by the callers.
            v = (v * 10 + static_cast<std::uint64_t>(static_cast<unsigned char>(c) - '0')) % 97;
        }
        const unsigned key = static_cast<unsigned>(97 - v);
        std::string out(2, '0');
        out[0] = static_cast<char>('0' + key / 10);
        out[1] = static_cast<char>('0' + key % 10);
        return out;
    }

    bool format_preserving_substitute(const pseudonymizer& p, entity_kind kind, std::string_view value,
                                      std::string& output, bool encipher)
    {
        // The kinds' own functions read ASCII: each non-ASCII separator is
        // replaced by the ASCII one it stands for, and put back afterwards.
        struct replaced_separator
        {
            // Each separator takes one byte in the working text, whatever its length in the value,
            // so this position can differ from the one in the value.
            std::size_t position;  // in the working text
            char stand_in;
            std::string_view bytes;
        };
        std::string working;
        std::vector<replaced_separator> records;
        working.reserve(value.size());
        for (std::size_t pos = 0; pos < value.size();) {
            const std::size_t start = pos;
            const std::uint32_t c = next_code_point_strict(value, pos);
            if (const char stand_in = ascii_separator_of(c)) {
                records.push_back({working.size(), stand_in, value.substr(start, pos - start)});
                working.push_back(stand_in);
            } else {
                working.append(value.substr(start, pos - start));
            }
        }
        // Without such separators the value goes through as it is, with no second copy to rebuild.
        if (records.empty()) return substitute_of_kind(p, kind, value, output, encipher);

        std::string result;
        // The recorded positions hold in the result only if its length is that of the working
        // text.
        if (!substitute_of_kind(p, kind, working, result, encipher) || result.size() != working.size())
            return false;
        std::string rebuilt;
        rebuilt.reserve(value.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (next < records.size() && records[next].position == i && result[i] == records[next].stand_in) {
                rebuilt.append(records[next].bytes);
                ++next;
            } else {
                rebuilt.push_back(result[i]);
            }
        }
        if (next != records.size()) return false;
        output = std::move(rebuilt);
        return true;
    }

    // The first six digits stay, the last is recomputed and those between are enciphered: nine of
    // them in a 16-digit number, six in the shortest allowed. Enciphering demands a valid check
    // digit because the last digit is not carried along. On the way back it is recomputed, which
    // gives the original only if that was valid.
    bool substitute_card(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text digits;
        if (!collect_characters(value, is_digit, is_blank_or_dash, digits)) return false;
        const std::string& d = digits.compact;
        if (d.size() < 13 || d.size() > 19) return false;
        if (encipher && !passes_luhn(d)) return false;
        std::string compact = d.substr(0, 6);
        compact += encipher_digits(p, std::string_view(d).substr(6, d.size() - 7), "CARD", encipher);
        compact.push_back(luhn_check_digit(compact));
        output = write_back(value, digits, compact);
        return true;
    }

    bool substitute_phone(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text digits;
        // Every character that is not a digit counts as a separator, so this collection cannot
        // fail and its result needs no test.
        collect_characters(value, is_digit, [](char) { return true; }, digits);
        const std::string& d = digits.compact;
        const std::size_t count = d.size();
        if (count < 6 || count > 20) return false;

        std::size_t kept;
        const std::size_t lead = value.find_first_not_of(" \t(");
        if (lead != std::string_view::npos && value[lead] == '+') {
            // After a '+', the calling code and one more digit stay readable. For +33 6 12 34 56
            // 78 that is 336, and the other eight digits are enciphered.
            if (d[0] == '1' || d[0] == '7')
                kept = 2;
            else if (is_two_digit_calling_code(d))
                kept = 3;
            else
                kept = 4;
        } else if (count >= 10 && d[0] == '0' && d[1] == '0') {
            // The 3 stands for the two zeros and the one digit kept after the code: 0033612345678
            // keeps 00336.
            kept = 3 + static_cast<std::size_t>(calling_code_length(std::string_view(d).substr(2)));
        } else {
            // A national number keeps its leading zero and the next digit, such as 06. Without a
            // leading zero just the first digit stays.
            kept = d[0] == '0' ? 2 : 1;
        }
        // At least six digits are left to encipher, even if part of the calling code must then
        // change. Deciphering finds the same start: the digits that choose it either stay readable
        // or are overruled by this limit.
        const std::size_t start = std::min(kept, count - 6);
        const std::string compact =
            d.substr(0, start) + encipher_digits(p, std::string_view(d).substr(start), "PHONE", encipher);
        output = write_back(value, digits, compact);
        return true;
    }

    // Digits and letters are enciphered apart, so each place keeps its class and deciphering
    // splits the text in the same way. The country code stays and the two check digits are worked
    // out anew. Just capitals, digits and blanks are accepted.
    bool substitute_iban(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text chars;
        if (!collect_characters(value, [](char c) { return is_digit(c) || is_capital(c); },
                                [](char c) { return c == ' '; }, chars))
            return false;
        const std::string& compact = chars.compact;
        if (compact.size() < 15 || compact.size() > 34) return false;
        if (!is_capital(compact[0]) || !is_capital(compact[1]) || !is_digit(compact[2]) || !is_digit(compact[3]))
            return false;
        // Checked when enciphering because the old check digits are dropped. Recomputing them on
        // the way back restores them only if they were right.
        if (encipher && !iban_is_valid(compact)) return false;

        const std::string country = compact.substr(0, 2);
        std::string bban = compact.substr(4);
        std::string bban_digits, bban_letters;
        for (const char c : bban) (is_digit(c) ? bban_digits : bban_letters).push_back(c);
        if (bban_digits.size() < 6) return false;
        bban_digits = encipher_digits(p, bban_digits, "IBAN.digits", encipher);
        // Five letters allow 26^5 = 11,881,376 values, four only 456,976, which is below the
        // million FF1 is meant for. Shorter runs of letters therefore stay as they are.
        if (bban_letters.size() >= 5) {
            std::vector<std::uint32_t> numerals(bban_letters.size());
            for (std::size_t i = 0; i < numerals.size(); ++i)
                numerals[i] = static_cast<std::uint32_t>(bban_letters[i] - 'A');
            numerals = p.word_cipher().crypt(numerals, "IBAN.letters", encipher);
            for (std::size_t i = 0; i < numerals.size(); ++i)
                bban_letters[i] = static_cast<char>('A' + numerals[i]);
        }
        std::size_t next_digit = 0, next_letter = 0;
        // The class of the old character is tested before it is overwritten, so each place takes
        // the next character of its own class, in the order in which the loop above split them.
        for (char& c : bban) c = is_digit(c) ? bban_digits[next_digit++] : bban_letters[next_letter++];

        const std::string result = country + iban_check_digits(country, bban) + bban;
        output = write_back(value, chars, result);
        return true;
    }

    // Thirteen characters and a two-digit key. In a Corsican number the department, 2A or 2B,
    // stays readable, and the other eleven digits are enciphered under a tweak of their own.
    // Otherwise all thirteen digits are.
    bool substitute_nir(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text chars;
        if (!collect_characters(value,
                                [](char c) { return is_digit(c) || c == 'A' || c == 'B' || c == 'a' || c == 'b'; },
                                [](char c) { return c == ' ' || c == '-' || c == '.'; }, chars))
            return false;
        std::string compact = chars.compact;
        if (compact.size() != 15) return false;
        const auto is_corsican_letter = [](char c) { return c == 'A' || c == 'B' || c == 'a' || c == 'b'; };
        // A letter is allowed only at index 6 after a '2'. Anywhere else it fails the digit tests
        // below.
        const bool corsica = compact[5] == '2' && is_corsican_letter(compact[6]);
        std::string enciphered;
        for (std::size_t i = 0; i < 13; ++i) {
            if (corsica && (i == 5 || i == 6)) continue;
            if (!is_digit(compact[i])) return false;
            enciphered.push_back(compact[i]);
        }
        if (!is_digit(compact[13]) || !is_digit(compact[14])) return false;
        if (encipher && nir_key(corsica, std::string_view(compact).substr(0, 13)) != compact.substr(13)) return false;

        enciphered = encipher_digits(p, enciphered, corsica ? "NIR.corsica" : "NIR", encipher);
        std::size_t next = 0;
        // Must skip the same two places as the loop that gathered the digits, or the digits after
        // them would shift.
        for (std::size_t i = 0; i < 13; ++i) {
            if (corsica && (i == 5 || i == 6)) continue;
            compact[i] = enciphered[next++];
        }
        // Computed after the new digits are in place, since the key covers them. The department
        // letter keeps its case, which nir_key accepts either way.
        const std::string key = nir_key(corsica, std::string_view(compact).substr(0, 13));
        compact[13] = key[0];
        compact[14] = key[1];
        output = write_back(value, chars, compact);
        return true;
    }

    // Takes 9 digits, or 14 that begin with such a 9-digit number. The first eight are enciphered
    // under the same tweak in both cases, so a number and its longer form get the same first nine
    // digits.
    bool substitute_siren(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        if (!is_ascii(value)) return false;
        collected_text digits;
        if (!collect_characters(value, is_digit, [](char c) { return c == ' ' || c == '.'; }, digits)) return false;
        std::string compact = digits.compact;
        if (compact.size() != 9 && compact.size() != 14) return false;
        // Both check digits are recomputed later, so both must be right here for deciphering to
        // give the value back.
        if (encipher && (!passes_luhn(compact) || !passes_luhn(std::string_view(compact).substr(0, 9))))
            return false;
        const std::string first8 = encipher_digits(p, std::string_view(compact).substr(0, 8), "SIREN", encipher);
        compact.replace(0, 8, first8);
        compact[8] = luhn_check_digit(first8);
        // The last digit covers the ninth, so it must be computed after it. The four digits
        // between them stay as they are.
        if (compact.size() == 14) compact[13] = luhn_check_digit(std::string_view(compact).substr(0, 13));
        output = write_back(value, digits, compact);
        return true;
    }
}
