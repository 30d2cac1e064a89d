/*
 * Checks the encryption of single AES blocks against published vectors and against OpenSSL. The
 * tests on aes_paths run twice, with the processor's instructions allowed and with the software
 * path forced; the fixture makes that choice before the body builds a cipher, which records it in
 * use_aesni. The remaining tests compare the two paths directly and cover the S-box, the field
 * product, refused key lengths and the wiping of the round keys.
 */
#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hex_decode.h"
#include "tests/engine/pseudonymize/crypto/crypto_test_support.h"

#include <openssl/evp.h>

using crypto_test::hex;
using dlib::from_hex;

namespace
{
    // The block must hold 16 bytes, as the cipher gets a bare pointer and no length.
    std::string encrypt(const dlib::aes_block_cipher& c, const std::string& block)
    {
        std::string out(16, '\0');
        c.encrypt_block(reinterpret_cast<const unsigned char*>(block.data()),
                        reinterpret_cast<unsigned char*>(out.data()));
        return out;
    }

    // The reference result. ECB over a single block is the bare cipher, with no chaining or
    // initial vector to match. A key that is neither 16 nor 24 bytes long is taken for AES-256 and
    // has to hold 32 bytes.
    std::string openssl_encrypt(const std::string& key, const std::string& block)
    {
        const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb()
                                   : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        unsigned char out[32];
        int len = 0;
        EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
        // With padding off, one full block comes out of the update call complete, so no final call
        // is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out, &len, reinterpret_cast<const unsigned char*>(block.data()), 16);
        EVP_CIPHER_CTX_free(ctx);
        return std::string(reinterpret_cast<char*>(out), 16);
    }

    class aes_paths : public crypto_test::both_paths {};

    // FIPS-197 Appendix C.
    TEST_P(aes_paths, fips197_appendix_c)
    {
        const std::string plain = from_hex("00112233445566778899aabbccddeeff");
        struct row
        {
            const char* key;
            const char* cipher;
            int rounds;
        };
        const row rows[] = {
            {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
            {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
            {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
             "8ea2b7ca516745bfeafc49904b496089", 14},
        };
        for (const auto& r : rows) {
            const dlib::aes_block_cipher c(from_hex(r.key));
            // Shows that the parameter took effect; otherwise both runs could use the same path
            // unnoticed.
            EXPECT_EQ(c.use_aesni, !GetParam() && dlib::cpu_has_aesni());
            EXPECT_EQ(c.rounds, r.rounds);
            EXPECT_EQ(hex(encrypt(c, plain)), r.cipher);
        }
    }

    TEST_P(aes_paths, matches_openssl_on_random_keys_and_blocks)
    {
        std::mt19937_64 rng(5);
        for (int i = 0; i < 150; ++i) {
            // Lengths 16, 24 and 32 in turn, 50 keys of each.
            const std::string key = crypto_test::random_bytes(rng, 16 + 8 * (i % 3));
            const std::string block = crypto_test::random_bytes(rng, 16);
            const dlib::aes_block_cipher c(key);
            ASSERT_EQ(hex(encrypt(c, block)), hex(openssl_encrypt(key, block))) << i;
        }
    }

    TEST_P(aes_paths, encrypts_in_place)
    {
        const dlib::aes_block_cipher c(from_hex("2b7e151628aed2a6abf7158809cf4f3c"));
        std::string block = from_hex("6bc1bee22e409f96e93d7e117393172a");
        // Computed into a separate buffer first, because the call below overwrites its own input.
        const std::string expected = encrypt(c, block);
        auto p = reinterpret_cast<unsigned char*>(block.data());
        c.encrypt_block(p, p);
        EXPECT_EQ(block, expected);
        // SP 800-38A F.1.1, first block of AES-128 ECB.
        EXPECT_EQ(hex(block), "3ad77bb40d7a3660a89ecaf32466ef97");
    }

    INSTANTIATE_TEST_SUITE_P(paths, aes_paths, ::testing::Bool(), crypto_test::path_name);

    TEST(aes_block_cipher, both_paths_agree_block_for_block)
    {
        // Without the instructions both ciphers would run the software path, and their agreement
        // would show nothing.
        if (!dlib::cpu_has_aesni()) GTEST_SKIP() << "no AES instructions on this processor";
        std::mt19937_64 rng(9);
        for (int i = 0; i < 100; ++i) {
            const std::string key = crypto_test::random_bytes(rng, 32);
            const dlib::aes_block_cipher fast(key);
            dlib::aes_block_cipher slow(key);
            // Cleared after construction, so the software path works here on round keys that were
            // made while the flag was set. Both paths therefore have to read the schedule in the
            // same layout.
            slow.use_aesni = false;
            const std::string block = crypto_test::random_bytes(rng, 16);
            ASSERT_EQ(encrypt(fast, block), encrypt(slow, block));
        }
    }

    TEST(aes_block_cipher, sbox_and_field_product)
    {
        // Zero has no inverse in the field and is mapped to itself before the affine step, which
        // leaves the constant 0x63.
        EXPECT_EQ(dlib::aes_sbox(0x00), 0x63);
        EXPECT_EQ(dlib::aes_sbox(0x53), 0xED);
        EXPECT_EQ(dlib::aes_sbox(0xFF), 0x16);
        EXPECT_EQ(dlib::gf256_multiply(0x57, 0x83), 0xC1);  // FIPS-197 section 4.2
        // By hand: 0x13 is 0x10 ^ 0x02 ^ 0x01, and the partial products 0x07 ^ 0xAE ^ 0x57 give
        // 0xFE.
        EXPECT_EQ(dlib::gf256_multiply(0x57, 0x13), 0xFE);
    }

    TEST(aes_block_cipher, refuses_other_key_lengths)
    {
        // 15 and 33 lie next to valid lengths; 20 is a multiple of four, so whole 32-bit words
        // alone are not enough.
        for (std::size_t n : {0u, 15u, 20u, 33u}) {
            try {
                dlib::aes_block_cipher c(std::string(n, 'k'));
                ADD_FAILURE() << n;
            } catch (const dlib::crypto_error& e) {
                EXPECT_STREQ(e.what(), "aes_block_cipher: the key must be 16, 24 or 32 bytes long");
            }
        }
    }

    TEST(aes_block_cipher, wipe_zeroes_the_schedule)
    {
        dlib::aes_block_cipher c(std::string(32, 'k'));
        c.wipe();
        for (const auto& rk : c.round_keys)
            for (unsigned char b : rk) EXPECT_EQ(b, 0);
    }
}
