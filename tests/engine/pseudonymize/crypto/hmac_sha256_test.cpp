/*
 * Checks HMAC with SHA-256 against the RFC's vectors and against OpenSSL, both in one call and
 * through a context that is keyed once. A context can serve many messages in two ways:
 * hmac_sha256_of_parts reads it without changing it, while update followed by hmac_sha256_final
 * runs through it and leaves it ready for the next message. The hmac_paths test runs with the
 * processor's instructions and with the software path; the others cover long keys and the wiping
 * of the state.
 */
#include "engine/pseudonymize/crypto/hmac_sha256.h"

#include "engine/pseudonymize/crypto/hex_decode.h"
#include "tests/engine/pseudonymize/crypto/crypto_test_support.h"

#include <openssl/hmac.h>

using crypto_test::hex;
using dlib::from_hex;

namespace
{
    // The independent reference. Key and message are passed with their lengths, so zero bytes
    // inside them count; the buffer holds the 32 bytes of a SHA-256 MAC.
    std::string openssl_hmac(const std::string& key, const std::string& msg)
    {
        unsigned char out[32];
        unsigned int len = 0;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out, &len);
        return std::string(reinterpret_cast<char*>(out), len);
    }

    // RFC 4231, test cases 1 to 7 (case 5 compares the first 128 bits).
    TEST(hmac_sha256, rfc4231_vectors)
    {
        struct rfc_case
        {
            std::string key;
            std::string data;
            const char* mac;
        };
        const rfc_case cases[] = {
            {std::string(20, '\x0b'), "Hi There",
             "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
            {"Jefe", "what do ya want for nothing?",
             "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
            {std::string(20, '\xaa'), std::string(50, '\xdd'),
             "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
            {from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
             "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
            {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
            {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
             "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
            {std::string(131, '\xaa'),
             "This is a test using a larger than block-size key and a larger than block-size data. "
             "The key needs to be hashed before being used by the HMAC algorithm.",
             "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        };
        for (const auto& c : cases) {
            const std::string mac = hex(dlib::hmac_sha256(c.key, c.data));
            // Compares as many digits as the vector gives: 32 for the truncated case, which are
            // 128 bits, and 64 for the others.
            EXPECT_EQ(mac.substr(0, std::string(c.mac).size()), c.mac) << c.data;
            // The same data in two parts, from a context keyed once.
            const dlib::hmac_sha256_context context(c.key);
            const std::string_view data = c.data;
            std::string parts_mac(32, '\0');
            // The cut after five bytes needs data at least that long, since substr would throw
            // beyond the end; the shortest vector, "Hi There", has eight.
            dlib::hmac_sha256_of_parts(context, {data.substr(0, 5), data.substr(5)},
                                       reinterpret_cast<unsigned char*>(parts_mac.data()));
            EXPECT_EQ(hex(parts_mac).substr(0, std::string(c.mac).size()), c.mac) << c.data;
        }
    }

    class hmac_paths : public crypto_test::both_paths {};

    // Random messages cut in up to three parts (empty ones among them) give
    // OpenSSL's MAC of the whole, on both SHA-256 paths; the context, only
    // read, gives the same MAC of the whole message afterwards.
    TEST_P(hmac_paths, mac_of_parts_matches_openssl)
    {
        std::mt19937_64 rng(13);
        for (int i = 0; i < 300; ++i) {
            // Keys of 0 to 149 bytes fall on both sides of the 64-byte block, so padded and hashed
            // keys both occur.
            const std::string key = crypto_test::random_bytes(rng, rng() % 150);
            const std::string msg = crypto_test::random_bytes(rng, rng() % 300);
            const std::string expected = hex(openssl_hmac(key, msg));
            const dlib::hmac_sha256_context context(key);
            // Each cut may lie at 0 or at the very end, which gives empty parts.
            std::size_t cut1 = rng() % (msg.size() + 1), cut2 = rng() % (msg.size() + 1);
            // Sorted, because cut2 - cut1 is unsigned and would wrap. Cuts 7 and 3 in a message of
            // 10 bytes become 3 and 7, and the parts are 3, 4 and 3 bytes long.
            if (cut1 > cut2) std::swap(cut1, cut2);
            const std::string_view m = msg;
            std::string mac(32, '\0');
            auto* out = reinterpret_cast<unsigned char*>(mac.data());
            dlib::hmac_sha256_of_parts(context, {m.substr(0, cut1), m.substr(cut1, cut2 - cut1), m.substr(cut2)}, out);
            ASSERT_EQ(hex(mac), expected) << key.size() << " " << msg.size();
            dlib::hmac_sha256_of_parts(context, {m}, out);
            ASSERT_EQ(hex(mac), expected) << key.size() << " " << msg.size();
        }
    }

    INSTANTIATE_TEST_SUITE_P(paths, hmac_paths, ::testing::Bool(), crypto_test::path_name);

    TEST(hmac_sha256, matches_openssl_on_random_keys_and_messages)
    {
        std::mt19937_64 rng(11);
        for (int i = 0; i < 300; ++i) {
            const std::string key = crypto_test::random_bytes(rng, rng() % 150);
            const std::string msg = crypto_test::random_bytes(rng, rng() % 300);
            ASSERT_EQ(hex(dlib::hmac_sha256(key, msg)), hex(openssl_hmac(key, msg))) << key.size();
        }
    }

    TEST(hmac_sha256, long_keys_are_hashed_and_a_block_sized_key_is_not)
    {
        const std::string key65(65, 'k');
        // 65 bytes exceed the block, so the key is replaced by its digest, and passing the digest
        // as the key gives the same MAC.
        EXPECT_EQ(dlib::hmac_sha256(key65, "m"), dlib::hmac_sha256(dlib::sha256_digest(key65), "m"));
        const std::string key64(64, 'k');
        // Exactly 64 bytes still fit and are used as they are. This catches a limit that is off by
        // one, and OpenSSL confirms the value below.
        EXPECT_NE(dlib::hmac_sha256(key64, "m"), dlib::hmac_sha256(dlib::sha256_digest(key64), "m"));
        EXPECT_EQ(dlib::hmac_sha256(key64, "m"), openssl_hmac(key64, "m"));
    }

    TEST(hmac_sha256, one_context_gives_successive_macs)
    {
        dlib::hmac_sha256_context context(std::string_view("shared key"));
        std::string first(32, '\0'), second(32, '\0');
        // Feeds the running hash directly, while the second message goes through the context's own
        // update, in two pieces. Both ways have to reach the same state.
        context.running.update(std::string_view("message one"));
        // Besides writing the MAC, this puts the running hash back to its keyed start. Otherwise
        // the second MAC would cover both messages.
        dlib::hmac_sha256_final(context, reinterpret_cast<unsigned char*>(first.data()));
        context.update("message ");
        context.update("two");
        dlib::hmac_sha256_final(context, reinterpret_cast<unsigned char*>(second.data()));
        EXPECT_EQ(first, dlib::hmac_sha256("shared key", "message one"));
        EXPECT_EQ(second, dlib::hmac_sha256("shared key", "message two"));
    }

    TEST(hmac_sha256, wipe_zeroes_all_three_states)
    {
        dlib::hmac_sha256_context context(std::string_view("key"));
        // Three bytes do not fill a block, so they wait in the buffer of the running hash and give
        // the wipe something to clear there.
        context.update("abc");
        dlib::wipe_hmac_state(context);
        // The inner and outer states are derived from the key and suffice to compute MACs without
        // it, so they need clearing as much as the message data.
        for (const dlib::sha256* s : {&context.inner, &context.outer, &context.running}) {
            for (std::uint32_t w : s->state) EXPECT_EQ(w, 0u);
            for (unsigned char b : s->block) EXPECT_EQ(b, 0);
        }
    }
}
