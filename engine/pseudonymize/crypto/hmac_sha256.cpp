/*
 * Computes HMAC-SHA256 from two hash states that have already absorbed the key block, so a further
 * MAC costs only the message and one short outer hash. A message goes into running, or into a
 * local copy of inner for hmac_sha256_of_parts, and finish() hashes the resulting digest after a
 * copy of the outer state. Stack buffers that depend on the key are wiped once they have been
 * used.
 */
#include "engine/pseudonymize/crypto/hmac_sha256.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <cstring>

namespace dlib
{
    hmac_sha256_context::hmac_sha256_context(const void* key, std::size_t key_length) noexcept
    {
        hmac_sha256_init(*this, key, key_length);
    }

    hmac_sha256_context::~hmac_sha256_context() { wipe_hmac_state(*this); }

    void hmac_sha256_init(hmac_sha256_context& context, const void* key, std::size_t key_length) noexcept
    {
        unsigned char pad[64] = {};
        // A key of 100 bytes becomes its 32-byte digest followed by the 32 zeros already in pad;
        // one of exactly 64 bytes is used as it is.
        if (key_length > 64) {
            sha256 h;
            h.update(key, key_length);
            h.final(pad);
            // final() resets h with plain stores, which the optimiser may drop
            // on an object about to die; the key's hash state must not stay.
            h.wipe();
        } else if (key_length != 0) {
            std::memcpy(pad, key, key_length);
        }
        context.inner.reset();
        context.outer.reset();
        for (unsigned char& b : pad) b ^= 0x36;
        context.inner.update(pad, sizeof pad);
        // The second mask undoes the first: a key byte of 0x01 is 0x37 here and 0x5d after the
        // loop, which is 0x01 ^ 0x5c.
        for (unsigned char& b : pad) b ^= 0x36 ^ 0x5c;
        context.outer.update(pad, sizeof pad);
        context.running = context.inner;
        secure_wipe(pad, sizeof pad);
    }

    namespace
    {
        // The MAC from the running state: its digest hashed after the outer
        // key state. running is left reset.
        void finish(const sha256& outer_key, sha256& running, unsigned char mac[32]) noexcept
        {
            unsigned char inner_digest[32];
            running.final(inner_digest);
            // Working on a copy leaves the keyed outer state ready for the next MAC.
            sha256 outer = outer_key;
            outer.update(inner_digest, sizeof inner_digest);
            outer.final(mac);
            secure_wipe(inner_digest, sizeof inner_digest);
            outer.wipe();
        }
    }

    void hmac_sha256_final(hmac_sha256_context& context, unsigned char mac[32]) noexcept
    {
        finish(context.outer, context.running, mac);
        // Restarting from inner, not from the unkeyed state final() left, keeps the key in the
        // next MAC.
        context.running = context.inner;
    }

    void hmac_sha256_of_parts(const hmac_sha256_context& context, std::initializer_list<std::string_view> parts,
                              unsigned char mac[32]) noexcept
    {
        sha256 running = context.inner;
        for (const std::string_view part : parts) running.update(part);
        finish(context.outer, running, mac);
        running.wipe();
    }

    void wipe_hmac_state(hmac_sha256_context& context) noexcept
    {
        context.inner.wipe();
        context.outer.wipe();
        context.running.wipe();
    }

    std::string hmac_sha256(std::string_view key, std::string_view message)
    {
        std::string mac(32, '\0');
        hmac_sha256_context context(key);
        context.update(message);
        hmac_sha256_final(context, reinterpret_cast<unsigned char*>(mac.data()));
        wipe_hmac_state(context);
        return mac;
    }
}
