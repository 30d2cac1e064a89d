/*
 * Holds unsigned numbers of any size as 32-bit limbs, lowest first, and converts them to and from
 * big-endian bytes and numerals of a radix. Numerals go in by multiply-add and come out by
 * division, a radix_group at a time, or through 64-bit limbs when there are many. Results are
 * trimmed of zero top limbs, so zero is the empty vector; the bit length relies on this.
 */
#include "engine/pseudonymize/bignum.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        __extension__ using wide_product = unsigned __int128;

        void trim(bignum& number) noexcept
        {
            while (!number.empty() && number.back() == 0) number.pop_back();
        }
    }

    void bignum_multiply_add(bignum& number, std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : number) {
            // The largest case, (2^32 - 1) × (2^32 - 1) + (2^32 - 1), equals (2^32 - 1) × 2^32, so
            // t cannot wrap and the carry fits a limb.
            const std::uint64_t t = std::uint64_t(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) number.push_back(static_cast<std::uint32_t>(carry));
        trim(number);
    }

    std::uint32_t bignum_divide(bignum& number, std::uint32_t divisor) noexcept
    {
        if (divisor == 1) return 0;
        // Each step divides a 64-bit value below divisor × 2^32 by the
        // divisor through its reciprocal: with m = floor((2^64 - 1) / d),
        // the high half of cur × m is the quotient or one less, which the
        // remainder then tells (long division by a hardware instruction per
        // limb costs several times more).
        const std::uint64_t reciprocal = ~std::uint64_t{0} / divisor;
        // The remainder stays below the divisor, so each quotient digit fits a limb: 2^32 over 10
        // gives 0 remainder 1, then 429496729 remainder 6.
        std::uint64_t rem = 0;
        for (std::size_t i = number.size(); i-- > 0;) {
            const std::uint64_t cur = (rem << 32) | number[i];
            std::uint64_t q = static_cast<std::uint64_t>((static_cast<wide_product>(cur) * reciprocal) >> 64);
            rem = cur - q * divisor;
            // Ten over ten shows the low estimate: the quotient starts as 0 with remainder 10 and
            // is corrected to 1 and 0.
            if (rem >= divisor) {
                ++q;
                rem -= divisor;
            }
            number[i] = static_cast<std::uint32_t>(q);
        }
        trim(number);
        return static_cast<std::uint32_t>(rem);
    }

    std::uint64_t bignum_bit_length(const bignum& number) noexcept
    {
        // __builtin_clz is undefined for 0, so zero returns early and the top limb must be
        // nonzero. The limbs 5, 1 give 32 + 1 = 33 bits.
        if (number.empty()) return 0;
        return 32 * (number.size() - 1) + (32 - static_cast<std::uint64_t>(__builtin_clz(number.back())));
    }

    bignum bytes_to_bignum(std::string_view bytes)
    {
        bignum number;
        number.reserve(bytes.size() / 4 + 1);
        // Fill limbs from the least significant end.
        std::size_t shift = 0;
        std::uint32_t limb = 0;
        // The last byte is the lowest: 01 02 03 04 05 gives the limbs 0x02030405 and 0x01, the
        // second from the partial limb left after the loop.
        for (std::size_t i = bytes.size(); i-- > 0;) {
            limb |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << shift;
            shift += 8;
            if (shift == 32) {
                number.push_back(limb);
                limb = 0;
                shift = 0;
            }
        }
        if (shift != 0) number.push_back(limb);
        trim(number);
        return number;
    }

    bignum numerals_to_bignum(const std::vector<std::uint32_t>& numerals, std::uint32_t radix)
    {
        bignum number;
        for (const std::uint32_t numeral : numerals) bignum_multiply_add(number, radix, numeral);
        return number;
    }

    bool bignum_to_bytes(const bignum& number, std::size_t byte_count, std::string& out)
    {
        // The size test comes before anything is written, so on false out keeps its value.
        if (bignum_bit_length(number) > 8 * std::uint64_t(byte_count)) return false;
        std::string bytes(byte_count, '\0');
        for (std::size_t i = 0; i < byte_count; ++i) {
            const std::size_t limb = i / 4;
            if (limb >= number.size()) break;
            bytes[byte_count - 1 - i] = static_cast<char>(number[limb] >> (8 * (i % 4)));
        }
        secure_wipe(out);
        out.swap(bytes);
        secure_wipe(bytes);
        return true;
    }

    void wipe_bignum(bignum& number) noexcept
    {
        // clear only resets the size and would leave the values in the storage, so they are
        // overwritten first.
        secure_wipe(number.data(), number.size() * sizeof(std::uint32_t));
        number.clear();
    }

    radix_group::radix_group(std::uint32_t radix) noexcept : power(radix), digits(1)
    {
        // The 64-bit product keeps the test from wrapping. Radix 10 ends at 10^9 with 9 digits;
        // the radix must be at least 2, or power would never pass the limit.
        while (std::uint64_t(power) * radix <= 0xFFFFFFFFull) {
            power *= radix;
            ++digits;
        }
    }

    namespace
    {
        // Called for groups shorter than a full one, so the product stays below the group's power
        // and fits 32 bits.
        std::uint32_t small_power(std::uint32_t radix, std::size_t exponent) noexcept
        {
            std::uint32_t p = 1;
            for (std::size_t i = 0; i < exponent; ++i) p *= radix;
            return p;
        }

        // Above this many numerals, conversions go through the long numbers.
        constexpr std::size_t long_numerals = 400;

        void narrow(const wide_bignum& wide_number, bignum& number)
        {
            number.assign(2 * wide_number.size(), 0);
            for (std::size_t i = 0; i < wide_number.size(); ++i) {
                number[2 * i] = static_cast<std::uint32_t>(wide_number[i]);
                number[2 * i + 1] = static_cast<std::uint32_t>(wide_number[i] >> 32);
            }
            trim(number);
        }

        void widen(const bignum& number, wide_bignum& wide_number)
        {
            wide_number.assign((number.size() + 1) / 2, 0);
            for (std::size_t i = 0; i < number.size(); ++i)
                wide_number[i / 2] |= std::uint64_t(number[i]) << (32 * (i % 2));
        }
    }

    void bignum_from_numerals(bignum& number, const std::uint32_t* x, std::size_t count,
                              std::uint32_t radix, const radix_group& group)
    {
        if (count > long_numerals) {
            wide_bignum wide_number;
            wide_from_numerals(wide_number, x, count, radix);
            narrow(wide_number, number);
            return;
        }
        number.clear();
        std::size_t i = 0;
        // A leading partial group first, so that the rest are whole groups.
        std::size_t first = count % group.digits;
        // Twenty numerals in radix 10 go as 2, 9 and 9. With each numeral below the radix, acc
        // stays below the group's power and fits 32 bits.
        if (first == 0 && count != 0) first = group.digits;
        while (i < count) {
            std::uint32_t acc = 0;
            for (std::size_t j = 0; j < first; ++j) acc = acc * radix + x[i++];
            bignum_multiply_add(number, first == group.digits ? group.power : small_power(radix, first), acc);
            first = group.digits;
        }
    }

    // Takes the count lowest numerals off number, lowest first, and leaves the quotient in it:
    // 12345 with count 3 in radix 10 gives 5, 4, 3 and leaves 12.
    void bignum_take_numerals(bignum& number, std::size_t count, std::uint32_t radix,
                              const radix_group& group, std::uint32_t* digits)
    {
        if (count > long_numerals) {
            wide_bignum wide_number, quotient, remainder;
            widen(number, wide_number);
            const wide_bignum power = wide_radix_power(radix, count);
            wide_divide(wide_number, power, &quotient, remainder);
            wide_to_numerals(remainder, count, radix, digits);
            std::reverse(digits, digits + count);
            narrow(quotient, number);
            return;
        }
        std::size_t j = 0;
        while (j < count) {
            // The partial group comes last here, as numerals leave from the low end; once number
            // is empty the rest come out as zeros without a division.
            const std::size_t k = std::min<std::size_t>(group.digits, count - j);
            std::uint32_t r = 0;
            if (!number.empty())
                r = bignum_divide(number, k == group.digits ? group.power : small_power(radix, k));
            for (std::size_t t = 0; t < k; ++t) {
                digits[j++] = r % radix;
                r /= radix;
            }
        }
    }

    void bignum_load_bytes(bignum& number, const unsigned char* bytes, std::size_t count)
    {
        number.assign((count + 3) / 4, 0);
        for (std::size_t i = 0; i < count; ++i)
            number[i / 4] |= std::uint32_t(bytes[count - 1 - i]) << (8 * (i % 4));
        trim(number);
    }

    bool bignum_store_bytes(const bignum& number, unsigned char* bytes, std::size_t count) noexcept
    {
        // A value too wide fails before bytes is touched; a shorter one is padded with leading
        // zeros.
        if (bignum_bit_length(number) > 8 * std::uint64_t(count)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t limb = i / 4;
            bytes[count - 1 - i] = limb < number.size() ? static_cast<unsigned char>(number[limb] >> (8 * (i % 4))) : 0;
        }
        return true;
    }
}
