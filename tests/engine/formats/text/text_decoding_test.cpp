/*
 * Checks that bytes in several encodings decode to UTF-8 and that UTF-8 encodes back to the same
 * bytes. Decoder and encoder are tied by an integer code: 0 is UTF-8, 1 is UTF-8 with a mark, 2
 * and 3 are UTF-16 little and big endian with a mark, 4 and 5 are the same without one, and 6 is
 * Windows-1252. The decoder reports the code, and the round trips hand that code to the encoder.
 * Fixed hex cases and threshold cases pin the choice of code, while two tests take Python's codecs
 * as the reference and are skipped without python3.
 */
#include "engine/formats/text/text_decoding.h"

#include "tests/engine/formats/text/text_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using textfmt_test::bytes_of_hex;
using textfmt_test::hex_of;

namespace
{
    // Input and output are held as hex so that zero bytes and malformed sequences can be written
    // down and a mismatch prints legibly. The label appears in failure messages.
    struct decode_case
    {
        const char* what;
        std::string input_hex;
        int code;
        std::string output_hex;
    };

    // Builds expected values without the code under test. It does not reject surrogates, so
    // callers pass code points outside D800 to DFFF. U+20AC takes the three-byte branch: E0 | 2,
    // 80 | 02, 80 | 2C, which is E2 82 AC.
    std::string utf8_of(std::uint32_t cp)
    {
        std::string out;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // U+1F600 gives F0 | 0, 80 | 1F, 80 | 18 and 80 | 0, which is F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return out;
    }
}

TEST(text_decoding, decodes_each_encoding_and_its_edge_cases)
{
    // The pair row reads 3D D8 00 DE as D83D and DE00, so 10000 + (3D << 10) + 200 = 1F600 in hex.
    // A surrogate without its partner or an odd last byte becomes U+FFFD, written EF BF BD. One
    // malformed UTF-8 sequence sends the whole input to Windows-1252: in the cut sequence, E2
    // becomes U+00E2 and 82 becomes U+201A.
    const std::vector<decode_case> cases = {
        {"empty", "", 0, ""},
        {"ascii", "616263", 0, "616263"},
        {"utf-8 with U+FFFD", "61efbfbd", 0, "61efbfbd"},
        {"utf-8 mark", "efbbbf616263", 1, "616263"},
        {"utf-8 mark then FF, not validated", "efbbbfff", 1, "ff"},
        {"utf-8 mark alone", "efbbbf", 1, ""},
        {"utf-16le mark alone", "fffe", 2, ""},
        {"utf-16be mark alone", "feff", 3, ""},
        {"utf-16le mark and an odd byte", "fffe41", 2, "efbfbd"},
        {"utf-16le with mark", "fffe410042000001", 2, "4142c480"},
        {"utf-16be with mark", "feff004100420100", 3, "4142c480"},
        {"utf-16le pair D83D DE00", "fffe3dd800de", 2, "f09f9880"},
        {"utf-16be lone low surrogate", "feffdc000041", 3, "efbfbd41"},
        {"utf-16be lone high surrogate at the end", "feff0041d83d", 3, "41efbfbd"},
        {"utf-16be high surrogate before a letter", "feffd83d0041", 3, "efbfbd41"},
        {"utf-16le without mark", "480065006c006c006f00", 4, "48656c6c6f"},
        {"utf-16be without mark", "00480065006c006c006f", 5, "48656c6c6f"},
        {"utf-16le without mark, odd last byte", "480065006c006c006f0021", 4, "48656c6c6fefbfbd"},
        {"7 bytes of utf-16le are too few", "480065006c0000", 0, "480065006c0000"},
        {"zeros everywhere are not utf-16", "0000000000000000", 0, "0000000000000000"},
        {"E9 alone", "e9", 6, "c3a9"},
        {"80 is the euro sign", "80", 6, "e282ac"},
        {"81 is U+0081", "81", 6, "c281"},
        {"9F is Y with diaeresis", "9f", 6, "c5b8"},
        {"cut utf-8 sequence", "616263e282", 6, "616263c3a2e2809a"},
        {"overlong C0 80", "c080", 6, "c380e282ac"},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a decoder that leaves the code unset fails the row.
        int code = -1;
        const std::string text = dlib::decode_text_to_utf8(bytes_of_hex(c.input_hex), code);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(hex_of(text), c.output_hex) << c.what;
    }
}

