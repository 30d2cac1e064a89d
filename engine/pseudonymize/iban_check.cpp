/*
 * Computes IBAN remainders modulo 97 by carrying one small running remainder from character to
 * character and from text to text, so the long number is never built.
 */
#include "engine/pseudonymize/iban_check.h"

namespace dlib
{
    namespace
    {
        unsigned mod97_step(unsigned r, std::string_view text) noexcept
        {
            for (const char ch : text) {
                const auto c = static_cast<unsigned char>(ch);
                if (c >= '0' && c <= '9') {
                    r = (r * 10 + (c - '0')) % 97;
                } else {
                    // Letters count 10 to 35 in either case; other bytes are
                    // read by the same rule and give nonsense, never a fault.
                    const unsigned v = c <= 0x60 ? c - 55u : c - 87u;
                    // Summed in 64 bits because v wraps to nearly 2^32 for a byte below 55 that is
                    // not a digit.
                    r = static_cast<unsigned>((static_cast<unsigned long long>(r) * 100 + v) % 97);
                }
            }
            return r;
        }
    }

    unsigned iban_mod97(std::string_view text) noexcept { return mod97_step(0, text); }

    unsigned iban_mod97(std::string_view first, std::string_view second, std::string_view third) noexcept
    {
        return mod97_step(mod97_step(mod97_step(0, first), second), third);
    }

    std::string iban_check_digits(std::string_view country, std::string_view bban)
    {
        // The "00" holds the place of the check digits. Remainders 0 to 96 give 98 down to 2, so
        // two digits suffice: 16 gives "82", 96 gives "02".
        const unsigned check = 98 - iban_mod97(bban, country, "00");
        std::string out(2, '0');
        out[0] = static_cast<char>('0' + check / 10);
        out[1] = static_cast<char>('0' + check % 10);
        return out;
    }

    bool iban_is_valid(std::string_view compact) noexcept
    {
        // Also keeps substr(4) within the text, since a throw here would end the program.
        if (compact.size() < 5) return false;
        return iban_mod97(compact.substr(4), compact.substr(0, 4), {}) == 1;
    }
}
