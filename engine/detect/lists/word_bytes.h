// Reads and comparisons of the bytes of short words in a few fixed loads:
// the word sets and the per-thread table of list flags are asked about
// every word of a text, and a call of variable length costs more than the
// word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dlib::word_bytes
{
    // The n bytes at p (n below 8) as one little-endian number, read in at
    // most two loads rather than a copy of variable length. Below four
    // bytes it reads the first, middle and last byte, which are all of them.
    [[gnu::always_inline]] inline std::uint64_t short_number(const char* p, std::size_t n) noexcept
    {
        const auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
        if (n >= 4) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return static_cast<std::uint64_t>(low) | static_cast<std::uint64_t>(high) << (8 * (n - 4));
        }
        if (n == 0)
            return 0;
        return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
    }

    // Equal bytes, by loads of eight or four bytes (the last one
    // overlapping) rather than a call.
    [[gnu::always_inline]] inline bool same(const char* a, const char* b, std::size_t n) noexcept
    {
        const auto load8 = [](const char* p) {
            std::uint64_t v = 0;
            std::memcpy(&v, p, 8);
            return v;
        };
        const auto load4 = [](const char* p) {
            std::uint32_t v = 0;
            std::memcpy(&v, p, 4);
            return v;
        };
        if (n >= 8) {
            for (std::size_t k = 0; k + 8 <= n; k += 8)
                if (load8(a + k) != load8(b + k))
                    return false;
            return n % 8 == 0 || load8(a + n - 8) == load8(b + n - 8);
        }
        if (n >= 4)
            return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
        return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
    }
}
