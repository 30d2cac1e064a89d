/*
 * Derives key bytes with HKDF: one HMAC condenses salt and key material into a key, and a chain of
 * HMACs under that key supplies the output. The result is built aside and swapped in at the end.
 */
#include "engine/pseudonymize/crypto/hkdf_sha256.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>

namespace dlib
{
    void hkdf_sha256(std::string& output, std::string_view key_material, std::string_view salt,
                     std::string_view info, std::size_t length)
    {
        // The block number is a single byte, and 255 blocks of 32 bytes make 8,160.
        if (length > hkdf_sha256_max_length)
            throw crypto_error("hkdf_sha256(): requested length exceeds 255 hash blocks");

        static constexpr char zero_salt[32] = {};
        if (salt.empty()) salt = std::string_view(zero_salt, sizeof zero_salt);

        // Extract: the salt is the HMAC key.
        std::string prk = hmac_sha256(salt, key_material);
        hmac_sha256_context context(prk);
        secure_wipe(prk);

        // Expand: T(k) = HMAC(PRK, T(k-1) | info | k), on one keyed context.
        std::string result;
        result.reserve(length);
        unsigned char t[32];
        std::size_t t_length = 0;
        unsigned char counter = 1;
        while (result.size() < length) {
            // Adds nothing on the first pass, where t_length is 0.
            context.update(t, t_length);
            context.update(info);
            context.update(&counter, 1);
            hmac_sha256_final(context, t);
            t_length = sizeof t;
            // A length of 40 takes 32 bytes, then 8.
            const std::size_t take = std::min<std::size_t>(32, length - result.size());
            result.append(reinterpret_cast<const char*>(t), take);
            ++counter;
        }
        secure_wipe(t, sizeof t);
        wipe_hmac_state(context);
        // Wiped only after the last read of the inputs, so they may view the old output.
        secure_wipe(output);
        output.swap(result);
        secure_release(result);
    }

    std::string hkdf_sha256(std::string_view key_material, std::string_view salt,
                            std::string_view info, std::size_t length)
    {
        std::string output;
        hkdf_sha256(output, key_material, salt, info, length);
        return output;
    }
}
