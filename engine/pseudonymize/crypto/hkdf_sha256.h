// HKDF of RFC 5869 over HMAC-SHA256.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dlib
{
    // The most output one derivation gives: 255 blocks of 32 bytes.
    inline constexpr std::size_t hkdf_sha256_max_length = 255 * 32;

    // Fills output with length bytes derived from the key material. An empty
    // salt stands for 32 zero bytes. A length above 8,160 raises
    // crypto_error and leaves output unchanged.
    void hkdf_sha256(std::string& output, std::string_view key_material, std::string_view salt,
                     std::string_view info, std::size_t length);

    // The same, returning the output.
    std::string hkdf_sha256(std::string_view key_material, std::string_view salt,
                            std::string_view info, std::size_t length);
}
