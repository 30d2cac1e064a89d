// The engine's own DEFLATE (RFC 1951) and zlib (RFC 1950) encoder: hash-chain
// LZ77 with lazy matching, and a per-block choice of stored, fixed or
// dynamic Huffman coding by exact bit cost. Every caller uses level 6.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The raw DEFLATE stream of data. Levels below 0 act as 0 (stored
    // blocks only), above 9 as 9.
    std::string deflate_compress(std::string_view data, int level);

    // The zlib stream of data: header 78 9C, DEFLATE data, Adler-32.
    std::string zlib_compress(std::string_view data, int level);

    // Length-limited Huffman code lengths for the frequencies, at most
    // max_length bits each; every code gets at least two symbols.
    std::vector<std::uint8_t> build_code_lengths(const std::vector<std::uint32_t>& frequencies, int max_length);

    // Canonical codes of RFC 1951 for the lengths, bit-reversed over their
    // length for least-significant-first output.
    std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths);
}
