// Digests of contents as text, base64 and the signature check of the
// update feed, over Mbed TLS. None of these raises and none keeps state
// between calls; each call has its own context, so any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct mbedtls_sha256_context;

namespace morvantel
{
    // Bytes read at a time by sha256_of_file.
    inline constexpr std::size_t digest_read_size = 1048576;

    // One SHA-256 computation fed in pieces; belongs to one thread at a time.
    class sha256_stream
    {
    public:
        sha256_stream();
        ~sha256_stream();
        sha256_stream(const sha256_stream&) = delete;
        sha256_stream& operator=(const sha256_stream&) = delete;

        void update(const void* bytes, std::size_t length);
        void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
        // The digest of everything added, as 64 lower-case hexadecimal
        // characters. The stream starts again afterwards.
        std::string finish_hex();

    private:
        std::unique_ptr<mbedtls_sha256_context> context_;
    };

    // The SHA-256 of the bytes as 64 lower-case hexadecimal characters.
    std::string sha256_of_text(std::string_view bytes);

    // The SHA-256 of a file's content, read in pieces of 1 MiB; progress,
    // when set, gets the bytes hashed so far after each read. The empty text
    // when the file cannot be opened or read, is not a regular file, or stop
    // was raised before the end.
    std::string sha256_of_file(const std::string& path, const std::function<void(std::uint64_t)>& progress = {},
                               const std::atomic<bool>* stop = nullptr);

    // RFC 4648 base64, standard alphabet, "=" padding, no line breaks.
    std::string base64_encode(std::string_view bytes);

    // The bytes of a base64 text; spaces, tabs, carriage returns and line
    // feeds are ignored. Empty bytes for an empty or invalid text (a
    // character outside the alphabet, "=" before the end or more than two
    // of them, not a whole number of 4-character groups).
    std::string base64_decode(std::string_view text);

    // True only when the base64 signature is a DER-encoded ECDSA signature of
    // the SHA-256 of the text under the public key, an EC P-256 key in PEM
    // (SubjectPublicKeyInfo).
    bool verify_signature(std::string_view text, std::string_view signature_base64, const std::string& public_key_pem);
}
