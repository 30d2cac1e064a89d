// HMAC-SHA256 of RFC 2104: a context keyed once for any number of MACs, and
// a one-call form.
#pragma once

#include "engine/pseudonymize/crypto/sha256.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dlib
{
    // inner and outer have absorbed the key block XOR 0x36 and XOR 0x5c and
    // never change after set-up; running starts as a copy of inner, absorbs
    // the message and is reset from inner after every result.
    struct hmac_sha256_context
    {
        sha256 inner;
        sha256 outer;
        sha256 running;

        hmac_sha256_context(const void* key, std::size_t key_length) noexcept;
        explicit hmac_sha256_context(std::string_view key) noexcept
            : hmac_sha256_context(key.data(), key.size()) {}
        hmac_sha256_context(const hmac_sha256_context&) = default;
        hmac_sha256_context& operator=(const hmac_sha256_context&) = default;
        // The key states are wiped when the context goes.
        ~hmac_sha256_context();

        void update(const void* bytes, std::size_t count) noexcept { running.update(bytes, count); }
        void update(std::string_view bytes) noexcept { running.update(bytes); }
    };

    void hmac_sha256_init(hmac_sha256_context& context, const void* key, std::size_t key_length) noexcept;

    // Writes the MAC of what running absorbed and resets running from inner.
    void hmac_sha256_final(hmac_sha256_context& context, unsigned char mac[32]) noexcept;

    // Writes the MAC of the parts, one after the other, under the context's
    // key. The context is only read (its running state is not used), so one
    // context serves any number of threads; the copies of the key states the
    // MAC is worked out in are wiped before it returns.
    void hmac_sha256_of_parts(const hmac_sha256_context& context, std::initializer_list<std::string_view> parts,
                              unsigned char mac[32]) noexcept;

    // Overwrites all three states with zeros.
    void wipe_hmac_state(hmac_sha256_context& context) noexcept;

    // The 32-byte MAC of the message under the key.
    std::string hmac_sha256(std::string_view key, std::string_view message);
}
