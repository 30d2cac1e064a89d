/*
 * Checks prefix-preserving pseudonyms for IPv4 and IPv6 addresses, and the parsers and formatters
 * around them. crypto_pan_ipv4 is held against a reference trace and against crypto_pan_bits,
 * which works on a 16-byte buffer with a bit count and also runs backwards. Random pairs then show
 * that addresses sharing exactly k leading bits get pseudonyms sharing exactly k. The formatters
 * give one text per address, which lets substitute_ipv6 restore the original exactly.
 */
#include "engine/pseudonymize/network_address.h"

#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/pseudonymize/public_vectors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

namespace
{
    std::unique_ptr<dlib::pseudonymizer> make_pseudonymizer()
    {
        const dlib::pseudonymization_key key(std::string(32, '\x5a'));
        return std::make_unique<dlib::pseudonymizer>(key, dlib::pseudonymizer_options{});
    }

    // EXPECT is needed because an ASSERT macro returns without a value, which does not compile in
    // a function that returns one. Bad text marks the test failed and execution goes on.
    std::uint32_t ipv4(const std::string& text)
    {
        std::uint32_t a = 0;
        EXPECT_TRUE(dlib::parse_ipv4(text, a)) << text;
        return a;
    }

    // The sample trace of the reference Crypto-PAn distribution.
    TEST(crypto_pan, reference_sample_trace)
    {
        const std::string sec = vectors_test::section(vectors_test::vectors_text(), "Crypto-PAn");
        if (sec.empty()) GTEST_SKIP() << "vectors.md is not available";
        std::istringstream bytes_text(vectors_test::find(sec, "\\(decimal bytes\\): ([0-9 ]+)"));
        std::string key;
        // Read as int: extracting into a char would take single characters, turning 65 into '6'
        // and '5'.
        int b = 0;
        while (bytes_text >> b) key.push_back(static_cast<char>(b));
        ASSERT_EQ(key.size(), 32u);
        // The 32 bytes split in two: the first 16 are the AES key, the last 16 are encrypted under
        // it to make the pad.
        const dlib::aes_block_cipher cipher(key.data(), 16);
        unsigned char pad[16];
        cipher.encrypt_block(reinterpret_cast<const unsigned char*>(key.data()) + 16, pad);

        const auto rows = vectors_test::table_rows(sec);
        ASSERT_GE(rows.size(), 10u);
        for (const auto& row : rows) {
            const std::uint32_t address = ipv4(row.at(0));
            const std::uint32_t pseudonym = dlib::crypto_pan_ipv4(cipher, pad, address);
            EXPECT_EQ(dlib::format_ipv4(pseudonym), row.at(1)) << row.at(0);

            // The bit routine over 32 bits gives the same, and deciphers it back.
            unsigned char in[16] = {}, out[16], back[16];
            // Most significant byte first, so 0xC000020A becomes C0 00 02 0A; the other 12 bytes
            // stay zero.
            for (int i = 0; i < 4; ++i) in[i] = static_cast<unsigned char>(address >> (24 - 8 * i));
            dlib::crypto_pan_bits(cipher, pad, in, out, 32, true);
            EXPECT_EQ((std::uint32_t(out[0]) << 24) | (out[1] << 16) | (out[2] << 8) | out[3], pseudonym);
            dlib::crypto_pan_bits(cipher, pad, out, back, 32, false);
            // Compares all 16 bytes, so the 12 beyond the enciphered bits must come back as zero
            // too.
            EXPECT_EQ(0, std::memcmp(in, back, 16));
        }
    }

    // Counts from the top bit of byte 0 and returns bits when the ranges are equal. Bit 9, for
    // example, is in byte 1, shifted down by 7 - 1 = 6.
    int first_difference(const unsigned char* a, const unsigned char* b, int bits)
    {
        for (int i = 0; i < bits; ++i)
            if (((a[i / 8] ^ b[i / 8]) >> (7 - i % 8)) & 1) return i;
        return bits;
    }

