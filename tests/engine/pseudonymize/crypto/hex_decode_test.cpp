/*
 * Checks that from_hex turns pairs of digits into bytes, and that it throws crypto_error with an
 * exact message for other characters and odd counts. The random byte generator is tested here too,
 * for the length of its results and for two draws that differ.
 */
#include "engine/pseudonymize/crypto/hex_decode.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/secure_random.h"

#include <gtest/gtest.h>

namespace
{
    TEST(from_hex, reads_pairs_in_either_case_skipping_white_space)
    {
        struct row
        {
            const char* text;
            // A std::string and not a char pointer, since an expected value may begin with a zero
            // byte, as 00 ff 7f does, and then needs its length given.
            std::string bytes;
        };
        const row rows[] = {
            {"", ""},
            {"00ff7F", std::string("\x00\xff\x7f", 3)},
            {"de ad\tBE\r\nef", "\xde\xad\xbe\xef"},
            {"a b", "\xab"},  // white space between the two digits of one byte
            {"  \n", ""},
        };
        for (const auto& r : rows) EXPECT_EQ(dlib::from_hex(r.text), r.bytes) << r.text;
    }

    TEST(from_hex, refuses_bad_characters_and_odd_counts)
    {
        struct row
        {
            const char* text;
            const char* message;
        };
        // A bad character takes precedence over the count: "0g" and "0x00" both hold an odd number
        // of valid digits, yet the message names the character.
        const row rows[] = {
            {"abc", "from_hex(): odd number of hexadecimal digits"},
            {"0g", "from_hex(): invalid hexadecimal character"},
            {"0x00", "from_hex(): invalid hexadecimal character"},
            {"12,34", "from_hex(): invalid hexadecimal character"},
            {"a", "from_hex(): odd number of hexadecimal digits"},
        };
        for (const auto& r : rows) {
            try {
                dlib::from_hex(r.text);
                ADD_FAILURE() << r.text;
            } catch (const dlib::crypto_error& e) {
                EXPECT_STREQ(e.what(), r.message) << r.text;
            }
        }
    }

    TEST(generate_secure_random_bytes, gives_the_requested_count)
    {
        EXPECT_TRUE(dlib::generate_secure_random_bytes(0).empty());
        const std::string a = dlib::generate_secure_random_bytes(64);
        const std::string b = dlib::generate_secure_random_bytes(64);
        EXPECT_EQ(a.size(), 64u);
        // Two honest draws of 64 bytes agree with a chance of 1 in 2^512, so equality means a
        // generator that repeats itself.
        EXPECT_NE(a, b);
        EXPECT_NE(a, std::string(64, '\0'));
        EXPECT_EQ(dlib::generate_secure_random_bytes(100000).size(), 100000u);
    }
}
