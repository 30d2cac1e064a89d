/*
 * Checks FF1 encryption of numeral vectors, and the conversion between byte strings and numerals.
 * Known answers come from two outside sources, the shared vectors and a Python script, and those
 * tests skip themselves when their source is missing. The rest use fixed tables or seeded random
 * inputs, sent through crypt and back, with the 64-bit path held against crypt_wide. Refusals are
 * compared by exact message through error_of, so rewording an error in the engine breaks these
 * tests.
 */
#include "engine/pseudonymize/ff1_cipher.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hex_decode.h"
#include "engine/pseudonymize/numerals.h"
#include "tests/engine/pseudonymize/public_vectors.h"
#include "tests/engine/pseudonymize/python_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace
{
    const std::string base36 = "0123456789abcdefghijklmnopqrstuvwxyz";

    // Inverse of map_alphabet for the same alphabet. A numeral outside the alphabet makes at()
    // throw, which fails the test instead of reading past the string.
    std::string to_text(const std::vector<std::uint32_t>& numerals, const std::string& alphabet)
    {
        std::string s;
        for (auto d : numerals) s.push_back(alphabet.at(d));
        return s;
    }

    // Catches dlib::crypto_error and nothing else, so an exception of another type fails the test.
    // The text "no error" marks a normal return, which lets accepted and refused inputs share one
    // comparison.
    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const dlib::crypto_error& e) {
            return e.what();
        }
        return "no error";
    }

    // All nine samples of NIST SP 800-38G, read from the shared vectors.
    TEST(ff1_cipher, nist_samples)
    {
        const std::string sec = vectors_test::section(vectors_test::vectors_text(), "FF1");
        if (sec.empty()) GTEST_SKIP() << "vectors.md is not available";
        const std::string k128 = vectors_test::find(sec, "K128 = ([0-9A-Fa-f]+)");
        // The vectors give each longer key as a shorter key plus a suffix, so the three must be
        // built in this order.
        const std::string k192 = k128 + vectors_test::find(sec, "K192 = K128 \\|\\| ([0-9A-Fa-f]+)");
        const std::string k256 = k192 + vectors_test::find(sec, "K256 = K192 \\|\\| ([0-9A-Fa-f]+)");
        const std::map<std::string, std::string> keys = {{"K128", k128}, {"K192", k192}, {"K256", k256}};
        const std::map<std::string, std::string> tweaks = {
            {"empty", ""},
            {"T2", vectors_test::find(sec, "T2 = ([0-9A-Fa-f]+)")},
            {"T3", vectors_test::find(sec, "T3 = ([0-9A-Fa-f]+)")}};

        const auto rows = vectors_test::table_rows(sec);
        ASSERT_EQ(rows.size(), 9u);
        for (const auto& row : rows) {
            // Columns: sample label, key name, radix, tweak name, plaintext, expected ciphertext.
            ASSERT_EQ(row.size(), 6u);
            const std::uint32_t radix = static_cast<std::uint32_t>(std::stoul(row[2]));
            const dlib::ff1_cipher cipher(dlib::from_hex(keys.at(row[1])), radix);
            const std::string alphabet = base36.substr(0, radix);
            const std::string tweak = dlib::from_hex(tweaks.at(row[3]));
            const auto plain = cipher.map_alphabet(row[4], alphabet);
            const auto enciphered = cipher.crypt(plain, tweak, true);
            EXPECT_EQ(to_text(enciphered, alphabet), row[5]) << "sample " << row[0];
            EXPECT_EQ(to_text(cipher.crypt(enciphered, tweak, false), alphabet), row[4]) << "sample " << row[0];
        }
    }

    // Long inputs (up to the longest tag bodies) against an FF1 written in
    // Python over python3-cryptography's AES, itself checked against the
    // NIST samples: radixes 10, 16, 26, 36 and 62, odd and even lengths.
    TEST(ff1_cipher, long_inputs_agree_with_python)
    {
        const std::string table = pseudonymize_test::python_control("ff1_reference.py");
        if (table.empty()) GTEST_SKIP() << "python3 with python3-cryptography is not available";
        std::istringstream in(table);
        std::uint32_t radix;
        std::string key, tweak, plain_hex, enciphered_hex;
        std::size_t cases = 0;
        while (in >> radix >> key >> tweak >> plain_hex >> enciphered_hex) {
            const dlib::ff1_cipher cipher(dlib::from_hex(key), radix);
            // Extraction with >> cannot yield an empty field, so the table writes an empty tweak
            // as a dash.
            const std::string t = tweak == "-" ? std::string() : dlib::from_hex(tweak);
            const auto plain = pseudonymize_test::numerals_of_hex(plain_hex);
            const auto enciphered = pseudonymize_test::numerals_of_hex(enciphered_hex);
            EXPECT_EQ(cipher.crypt(plain, t, true), enciphered) << radix << " " << plain.size();
            EXPECT_EQ(cipher.crypt(enciphered, t, false), plain) << radix << " " << plain.size();
            ++cases;
        }
        // The read loop ends quietly at the first malformed field; the count turns such an early
        // stop into a failure.
        EXPECT_EQ(cases, 9u);
    }

    TEST(ff1_cipher, round_trips_many_radixes_lengths_and_tweaks)
    {
        std::mt19937_64 rng(1);
        const std::string key(32, '\x42');
        struct shape
        {
            std::uint32_t radix;
            std::size_t min_n, max_n;
        };
        // Each min_n is the shortest length that reaches the cipher's minimum of 1,000,000 values:
        // for radix 26, 26^4 = 456,976 is too few and 26^5 = 11,881,376 is enough.
        const shape shapes[] = {{2, 20, 70}, {10, 6, 40}, {16, 5, 40}, {26, 5, 300}, {36, 4, 40},
                                {62, 4, 40}, {255, 3, 20}, {65536, 2, 12}};
        for (const auto& sh : shapes) {
            const dlib::ff1_cipher cipher(key, sh.radix);
            for (int i = 0; i < 20; ++i) {
                const std::size_t n = sh.min_n + rng() % (sh.max_n - sh.min_n + 1);
                std::vector<std::uint32_t> x(n);
                for (auto& d : x) d = static_cast<std::uint32_t>(rng() % sh.radix);
                std::string tweak(rng() % 40, '\0');
                for (char& ch : tweak) ch = static_cast<char>(rng());
                const auto y = cipher.crypt(x, tweak, true);
                ASSERT_EQ(y.size(), n);
                // Checked before deciphering, since crypt refuses a numeral that is not below the
                // radix.
                for (auto d : y) ASSERT_LT(d, sh.radix);
                ASSERT_EQ(cipher.crypt(y, tweak, false), x) << sh.radix << " " << n;
            }
        }
    }

    // crypt keeps each half in one 64-bit integer while radix^ceil(n/2) stays
    // below 2^63: it must give what the general path gives, on both sides
    // of that bound (radix 10: 18 digits a half, 26: 13, 65536: 3) and for
    // tweaks that fill 0, 1 or 2 constant blocks of Q.
    TEST(ff1_cipher, narrow_halves_agree_with_the_general_path)
    {
        std::mt19937_64 rng(7);
        const std::string key(16, '\x5a');
        struct shape
        {
            std::uint32_t radix;
            std::size_t min_n, max_n;
        };
        // Each range runs past the point where crypt must change paths. For radix 10, n = 36 gives
        // halves of 18 digits, and 10^18 is below 2^63 (about 9.22 * 10^18); n = 37 needs
        // ceil(37/2) = 19 digits, and 10^19 is above it. A range cut at 36 would leave the general
        // path untested for that radix.
        const shape shapes[] = {{2, 20, 130}, {10, 6, 40}, {16, 5, 34}, {26, 5, 30}, {36, 4, 28},
                                {255, 3, 18}, {256, 3, 18}, {65535, 2, 8}, {65536, 2, 8}};
        for (const auto& sh : shapes) {
            const dlib::ff1_cipher cipher(key, sh.radix);
            for (std::size_t n = sh.min_n; n <= sh.max_n; ++n) {
                if (n < 2 || std::pow(double(sh.radix), double(n)) < 1e6) continue;
                for (const std::size_t tweak_size : {0u, 3u, 15u, 16u, 29u, 40u}) {
                    std::vector<std::uint32_t> x(n);
                    for (auto& d : x) d = static_cast<std::uint32_t>(rng() % sh.radix);
                    // With every numeral at radix - 1, a half of m digits is radix^m - 1, so the
                    // modular additions get their greatest operand. For radix 10 and n = 36 that
                    // is 10^18 - 1.
                    if (n % 3 == 0) std::fill(x.begin(), x.end(), sh.radix - 1);  // the largest halves
                    std::string tweak(tweak_size, '\0');
                    for (char& ch : tweak) ch = static_cast<char>(rng());
                    const auto y = cipher.crypt(x, tweak, true);
                    ASSERT_EQ(y, cipher.crypt_wide(x, tweak, true)) << sh.radix << " " << n << " " << tweak_size;
                    ASSERT_EQ(cipher.crypt(y, tweak, false), cipher.crypt_wide(y, tweak, false))
                        << sh.radix << " " << n << " " << tweak_size;
                    // Agreement of the two paths does not show that either one inverts; this does.
                    ASSERT_EQ(cipher.crypt(y, tweak, false), x);
                }
            }
        }
    }

    TEST(ff1_cipher, minimum_lengths)
    {
        const std::string too_short = "ff1_cipher: radix^n must be at least 1,000,000 and n at least 2";
        struct row
        {
            std::uint32_t radix;
            std::size_t n;
            bool accepted;
        };
        // The rows sit on both sides of the limit: 2^19 = 524,288 is refused, 2^20 = 1,048,576
        // accepted. Lengths 0 and 1 also leave too little to split into two halves.
        const row rows[] = {{10, 5, false}, {10, 6, true},  {16, 4, false}, {16, 5, true},
                            {26, 4, false}, {26, 5, true},  {2, 19, false}, {2, 20, true},
                            {65536, 2, true}, {65536, 1, false}, {10, 1, false}, {10, 0, false}};
        for (const auto& r : rows) {
            const dlib::ff1_cipher cipher(std::string(16, 'k'), r.radix);
            // Numeral 1 is valid in every radix from 2 up, so the length is the one thing crypt
            // can object to.
            const std::vector<std::uint32_t> x(r.n, 1);
            const std::string err = error_of([&] { cipher.crypt(x, "", true); });
            EXPECT_EQ(err, r.accepted ? "no error" : too_short) << r.radix << " " << r.n;
        }
    }

    TEST(ff1_cipher, refusals)
    {
        const dlib::ff1_cipher cipher(std::string(32, 'k'), 10);
        // Six numerals meet the minimum for radix 10, so the refusal comes from the 10, the first
        // value past the range 0 to 9.
        EXPECT_EQ(error_of([&] { cipher.crypt({1, 2, 3, 4, 5, 10}, "", true); }),
                  "ff1_cipher: numeral out of range for the radix");
        EXPECT_EQ(error_of([] { dlib::ff1_cipher(std::string(32, 'k'), 1); }),
                  "ff1_cipher: the radix must lie in [2, 65536]");
        EXPECT_EQ(error_of([] { dlib::ff1_cipher(std::string(32, 'k'), 65537); }),
                  "ff1_cipher: the radix must lie in [2, 65536]");
        // Key and radix are both bad here; the message shows that the key is checked first.
        EXPECT_EQ(error_of([] { dlib::ff1_cipher(std::string(20, 'k'), 1); }),
                  "aes_block_cipher: the key must be 16, 24 or 32 bytes long");
    }

    TEST(ff1_cipher, another_tweak_does_not_decipher)
    {
        const dlib::ff1_cipher cipher(std::string(32, 'k'), 10);
        const std::vector<std::uint32_t> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        const auto y = cipher.crypt(x, "PHONE", true);
        EXPECT_NE(y, x);
        // FF1 has no integrity check: a wrong tweak raises no error and just gives other numerals,
        // so a caller cannot notice the mistake from crypt alone.
        EXPECT_NE(cipher.crypt(y, "PHONF", false), x);
        EXPECT_EQ(cipher.crypt(y, "PHONE", false), x);
    }

    TEST(ff1_cipher, map_alphabet)
    {
        const dlib::ff1_cipher cipher(std::string(32, 'k'), 36);
        EXPECT_EQ(cipher.map_alphabet("b2", base36), (std::vector<std::uint32_t>{11, 2}));
        // The size is compared before the characters are looked up: 2 is missing from this
        // alphabet as well, yet the size error is the one reported.
        EXPECT_EQ(error_of([&] { cipher.map_alphabet("b2", "abcdefghijklmnopqrstuvwxyz"); }),
                  "ff1_cipher: the alphabet size must equal the radix");
        EXPECT_EQ(error_of([&] { cipher.map_alphabet("B2", base36); }), "ff1_cipher: character outside the alphabet");
    }

    TEST(numerals, numerals_needed)
    {
        struct row
        {
            std::size_t bytes;
            std::uint32_t radix;
            std::size_t numerals;
        };
        // The result is the smallest count with radix^count >= 256^bytes. Three bytes hold 2^24 =
        // 16,777,216 values, more than 10^7, so radix 10 needs 8. The fit can be exact, as with
        // two bytes in radix 65536, and then no spare numeral is added.
        const row rows[] = {{0, 26, 0},  {1, 26, 2},  {2, 26, 4},   {3, 26, 6},     {16, 26, 28},
                            {32, 26, 55}, {256, 26, 436}, {512, 26, 872}, {3, 10, 8}, {1, 16, 2},
                            {1, 2, 8},   {2, 65536, 1}, {9625, 26, 16382}};
        for (const auto& r : rows) EXPECT_EQ(dlib::numerals_needed(r.bytes, r.radix), r.numerals) << r.bytes;
        EXPECT_EQ(error_of([] { dlib::numerals_needed(1, 1); }), "numerals_needed(): the radix must lie in [2, 65536]");
    }

    TEST(numerals, bytes_to_numerals_and_back)
    {
        // The bytes are read as one big-endian number, here 0x0100 = 256. The explicit length
        // keeps the zero byte, at which a plain C string would end.
        const std::string two("\x01\x00", 2);
        EXPECT_EQ(dlib::bytes_to_numerals(two, 10, 3), (std::vector<std::uint32_t>{2, 5, 6}));
        EXPECT_EQ(dlib::bytes_to_numerals(two, 10, 5), (std::vector<std::uint32_t>{0, 0, 2, 5, 6}));
        EXPECT_EQ(error_of([&] { dlib::bytes_to_numerals(two, 10, 2); }),
                  "bytes_to_numerals(): the value does not fit in the requested length");
        EXPECT_EQ(error_of([&] { dlib::bytes_to_numerals(two, 65537, 2); }),
                  "bytes_to_numerals(): the radix must lie in [2, 65536]");

        // The old content must survive a failed call: 256 needs two bytes, so asking for one
        // returns false and leaves out alone.
        std::string out = "kept";
        EXPECT_FALSE(dlib::numerals_to_bytes({2, 5, 6}, 10, 1, out));
        EXPECT_EQ(out, "kept");
        EXPECT_TRUE(dlib::numerals_to_bytes({2, 5, 6}, 10, 2, out));
        EXPECT_EQ(out, two);
        EXPECT_FALSE(dlib::numerals_to_bytes({2, 5, 6}, 10, 0, out));
        // Zero is the one value that fits in no bytes at all; the 256 above did not.
        EXPECT_TRUE(dlib::numerals_to_bytes({0, 0}, 10, 0, out));
        EXPECT_EQ(out, "");
        // Numerals are not checked against the radix here: 1 * 10 + 12 = 22.
        EXPECT_TRUE(dlib::numerals_to_bytes({1, 12}, 10, 1, out));
        EXPECT_EQ(out, "\x16");
    }

    TEST(numerals, long_values_round_trip)
    {
        std::mt19937_64 rng(2);
        for (std::size_t n : {1u, 3u, 4u, 5u, 17u, 100u, 513u, 2000u}) {
            std::string bytes(n, '\0');
            for (char& c : bytes) c = static_cast<char>(rng());
            // A nonzero first byte makes the value fill all n bytes, so the round trip covers the
            // full width and not a shorter number.
            bytes[0] = '\x01';
            for (std::uint32_t radix : {2u, 10u, 26u, 62u, 256u, 65536u}) {
                const std::size_t count = dlib::numerals_needed(n, radix);
                const auto numerals = dlib::bytes_to_numerals(bytes, radix, count);
                std::string back;
                ASSERT_TRUE(dlib::numerals_to_bytes(numerals, radix, n, back));
                ASSERT_EQ(back, bytes) << n << " " << radix;
            }
        }
    }
}
