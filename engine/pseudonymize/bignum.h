// The small multi-precision arithmetic of the FF1 cipher and the numeral
// conversions: non-negative integers as 32-bit limbs, least significant
// first, without high zero limbs (zero is the empty list).
#pragma once

#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    using bignum = std::vector<std::uint32_t>;

    // number = number × factor + addend.
    void bignum_multiply_add(bignum& number, std::uint32_t factor, std::uint32_t addend);

    // number = number / divisor (divisor above 0); returns the remainder.
    std::uint32_t bignum_divide(bignum& number, std::uint32_t divisor) noexcept;

    // The number of significant bits (0 for zero).
    std::uint64_t bignum_bit_length(const bignum& number) noexcept;

    // The bytes read as one big-endian number.
    bignum bytes_to_bignum(std::string_view bytes);

    // The numerals read as one number of the radix (number × radix + numeral,
    // numeral by numeral); the numerals are not checked against the radix.
    bignum numerals_to_bignum(const std::vector<std::uint32_t>& numerals, std::uint32_t radix);

    // Exactly byte_count big-endian bytes into out; false, out untouched,
    // when the number needs more.
    bool bignum_to_bytes(const bignum& number, std::size_t byte_count, std::string& out);

    // Overwrites the limbs with zeros and empties the number.
    void wipe_bignum(bignum& number) noexcept;

    // The largest power of the radix (2 to 65,536) that fits in 32 bits, and
    // its exponent: numerals are handled in groups of that many.
    struct radix_group
    {
        std::uint32_t power;  // radix^digits
        std::uint32_t digits;
        explicit radix_group(std::uint32_t radix) noexcept;
    };

    // Helpers for the hot paths, reusing the caller's storage.

    // number = the count numerals at x read in the radix; every numeral must
    // lie below the radix.
    void bignum_from_numerals(bignum& number, const std::uint32_t* x, std::size_t count,
                              std::uint32_t radix, const radix_group& group);

    // Divides number by radix^count and writes the remainder's count numerals,
    // least significant first, to digits.
    void bignum_take_numerals(bignum& number, std::size_t count, std::uint32_t radix,
                              const radix_group& group, std::uint32_t* digits);

    // number = the count big-endian bytes at bytes.
    void bignum_load_bytes(bignum& number, const unsigned char* bytes, std::size_t count);

    // Writes exactly count big-endian bytes; false when the number needs more.
    bool bignum_store_bytes(const bignum& number, unsigned char* bytes, std::size_t count) noexcept;

    // Long numbers: 64-bit limbs, least significant first, without high zero
    // limbs, in storage overwritten with zeros when it is released. Numeral
    // conversions split in halves over powers of the radix and multiply with
    // Karatsuba's method above a few dozen limbs, so that a conversion costs
    // a small multiple of one multiplication of its size instead of growing
    // with the square of the length; short ones keep the limb-by-limb path.
    using wide_bignum = std::vector<std::uint64_t, wiping_allocator<std::uint64_t>>;

    // number = the count numerals at x (most significant first, each below
    // the radix, 2 to 65,536) read in the radix.
    void wide_from_numerals(wide_bignum& number, const std::uint32_t* x, std::size_t count, std::uint32_t radix);

    // The count numerals of number in the radix, most significant first, to
    // digits; number must lie below radix^count.
    void wide_to_numerals(const wide_bignum& number, std::size_t count, std::uint32_t radix, std::uint32_t* digits);

    // radix^exponent.
    wide_bignum wide_radix_power(std::uint32_t radix, std::size_t exponent);

    // quotient = number / divisor (when not null), remainder = number mod
    // divisor; divisor above 0. Costs the quotient's length times the
    // divisor's.
    void wide_divide(const wide_bignum& number, const wide_bignum& divisor, wide_bignum* quotient,
                     wide_bignum& remainder);

    // product = a × b (product may not be a or b).
    void wide_multiply(const wide_bignum& a, const wide_bignum& b, wide_bignum& product);

    // -1, 0 or 1 as a is below, equal to or above b.
    int wide_compare(const wide_bignum& a, const wide_bignum& b) noexcept;

    // a = a + b; a = a - b (b at most a).
    void wide_add(wide_bignum& a, const wide_bignum& b);
    void wide_subtract(wide_bignum& a, const wide_bignum& b) noexcept;

    std::uint64_t wide_bit_length(const wide_bignum& number) noexcept;

    // number = the count big-endian bytes at bytes; writes exactly count
    // big-endian bytes (false when the number needs more).
    void wide_load_bytes(wide_bignum& number, const unsigned char* bytes, std::size_t count);
    bool wide_store_bytes(const wide_bignum& number, unsigned char* bytes, std::size_t count) noexcept;
}
