// Export and import of the master key as a small JSON document protected by
// a passphrase: PBKDF2-HMAC-SHA256 stretches the passphrase into an AES-256
// key and a MAC key; the document carries the salt, the counter block, the
// enciphered key and the HMAC-SHA256 of the three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    // PBKDF2 iterations of a new export.
    inline constexpr std::uint32_t export_iterations = 600000;
    // Iteration counts an import accepts.
    inline constexpr std::int64_t import_min_iterations = 100000;
    inline constexpr std::int64_t import_max_iterations = 10000000;

    // PBKDF2 of RFC 8018 with HMAC-SHA256: length bytes. An iteration count
    // or a length of 0, or a length past 2^32 - 1 blocks, raises crypto_error.
    std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                   std::size_t length);

    // The export document of the 32-byte master key: indented JSON followed
    // by a line feed, with a fresh salt and counter block at each call. A
    // failing random source raises its crypto_error.
    std::string export_master_key(std::string_view master_key, std::string_view passphrase);

    // True with the 32-byte key of an export document; false with one of
    // "not an export of a Morvantel key", "the export is damaged" or
    // "wrong passphrase, or a damaged export" (the key is then empty).
    bool import_master_key(std::string_view document, std::string_view passphrase, std::string& key,
                           std::string& error_out);

    namespace key_export_detail
    {
        // export_master_key with another iteration count, for documents that
        // tests need by the dozen.
        std::string export_master_key(std::string_view master_key, std::string_view passphrase,
                                      std::uint32_t iterations);
    }
}
