// CRC-32 of ZIP and gzip: reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dlib
{
    // Continues a running CRC-32: pass the previous result (0 to start).
    std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

    inline std::uint32_t crc32_of(std::string_view bytes)
    {
        return crc32_update(0, bytes.data(), bytes.size());
    }
}
