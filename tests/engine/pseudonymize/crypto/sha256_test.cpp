/*
 * Checks SHA-256 against published example digests and against OpenSSL, in one call and through an
 * object fed in pieces. The sha256_paths tests take a bool parameter and run once for each value,
 * so the same expectations must hold under both settings. A last test, outside that suite, drives
 * the block function directly with a hand-padded block.
 */
#include "engine/pseudonymize/crypto/sha256.h"

#include "engine/pseudonymize/crypto/hex_decode.h"
#include "tests/engine/pseudonymize/crypto/crypto_test_support.h"

#include <openssl/sha.h>

using crypto_test::hex;

namespace
{
    class sha256_paths : public crypto_test::both_paths {};

    // FIPS 180-4 examples (and the empty message).
    struct digest_case
    {
        std::string message;
        const char* digest;
    };

    TEST_P(sha256_paths, standard_examples)
    {
        const digest_case cases[] = {
            {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
             "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
            {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(hex(dlib::sha256_digest(c.message)), c.digest) << c.message.size();
            // The same through small uneven updates.
            dlib::sha256 h;
            // Pieces of 7 bytes straddle the 64-byte blocks. The million-byte message ends with a
            // piece of 1 byte (1000000 = 7 * 142857 + 1), and the empty message reaches final
            // without an update.
            for (std::size_t i = 0; i < c.message.size(); i += 7)
                h.update(c.message.data() + i, std::min<std::size_t>(7, c.message.size() - i));
            std::string out(32, '\0');
            h.final(reinterpret_cast<unsigned char*>(out.data()));
            EXPECT_EQ(hex(out), c.digest);
        }
    }

    TEST_P(sha256_paths, matches_openssl_on_random_messages_and_splits)
    {
        std::mt19937_64 rng(7);
        for (int round = 0; round < 300; ++round) {
            const std::size_t n = rng() % (round < 200 ? 200 : 5000);
            const std::string msg = crypto_test::random_bytes(rng, n);
            unsigned char want[32];
            SHA256(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), want);
            const std::string expected(reinterpret_cast<char*>(want), 32);
            ASSERT_EQ(hex(dlib::sha256_digest(msg)), hex(expected)) << n;

            dlib::sha256 h;
            std::size_t at = 0;
            while (at < n) {
                // A draw of 0 gives an empty update in mid-message, and one of 129 spans more than
                // two blocks. The min keeps the last piece inside msg.
                const std::size_t take = std::min<std::size_t>(n - at, rng() % 130);
                h.update(msg.data() + at, take);
                at += take;
            }
            std::string out(32, '\0');
            h.final(reinterpret_cast<unsigned char*>(out.data()));
            ASSERT_EQ(hex(out), hex(expected)) << n;
        }
    }

    // Padding adds a 0x80 byte and an 8-byte length: 55 + 9 = 64 still fills one block, while 56
    // needs a second. Likewise 119 + 9 = 128 fits two blocks and 120 needs a third.
    TEST_P(sha256_paths, padding_boundaries_match_openssl)
    {
        // 55, 56 and 64 waiting bytes decide whether final needs an extra block.
        for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
            const std::string msg(n, 'x');
            unsigned char want[32];
            SHA256(reinterpret_cast<const unsigned char*>(msg.data()), n, want);
            EXPECT_EQ(hex(dlib::sha256_digest(msg)), hex(std::string(reinterpret_cast<char*>(want), 32))) << n;
        }
    }

    // A second message through the same object must hash as if the first had not been there, so
    // final has to reset the state and both counters.
    TEST_P(sha256_paths, object_is_fresh_after_final)
    {
        dlib::sha256 used;
        used.update("first message");
        unsigned char first[32];
        used.final(first);
        used.update("abc");
        std::string second(32, '\0');
        used.final(reinterpret_cast<unsigned char*>(second.data()));
        EXPECT_EQ(second, dlib::sha256_digest("abc"));
        EXPECT_EQ(used.total, 0u);
        EXPECT_EQ(used.fill, 0u);
    }

    INSTANTIATE_TEST_SUITE_P(paths, sha256_paths, ::testing::Bool(), crypto_test::path_name);

    // The block is "abc" with its 0x80 byte, 52 zeros and the big-endian bit length 0x18 = 24, 64
    // bytes in all. State starts from the standard's initial words.
    TEST(sha256, compress_is_the_raw_block_function)
    {
        // One compression of the padded "abc" block gives the digest words.
        std::string block = dlib::from_hex("61626380") + std::string(52, '\0') + dlib::from_hex("0000000000000018");
        std::uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                  0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
        dlib::sha256_compress(state, reinterpret_cast<const unsigned char*>(block.data()));
        EXPECT_EQ(state[0], 0xba7816bfu);
        EXPECT_EQ(state[7], 0xf20015adu);
    }
}
