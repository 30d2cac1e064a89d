// FF1 of NIST SP 800-38G over AES: a format-preserving cipher of strings of
// numerals of one radix, under a key and a tweak.
#pragma once

#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dlib
{
    struct ff1_cipher
    {
        aes_block_cipher aes;
        std::uint32_t radix;  // 2 to 65,536

        // Raises crypto_error for a bad AES key length, then for a radix
        // outside [2, 65536].
        ff1_cipher(const void* key, std::size_t key_length, std::uint32_t radix);
        ff1_cipher(std::string_view key, std::uint32_t radix) : ff1_cipher(key.data(), key.size(), radix) {}

        // FF1.Encrypt (encrypt set) or FF1.Decrypt of the numerals, most
        // significant first, each below the radix; at least 2 of them and
        // radix^n at least 1,000,000.
        std::vector<std::uint32_t> crypt(const std::vector<std::uint32_t>& numerals, std::string_view tweak,
                                         bool encrypt) const;

        // The same on numbers of any width. crypt takes this path only when
        // radix^ceil(n/2) passes 2^63 and keeps each half in one 64-bit
        // integer otherwise, with the same result.
        std::vector<std::uint32_t> crypt_wide(const std::vector<std::uint32_t>& numerals, std::string_view tweak,
                                              bool encrypt) const;

        // Numeral i is the first position of text byte i in the alphabet, whose
        // length must equal the radix.
        std::vector<std::uint32_t> map_alphabet(std::string_view text, std::string_view alphabet) const;

    private:
        void check_input(const std::vector<std::uint32_t>& numerals, std::string_view tweak) const;
        std::vector<std::uint32_t> crypt_narrow(const std::vector<std::uint32_t>& numerals, std::string_view tweak,
                                                bool encrypt, std::uint64_t power_v) const;
    };
}