    TEST(crypto_pan, preserves_exactly_the_shared_prefix)
    {
        const auto p = make_pseudonymizer();
        std::mt19937_64 rng(4);
        for (int round = 0; round < 200; ++round) {
            // IPv4: flip bit k of a random address.
            const std::uint32_t a = static_cast<std::uint32_t>(rng());
            const int k = static_cast<int>(rng() % 32);
            // b keeps the first k bits of a, has bit k flipped and random bits after it. For k = 8
            // the flip is at 1 << 23 and the mask covers the low 23 bits; for k = 31 the mask is
            // 0.
            const std::uint32_t b = a ^ (1u << (31 - k)) ^ (static_cast<std::uint32_t>(rng()) & ((1u << (31 - k)) - 1));
            const std::uint32_t pa = dlib::crypto_pan_ipv4(*p, a), pb = dlib::crypto_pan_ipv4(*p, b);
            const std::uint32_t diff = pa ^ pb;
            // Must stop the test here, because __builtin_clz is undefined for 0.
            ASSERT_NE(diff, 0u);
            EXPECT_EQ(__builtin_clz(diff), k);

            // IPv6 over 128 bits.
            unsigned char x[16], y[16], px[16], py[16], back[16];
            for (auto& c : x) c = static_cast<unsigned char>(rng());
            std::memcpy(y, x, 16);
            const int k6 = static_cast<int>(rng() % 128);
            y[k6 / 8] ^= static_cast<unsigned char>(0x80 >> (k6 % 8));
            for (int i = k6 + 1; i < 128; ++i)
                if (rng() & 1) y[i / 8] ^= static_cast<unsigned char>(0x80 >> (i % 8));
            dlib::crypto_pan_bits(*p, x, px, 128, true);
            dlib::crypto_pan_bits(*p, y, py, 128, true);
            EXPECT_EQ(first_difference(px, py, 128), k6);
            dlib::crypto_pan_bits(*p, px, back, 128, false);
            EXPECT_EQ(0, std::memcmp(back, x, 16));
        }
    }

    TEST(crypto_pan, no_range_is_left_unchanged)
    {
        const auto p = make_pseudonymizer();
        // Loopback, private, multicast and all-zero addresses are enciphered like the rest. This
        // holds for the fixed test key; a keyed permutation may map some address to itself under
        // another key.
        for (const char* text : {"127.0.0.1", "10.0.0.1", "192.168.1.1", "224.0.0.1", "0.0.0.0"})
            EXPECT_NE(dlib::crypto_pan_ipv4(*p, ipv4(text)), ipv4(text)) << text;
    }

    TEST(parse_ipv4, accepts_only_the_written_form)
    {
        const std::pair<const char*, bool> rows[] = {
            {"0.0.0.0", true},       {"255.255.255.255", true}, {"192.168.1.1", true},
            {"192.168.001.1", false}, {"01.2.3.4", false},     {"256.1.1.1", false},
            {"1.2.3", false},         {"1.2.3.4.5", false},    {"1..3.4", false},
            {"", false},              {" 1.2.3.4", false},     {"1.2.3.4 ", false},
            {"+1.2.3.4", false},      {"1.2.3.4.", false},     {".1.2.3.4", false},
            {"1234.1.1.1", false},    {"1.2.3.a", false}};
        for (const auto& [text, ok] : rows) {
            std::uint32_t a = 0;
            EXPECT_EQ(dlib::parse_ipv4(text, a), ok) << text;
            if (ok) {
                EXPECT_EQ(dlib::format_ipv4(a), text);
            }
        }
        std::uint32_t a = 0;
        ASSERT_TRUE(dlib::parse_ipv4("192.0.2.10", a));
        EXPECT_EQ(a, 0xC000020Au);
    }

    TEST(parse_ipv6, groups_and_one_gap)
    {
        // The gap must stand for at least one group: after 1:2:3:4:5:6:7 it supplies the eighth,
        // but 1::2:3:4:5:6:7:8 already has eight and is refused.
        const std::pair<const char*, bool> rows[] = {
            {"::", true},
            {"::1", true},
            {"1::", true},
            {"2001:db8::1", true},
            {"2001:DB8::1", true},
            {"1:2:3:4:5:6:7:8", true},
            {"1:2:3:4:5:6:7::", true},
            {"::1:2:3:4:5:6:7", true},
            {"1::2:3:4:5:6:7:8", false},
            {"1:2:3:4:5:6:7", false},
            {"1:2:3:4:5:6:7:8:9", false},
            {"1::2::3", false},
            {":::", false},
            {"1:::2", false},
            {":1:2:3:4:5:6:7", false},
            {"1:2:3:4:5:6:7:", false},
            {"12345::", false},
            {"::ffff:192.0.2.1", false},
            {"fe80::1%eth0", false},
            {"[::1]", false},
            {" ::1", false},
            {"g::", false},
            {"", false},
            {":", false}};
        for (const auto& [text, ok] : rows) {
            unsigned char a[16];
            EXPECT_EQ(dlib::parse_ipv6(text, a), ok) << text;
            if (ok) {
                // inet_pton agrees on every text we accept.
                unsigned char ref[16];
                ASSERT_EQ(inet_pton(AF_INET6, text, ref), 1) << text;
                EXPECT_EQ(0, std::memcmp(a, ref, 16)) << text;
            }
        }
    }

