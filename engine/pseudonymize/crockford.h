// Crockford base 32: the alphabet of tag check characters, attribute nonces
// and date layout codes. Reading is lenient the way the alphabet intends:
// small letters count as capitals, "O" reads 0, "I" and "L" read 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    inline constexpr std::string_view crockford_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

    // count characters, most significant first: the last is the alphabet's
    // character at value & 31, and value is divided by 32 for each character
    // to its left.
    std::string crockford_encode(std::uint64_t value, std::size_t count);

    // The value 0 to 31 of one character, or -1 (for "U", NUL and every
    // other character outside the alphabet and its lenient readings).
    int crockford_value(char c) noexcept;

    // The number that a text of 1 to 6 characters spells; false for an empty
    // or longer text and for a character that reads -1.
    bool crockford_decode(std::string_view text, std::uint32_t& value) noexcept;
}