// The guess answers 0 for no UTF-16, 1 for little endian and 2 for big endian, a numbering of its
// own that differs from the decoder's codes 4 and 5.
TEST(text_decoding, utf16_guess_counts_zero_bytes_in_the_first_4096)
{
    // The explicit length of 2 keeps the zero byte; built from the literal alone, the string would
    // end before it.
    std::string le;
    for (int i = 0; i < 100; ++i)
        le += std::string("a\0", 2);
    EXPECT_EQ(dlib::utf16_byte_order(le), 1);
    // A zero in front and one byte less at the end shift the units by one byte, so 61 00 becomes
    // 00 61.
    EXPECT_EQ(dlib::utf16_byte_order(std::string(1, '\0') + le.substr(0, le.size() - 1)), 2);
    EXPECT_EQ(dlib::utf16_byte_order("abcdefgh"), 0);
    // 40% of the units with a zero high byte is enough; 39% is not.
    std::string mix;
    for (int i = 0; i < 100; ++i)
        mix += i < 40 ? std::string("a\0", 2) : std::string("ab");
    EXPECT_EQ(dlib::utf16_byte_order(mix), 1);
    // Turning the first of the 40 units into "ab" leaves 39 of 100 with a zero high byte.
    mix.replace(0, 2, "ab");
    EXPECT_EQ(dlib::utf16_byte_order(mix), 0);
    // Five percent of zero low bytes spoils it.
    std::string spoiled;
    for (int i = 0; i < 100; ++i)
        spoiled += i < 5 ? std::string(2, '\0') : std::string("a\0", 2);
    EXPECT_EQ(dlib::utf16_byte_order(spoiled), 0);
    // Now 4 of the 100 units have a zero low byte, which is still tolerated.
    spoiled.replace(0, 2, std::string("a\0", 2));
    EXPECT_EQ(dlib::utf16_byte_order(spoiled), 1);
    // Only the first 4,096 bytes count.
    std::string late = std::string(4096, 'x') + le;
    EXPECT_EQ(dlib::utf16_byte_order(late), 0);
}

// The high half of the table against Python's cp1252 codec. Python leaves
// 81, 8D, 8F, 90 and 9D undefined; the WHATWG index maps them to the C1
// control of the same value, which is what the expected table says.
TEST(text_decoding, windows1252_matches_the_reference_codec)
{
    if (!textfmt_test::have_tool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    bool ok;
    // Prints one decimal code point for each byte from 0 to 255. An undefined byte falls back to
    // the code point of its own value, so the listing has no gaps.
    const std::string listing = textfmt_test::run_command(
        "python3 -c \"\n"
        "for b in range(256):\n"
        "    try: c = bytes([b]).decode('cp1252')\n"
        "    except UnicodeDecodeError: c = chr(b)\n"
        "    print(ord(c))\n\"",
        ok);
    ASSERT_TRUE(ok);
    std::istringstream in(listing);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t cp; in >> cp;)
        expected.push_back(cp);
    // This has to stop the test on failure, because the loops below index the list up to 255.
    ASSERT_EQ(expected.size(), 256u);

    // The table starts at byte 80, so byte 9F is its entry 31. From A0 on, Windows-1252 bytes
    // equal their code points, and the next loop checks those through the decoder.
    for (int b = 0x80; b <= 0x9F; ++b)
        EXPECT_EQ(dlib::windows1252_high_table()[b - 0x80], expected[b]) << "byte " << b;
    // A lone byte from 80 up is never complete UTF-8 and is too short for a mark, so it must come
    // out as code 6.
    for (int b = 0x80; b <= 0xFF; ++b) {
        int code = -1;
        const std::string text = dlib::decode_text_to_utf8(std::string(1, static_cast<char>(b)), code);
        EXPECT_EQ(code, 6);
        EXPECT_EQ(text, utf8_of(expected[b])) << "byte " << b;
        EXPECT_EQ(encode_from_utf8(text, 6), std::string(1, static_cast<char>(b))) << "byte " << b;
    }
}

