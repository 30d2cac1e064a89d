// The writer of PNG files for pictures held as raw 8-bit pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    // The PNG of height rows of width pixels of channels bytes each (1 gray,
    // 2 gray and alpha, 3 RGB, 4 RGBA), unfiltered, deflated at level 6.
    // Empty when a size is zero, channels is not 1 to 4, the product of the
    // sizes overflows or the pixels are not exactly that many bytes.
    std::string write_png(std::string_view pixels, std::uint64_t width, std::uint64_t height,
                          std::uint64_t channels);

    // One chunk: length, type, data and the CRC-32 of type and data.
    std::string png_chunk(std::string_view type, std::string_view data);
    void append_png_chunk(std::string& output, std::string_view type, std::string_view data);
    void append_be32(std::string& output, std::uint32_t value);

    // True when the bytes hold the pattern at the offset.
    bool bytes_at(std::string_view bytes, std::string_view pattern, std::size_t offset) noexcept;
}
