// Data protection in place of the system's per-account sealing of secrets:
// a secret sealed here opens again only on this machine and only for the
// account that sealed it.
//
// The machine is a 32-byte random secret in <root>/etc/morvantel/
// machine.secret, made on first use, owned by the account of the process (or
// root) with mode 0600; a secret file that is a link, of another owner, with
// another mode or of another size is not used. The account is the process's
// uid.
//
// A sealed blob is
//   "MVDP1" | uid (4 bytes, big-endian) | nonce (16) | cipher text | tag (32)
// where 80 bytes of HKDF-SHA256 from the machine secret, with the nonce as
// salt and "morvantel data protection", a zero byte, the uid and the
// purpose label as info, give the AES-256-CTR key, the HMAC-SHA256 key and
// the initial counter block; the tag is the HMAC of everything before it
// (encrypt, then MAC). The label names what the secret is for ("Morvantel
// master key"); a blob opens only under the label it was sealed with.
//
// This layer carries no crypto of its own: the program hands in its
// primitives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace morvantel::platform
{
    struct sealing_primitives
    {
        // HKDF-SHA256 of RFC 5869: length bytes.
        std::string (*derive)(std::string_view key_material, std::string_view salt, std::string_view info,
                              std::size_t length);
        // HMAC-SHA256: 32 bytes.
        std::string (*mac)(std::string_view key, std::string_view message);
        // AES-256-CTR from a 16-byte initial counter block, in place.
        void (*stream_cipher)(std::string_view key, const unsigned char counter[16], unsigned char* data,
                              std::size_t length);
    };

    enum class unseal_outcome
    {
        opened,
        malformed,         // not a sealed blob
        other_account,     // sealed by another account
        not_authentic,     // sealed on another machine, under another label, or altered
        no_machine_secret, // the machine secret is missing or unusable
    };

    inline constexpr std::string_view sealed_magic = "MVDP1";
    // Bytes a sealed blob adds to its secret.
    inline constexpr std::size_t sealed_overhead = 57;

    // The location of the machine secret under the current root.
    std::string machine_secret_path();

    // Seals the secret into blob; false when the machine secret can be
    // neither read nor made, or the random source fails (blob is then empty).
    bool seal_secret(const sealing_primitives& primitives, std::string_view purpose, std::string_view secret,
                     std::string& blob);

    // Opens a blob of seal_secret into secret (empty unless opened). The
    // machine secret is never made here.
    unseal_outcome open_secret(const sealing_primitives& primitives, std::string_view purpose,
                               std::string_view blob, std::string& secret);
}