    TEST(format_ipv6, compresses_the_first_longest_zero_run)
    {
        struct row
        {
            std::uint16_t groups[8];
            const char* text;
        };
        // Of two equally long runs the first is shortened, as in 1::2:0:0:3:4, but a longer later
        // run wins, as in 1:0:0:2::3. A single zero group stays as 0, and hex digits come out in
        // lower case.
        const row rows[] = {{{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
                            {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
                            {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
                            {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
                            {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
                            {{1, 0, 0, 0, 0, 0, 0, 2}, "1::2"},
                            {{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"},
                            {{0x2001, 0xdb8, 0, 0, 0, 0, 0xffff, 0xABCD}, "2001:db8::ffff:abcd"}};
        for (const auto& r : rows) {
            unsigned char a[16];
            for (int i = 0; i < 8; ++i) {
                a[2 * i] = static_cast<unsigned char>(r.groups[i] >> 8);
                a[2 * i + 1] = static_cast<unsigned char>(r.groups[i]);
            }
            EXPECT_EQ(dlib::format_ipv6(a), r.text);
        }
    }

    TEST(format_ipv6, agrees_with_inet_ntop_and_reads_back)
    {
        std::mt19937_64 rng(8);
        for (int i = 0; i < 2000; ++i) {
            unsigned char a[16];
            for (int g = 0; g < 8; ++g) {
                // About two groups in three are zero, so runs of varied length and position turn
                // up often; uniformly random groups would rarely contain one.
                const std::uint16_t v = (rng() % 3 == 0) ? static_cast<std::uint16_t>(rng()) : 0;
                a[2 * g] = static_cast<unsigned char>(v >> 8);
                a[2 * g + 1] = static_cast<unsigned char>(v);
            }
            const std::string text = dlib::format_ipv6(a);
            char ref[INET6_ADDRSTRLEN];
            ASSERT_NE(inet_ntop(AF_INET6, a, ref, sizeof ref), nullptr);
            // inet_ntop writes IPv4-mapped and -compatible forms dotted; we never do.
            if (std::string(ref).find('.') == std::string::npos) {
                EXPECT_EQ(text, ref);
            }
            unsigned char back[16];
            // Runs for every address, also those whose reference text is dotted and was not
            // compared above.
            ASSERT_TRUE(dlib::parse_ipv6(text, back)) << text;
            EXPECT_EQ(0, std::memcmp(a, back, 16)) << text;
        }
    }

    TEST(substitute_ipv6, only_canonical_values_and_they_restore)
    {
        const auto p = make_pseudonymizer();
        std::string sub, back;
        ASSERT_TRUE(dlib::substitute_ipv6(*p, "2001:db8::1", sub, true));
        EXPECT_NE(sub, "2001:db8::1");
        unsigned char parsed[16];
        ASSERT_TRUE(dlib::parse_ipv6(sub, parsed));
        // The pseudonym is in canonical form too, so it can go back in as input below.
        EXPECT_EQ(dlib::format_ipv6(parsed), sub);
        ASSERT_TRUE(dlib::substitute_ipv6(*p, sub, back, false));
        EXPECT_EQ(back, "2001:db8::1");
        // The first three are other spellings of 2001:db8::1. The pseudonym carries only the
        // address bits, so restoring would give the canonical text and not the one that came in;
        // refusing them keeps the round trip exact.
        for (const char* text : {"2001:DB8::1", "2001:0db8::1", "2001:db8:0:0:0:0:0:1", "not an address"})
            EXPECT_FALSE(dlib::substitute_ipv6(*p, text, sub, true)) << text;
    }
}
