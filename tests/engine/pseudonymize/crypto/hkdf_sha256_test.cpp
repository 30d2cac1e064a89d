/*
 * Checks the HKDF key derivation with SHA-256 against the RFC's vectors, against OpenSSL on random
 * inputs, and against rules that hold for any input. Both forms of the function are used: one
 * writes into a string passed first, the other returns the result. The last test covers the upper
 * limit on the length and what happens to the output string when it is exceeded.
 */
#include "engine/pseudonymize/crypto/hkdf_sha256.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hex_decode.h"
#include "tests/engine/pseudonymize/crypto/crypto_test_support.h"

#include <openssl/kdf.h>
#include <openssl/evp.h>

using crypto_test::hex;
using dlib::from_hex;

namespace
{
    // Both ends are included: 0x00 to 0x0c gives 13 bytes. The counter is an int because an
    // unsigned char could not pass 0xff and the loop up to it would not end.
    std::string range_bytes(int first, int last)
    {
        std::string s;
        for (int b = first; b <= last; ++b) s.push_back(static_cast<char>(b));
        return s;
    }

    // RFC 5869, test cases 1 to 3.
    TEST(hkdf_sha256, rfc5869_vectors)
    {
        struct rfc_case
        {
            std::string ikm, salt, info;
            std::size_t length;
            const char* okm;
        };
        // The output is made in blocks of 32 bytes. 42 bytes need a second block cut to 10, and 82
        // need a third cut to 18, so the chaining from block to block is covered; the last case
        // has neither salt nor info.
        const rfc_case cases[] = {
            {std::string(22, '\x0b'), range_bytes(0x00, 0x0c), range_bytes(0xf0, 0xf9), 42,
             "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
            {range_bytes(0x00, 0x4f), range_bytes(0x60, 0xaf), range_bytes(0xb0, 0xff), 82,
             "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
             "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
             "cc30c58179ec3e87c14c01d5c1f3434f1d87"},
            {std::string(22, '\x0b'), "", "", 42,
             "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        };
        for (const auto& c : cases) {
            std::string out;
            dlib::hkdf_sha256(out, c.ikm, c.salt, c.info, c.length);
            EXPECT_EQ(hex(out), c.okm);
        }
    }

    std::string openssl_hkdf(const std::string& ikm, const std::string& salt, const std::string& info,
                             std::size_t length)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        std::string out(length, '\0');
        // Goes in as the room in the buffer and comes back as the number of bytes written.
        std::size_t len = length;
        // The chain stops at the first call that fails, a null context included, so no later step
        // runs on a half-prepared context.
        const bool ok = ctx && EVP_PKEY_derive_init(ctx) > 0 &&
                        EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
                        EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()),
                                                    static_cast<int>(salt.size())) > 0 &&
                        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(ikm.data()),
                                                   static_cast<int>(ikm.size())) > 0 &&
                        EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                                    static_cast<int>(info.size())) > 0 &&
                        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), &len) > 0;
        EVP_PKEY_CTX_free(ctx);
        // The marker text does not match a derived key, so a failure inside OpenSSL shows up as a
        // failed comparison.
        return ok ? out : std::string("openssl failed");
    }

    TEST(hkdf_sha256, matches_openssl_on_random_inputs)
    {
        std::mt19937_64 rng(3);
        for (int i = 0; i < 60; ++i) {
            const std::string ikm = crypto_test::random_bytes(rng, 1 + rng() % 80);
            // At least one byte of salt; the empty salt has its own check below. The info may be
            // empty, and lengths up to 300 reach ten blocks.
            const std::string salt = crypto_test::random_bytes(rng, 1 + rng() % 80);
            const std::string info = crypto_test::random_bytes(rng, rng() % 40);
            const std::size_t length = 1 + rng() % 300;
            EXPECT_EQ(hex(dlib::hkdf_sha256(ikm, salt, info, length)), hex(openssl_hkdf(ikm, salt, info, length)));
        }
    }

    TEST(hkdf_sha256, salt_length_and_prefix_rules)
    {
        const std::string ikm = "input key material";
        // HMAC pads a short key with zero bytes to its block of 64, so an empty salt and 32 zero
        // bytes lead to the same key block.
        EXPECT_EQ(dlib::hkdf_sha256(ikm, "", "info", 32), dlib::hkdf_sha256(ikm, std::string(32, '\0'), "info", 32));
        EXPECT_EQ(dlib::hkdf_sha256(ikm, "salt", "info", 0), "");
        // The requested length does not enter the computation, it merely cuts the result: 40 bytes
        // are the first block and 8 bytes of the second.
        EXPECT_EQ(dlib::hkdf_sha256(ikm, "salt", "info", 40), dlib::hkdf_sha256(ikm, "salt", "info", 64).substr(0, 40));
        // 255 blocks of 32 bytes, the longest output there is, as the block counter is a single
        // byte.
        EXPECT_EQ(dlib::hkdf_sha256(ikm, "salt", "info", 8160).size(), 8160u);
    }

    TEST(hkdf_sha256, refuses_more_than_255_blocks_and_leaves_output)
    {
        std::string out = "untouched";
        try {
            dlib::hkdf_sha256(out, "k", "s", "i", 8161);
            FAIL() << "no error";
        } catch (const dlib::crypto_error& e) {
            EXPECT_STREQ(e.what(), "hkdf_sha256(): requested length exceeds 255 hash blocks");
        }
        // The length has to be checked before anything is written, so a caller who catches the
        // error still holds the old contents.
        EXPECT_EQ(out, "untouched");
    }
}
