// SHA-256 of FIPS 180-4: a streaming computation and a one-call digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // The compression function: one 64-byte block, read as sixteen big-endian
    // 32-bit words, folded into the eight state words.
    void sha256_compress(std::uint32_t state[8], const unsigned char block[64]) noexcept;

    // Compresses count consecutive 64-byte blocks; uses the processor's SHA
    // instructions when it has them.
    void sha256_compress_blocks(std::uint32_t state[8], const unsigned char* blocks,
                                std::size_t count) noexcept;

    // A running SHA-256 computation. final() writes the digest and resets the
    // object, so one object hashes any number of messages in turn.
    struct sha256
    {
        std::uint32_t state[8];
        std::uint64_t total;      // message bytes absorbed so far
        unsigned char block[64];  // bytes not yet compressed
        std::uint64_t fill;       // bytes waiting in block, 0 to 63

        sha256() noexcept;

        void update(const void* bytes, std::size_t count) noexcept;
        void update(std::string_view bytes) noexcept { update(bytes.data(), bytes.size()); }

        // Writes the 32-byte digest and resets to the initial values.
        void final(unsigned char digest[32]) noexcept;

        void reset() noexcept;

        // Overwrites the whole computation with zeros; reset() makes it usable again.
        void wipe() noexcept;
    };

    // The 32-byte digest of a byte range.
    std::string sha256_digest(const void* bytes, std::size_t count);
    std::string sha256_digest(std::string_view bytes);
}
