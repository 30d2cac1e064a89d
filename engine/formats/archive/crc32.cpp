/*
 * Computes CRC-32 eight bytes per step from tables built on the first call, carrying a running
 * value so that data may arrive in pieces of any size.
 */
#include "engine/formats/archive/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace dlib
{
    namespace
    {
        // Eight tables for slicing-by-8: table[0] is the classic byte table,
        // table[k][b] the CRC of byte b followed by k zero bytes.
        using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

        const crc_tables& tables()
        {
            static const crc_tables t = [] {
                crc_tables r{};
                for (std::uint32_t b = 0; b < 256; ++b) {
                    std::uint32_t c = b;
                    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
                    r[0][b] = c;
                }
                // Row k extends row k - 1 by one more zero byte, so row 0 must be complete before
                // this loop.
                for (std::uint32_t b = 0; b < 256; ++b)
                    for (int k = 1; k < 8; ++k) r[k][b] = (r[k - 1][b] >> 8) ^ r[0][r[k - 1][b] & 0xFF];
                return r;
            }();
            return t;
        }
    }

    std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size)
    {
        const crc_tables& t = tables();
        auto p = static_cast<const unsigned char*>(data);
        // Undoes the final inversion of the previous call; a start value of 0 becomes 0xFFFFFFFF.
        std::uint32_t c = ~crc;
        while (size >= 8) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + 4, 4);
            if constexpr (std::endian::native == std::endian::big) {
                lo = __builtin_bswap32(lo);
                hi = __builtin_bswap32(hi);
            }
            // The running CRC overlaps just the first four bytes. The first byte has seven more
            // after it and so uses table 7.
            lo ^= c;
            c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
                t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
            p += 8;
            size -= 8;
        }
        while (size--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
        return ~c;
    }
}
