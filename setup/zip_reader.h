// Reads the installer's payload archive in place: stored and deflated
// members, with 64-bit sizes and offsets. Sizes, CRC and method always come
// from the central directory; one member at a time streams to a sink in
// chunks of at most one mebibyte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvantel::setup
{
    struct zip_entry
    {
        std::string name;           // UTF-8, backslashes turned into slashes; "/" at the end is a folder
        std::uint64_t stored_size = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;   // 0 stored, 8 deflate
        std::uint64_t local_header_offset = 0;
        std::uint32_t unix_mode = 0;  // the mode of a member made on Unix, else 0
    };

    struct zip_archive
    {
        const unsigned char* bytes = nullptr;   // not owned
        std::uint64_t size = 0;
        std::vector<zip_entry> members;
    };

    // The largest piece handed to a sink.
    inline constexpr std::size_t zip_chunk_size = 1048576;
    // The largest piece of input handed to the inflater at once (its count is 32-bit).
    inline constexpr std::uint64_t zip_input_piece = 1073741824;

    using zip_sink = std::function<bool(const unsigned char* data, std::size_t length)>;

    bool zip_open(zip_archive& archive, const void* bytes, std::uint64_t size, std::string& error);
    std::uint64_t zip_total_size(const zip_archive& archive);
    bool zip_extract(const zip_archive& archive, const zip_entry& member, const zip_sink& sink, std::string& error);
}