// The writing half of the pair against Python's codecs.
TEST(text_decoding, encoding_matches_python_codecs)
{
    if (!textfmt_test::have_tool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // "Zoë 中 😀 €" with a tab and a line end.
    const std::string text = "Zo\xC3\xAB\t\xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x82\xAC\n";
    // The doubled backslashes leave the escapes for Python to resolve, so the command line stays
    // plain ASCII and does not depend on the locale.
    const std::string literal = "'Zo\\u00eb\\t\\u4e2d \\U0001f600 \\u20ac\\n'";
    // The second field is a Python expression over s that gives the expected bytes.
    struct row
    {
        int code;
        const char* python;
    };
    // Python's utf-16-le and utf-16-be codecs write no mark, so the rows for codes 2 and 3 put it
    // in front. With errors='replace', cp1252 writes '?' for the Chinese character and the emoji,
    // so the encoder must do the same.
    for (const row r : {row{2, "b'\\xff\\xfe' + s.encode('utf-16-le')"}, row{3, "b'\\xfe\\xff' + s.encode('utf-16-be')"},
                        row{4, "s.encode('utf-16-le')"}, row{5, "s.encode('utf-16-be')"},
                        row{1, "b'\\xef\\xbb\\xbf' + s.encode('utf-8')"}, row{0, "s.encode('utf-8')"},
                        row{6, "s.encode('cp1252', errors='replace')"}}) {
        bool ok;
        const std::string reference = textfmt_test::run_command(
            "python3 -c \"import sys; s = " + literal + "; print(( " + r.python + ").hex())\"", ok);
        ASSERT_TRUE(ok) << r.python;
        // Python's print ends the hex with a line feed, hence the one added here.
        EXPECT_EQ(hex_of(encode_from_utf8(text, r.code)) + "\n", reference) << "code " << r.code;
    }
}

TEST(text_decoding, decoding_then_encoding_gives_the_bytes_back)
{
    // The literal is split after \xBF because the letters of "caf" are hex digits and would be
    // read into the escape. Explicit lengths keep the zero bytes of the UTF-16 inputs.
    std::vector<std::string> inputs = {
        "plain ASCII text\r\nwith two lines\n",
        "\xEF\xBB\xBF" "caf\xC3\xA9 \xF0\x9F\x98\x80\n",
        "\xEF\xBB\xBF" "\xFF\xFE not UTF-8 after the mark",
        "\xFF\xFE" + std::string("h\0i\0 \0=\xD8=\xDE\n\0", 12),
        "\xFE\xFF" + std::string("\0h\0i\0 \xD8=\xDE=\0\n", 12),
        std::string("N\0a\0m\0e\0;\0C\0i\0t\0y\0\r\0\n\0", 22),
        std::string("\0N\0a\0m\0e\0;\0C\0i\0t\0y\0\r\0\n", 22),
        "Ren\xE9 M\xFCller \x80 100 \x93quoted\x94 \x81\x8D\x8F\x90\x9D\n",
    };
    std::string every_byte;
    for (int b = 0; b < 256; ++b)
        every_byte.push_back(static_cast<char>(b));
    // Appended last, so it pairs with the ninth expected code. Byte 80 follows 7F, which no UTF-8
    // text allows, so the code is 6.
    inputs.push_back(every_byte);
    const std::vector<int> expected_codes = {0, 1, 1, 2, 3, 4, 5, 6, 6};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        int code = -1;
        const std::string text = dlib::decode_text_to_utf8(inputs[i], code);
        EXPECT_EQ(code, expected_codes[i]) << "input " << i;
        EXPECT_EQ(hex_of(encode_from_utf8(text, code)), hex_of(inputs[i])) << "input " << i;
    }

    // Random Windows-1252 texts that are not UTF-8 come back byte for byte.
    std::mt19937 rng(1252);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(1 + rng() % 300, '\0');
        // Values run from 20 to FF, so no zero byte can suggest UTF-16 without a mark.
        for (auto& b : bytes)
            b = static_cast<char>(0x20 + rng() % 0xE0);
        bytes.push_back('\xFF');  // never UTF-8
        int code = -1;
        const std::string text = dlib::decode_text_to_utf8(bytes, code);
        ASSERT_EQ(code, 6);
        ASSERT_EQ(encode_from_utf8(text, code), bytes);
    }
    // Random well-formed texts survive every encoding with a mark.
    const std::uint32_t samples[] = {'a', 'Z', ' ', 0xE9, 0x20AC, 0x4E2D, 0xFFFD, 0x1F600, 0x10FFFF, 0xD7FF, 0xE000};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 40); ++k)
            text += utf8_of(samples[rng() % std::size(samples)]);
        // Without a mark a short text could be read differently: "a" in UTF-16 is two bytes, too
        // few for the guess.
        for (const int code : {1, 2, 3}) {
            const std::string bytes = encode_from_utf8(text, code);
            int got = -1;
            ASSERT_EQ(dlib::decode_text_to_utf8(bytes, got), text);
            ASSERT_EQ(got, code);
        }
    }
}
