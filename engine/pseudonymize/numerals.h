// Byte strings as numerals of a radix and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The least k with radix^k >= 256^byte_count: the numerals of that radix
    // needed for any byte string of that length (0 for 0 bytes).
    std::size_t numerals_needed(std::size_t byte_count, std::uint32_t radix);

    // The bytes read as one big-endian number, written as exactly count
    // numerals of the radix, most significant first. Raises crypto_error when
    // the number needs more numerals.
    std::vector<std::uint32_t> bytes_to_numerals(std::string_view bytes, std::uint32_t radix, std::size_t count);

    // The number the numerals spell, written as exactly byte_count big-endian
    // bytes into output; false, output untouched, when it does not fit (with
    // byte_count 0, true only for the number zero).
    bool numerals_to_bytes(const std::vector<std::uint32_t>& numerals, std::uint32_t radix,
                           std::size_t byte_count, std::string& output);
}
