// The small multi-precision arithmetic of the FF1 cipher and the numeral
// conversions: non-negative integers as 32-bit limbs, least significant
// first, without high zero limbs (zero is the empty list).
#pragma once

#include <cstddef>
#include <cstdint>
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
                              const radix_group& group, std::uint32_t* digits) noexcept;

    // number = the count big-endian bytes at bytes.
    void bignum_load_bytes(bignum& number, const unsigned char* bytes, std::size_t count);

    // Writes exactly count big-endian bytes; false when the number needs more.
    bool bignum_store_bytes(const bignum& number, unsigned char* bytes, std::size_t count) noexcept;
}
