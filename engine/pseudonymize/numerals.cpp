/*
 * Converts byte strings to digits of a chosen radix and back, by way of one big number. The digits
 * run from the most significant to the least, and leading zeros fill the requested length. That
 * length can come from numerals_needed, while the way back needs the original radix and byte
 * count, as the digits carry neither. The big numbers are wiped before each normal return.
 */
#include "engine/pseudonymize/numerals.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/bignum.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>

namespace dlib
{
    std::size_t numerals_needed(std::size_t byte_count, std::uint32_t radix)
    {
        if (radix < 2 || radix > 65536) throw crypto_error("numerals_needed(): the radix must lie in [2, 65536]");
        // The loops seek the smallest k with radix^k of at least 2^(8 * byte_count). For one byte
        // in radix 10 the target is 9 bits: 100 has 7, 1000 has 10, so k is 3.
        const std::uint64_t target = 8 * std::uint64_t(byte_count) + 1;
        const radix_group group(radix);
        const std::uint64_t group_bits = 32 - static_cast<std::uint64_t>(__builtin_clz(group.power));
        bignum number{1};
        std::size_t k = 0;
        // A whole group at a time while the product surely stays below the
        // target bit length, then one factor at a time.
        while (bignum_bit_length(number) + group_bits < target) {
            bignum_multiply_add(number, group.power, 0);
            k += group.digits;
        }
        while (bignum_bit_length(number) < target) {
            bignum_multiply_add(number, radix, 0);
            ++k;
        }
        wipe_bignum(number);
        return k;
    }

    std::vector<std::uint32_t> bytes_to_numerals(std::string_view bytes, std::uint32_t radix, std::size_t count)
    {
        if (radix < 2 || radix > 65536) throw crypto_error("bytes_to_numerals(): the radix must lie in [2, 65536]");
        bignum number = bytes_to_bignum(bytes);
        std::vector<std::uint32_t> digits(count);
        bignum_take_numerals(number, count, radix, radix_group(radix), digits.data());
        // Whatever is left after taking count digits did not fit.
        if (!number.empty()) {
            wipe_bignum(number);
            secure_wipe(digits.data(), digits.size() * sizeof(std::uint32_t));
            throw crypto_error("bytes_to_numerals(): the value does not fit in the requested length");
        }
        // The digits were taken from the low end first.
        std::reverse(digits.begin(), digits.end());
        return digits;
    }

    bool numerals_to_bytes(const std::vector<std::uint32_t>& numerals, std::uint32_t radix,
                           std::size_t byte_count, std::string& output)
    {
        bignum number;
        // The grouped conversion is used only when the radix and every digit are in range.
        const bool in_range = radix >= 2 && radix <= 65536 &&
                              std::all_of(numerals.begin(), numerals.end(), [&](std::uint32_t d) { return d < radix; });
        if (in_range)
            bignum_from_numerals(number, numerals.data(), numerals.size(), radix, radix_group(radix));
        else
            number = numerals_to_bignum(numerals, radix);

        bool ok;
        if (byte_count == 0) {
            // Zero bytes can represent only the value zero, held as an empty number.
            ok = number.empty();
            if (ok) secure_release(output);
        } else {
            ok = bignum_to_bytes(number, byte_count, output);
        }
        wipe_bignum(number);
        return ok;
    }
}
