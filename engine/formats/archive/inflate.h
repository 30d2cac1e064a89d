// The engine's own DEFLATE (RFC 1951) and zlib (RFC 1950) decoder. Every
// call takes a hard output limit: the output never holds more than that many
// bytes, whatever the stream claims.
#pragma once

#include "engine/interface/engine_errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace dlib
{
    // The deflate_error of an output that would pass the call's limit.
    class inflate_limit_error : public deflate_error
    {
    public:
        using deflate_error::deflate_error;
    };

    // Decodes one raw DEFLATE stream into out (cleared first). consumed, when
    // given, receives the input bytes used up to the end of the final block.
    // Raises dlib::deflate_error; out then holds what was decoded before the
    // fault.
    void inflate_raw(const void* data, std::size_t size, std::size_t limit, std::size_t* consumed,
                     std::string& out);

    // inflate_raw over the whole input, reporting a fault instead of raising
    // it: {output decoded so far, false}.
    std::pair<std::string, bool> try_inflate_raw(std::string_view input, std::size_t limit);

    // Decodes a zlib stream: header, DEFLATE data and Adler-32 trailer.
    std::string zlib_decompress(std::string_view stream, std::size_t limit);

    // Adler-32; initial is 1 for a new stream.
    std::uint32_t adler32(const void* data, std::size_t length, std::uint32_t initial);

    // Decoding table of one canonical Huffman code.
    struct huffman_decode_table
    {
        std::uint16_t count[16];   // codes of each length
        std::uint16_t first[16];   // first canonical code of each length
        std::uint16_t offset[16];  // position in symbols of the first code of each length
        std::uint16_t symbols[288];
        // Indexed by the next 9 input bits: symbol << 4 | code length, or 0
        // when the code is longer than 9 bits or the bits match no code.
        std::uint16_t direct[512];
    };

    // Builds the table for count code lengths (count <= 288). Refuses lengths
    // above 15 and over-subscribed codes; incomplete codes are accepted.
    bool build_decode_table(huffman_decode_table& table, const std::uint8_t* lengths, unsigned count);
}
