/*
 * Pins down how content is sorted into three classes, and the two byte measures of printable share
 * and entropy. A table of labelled byte strings goes through classify_content, where the expected
 * 0 stands for readable text, 1 for text carrying encoded data and 2 for binary or undecodable
 * content. The second test calls the measures directly, with lengths chosen so that the limits
 * fall on exact counts.
 */
#include "engine/formats/text/content_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The pointer borrows the string's storage, so the string must outlive the call that reads it.
    const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

    std::string prose()
    {
        return "Dear Mrs Martin,\nthank you for your letter of 12 May. The meeting will take place in Lyon.\n";
    }
}

TEST(content_class, classifies_content)
{
    // The explicit length 4 keeps the leading zero bytes, at which a plain C string would end.
    // "ftyp" therefore starts at offset 4.
    std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypmp42" + std::string(20, '\0');
    struct row
    {
        const char* what;
        std::string bytes;
        int expected;
    };
    // Literals are split, or a letter written as \x65, where the next character is a hex digit and
    // would be absorbed into the escape before it.
    const std::vector<row> rows = {
        {"empty", "", 0},
        {"utf-16 mark alone", "\xFF\xFE", 0},
        {"prose", prose(), 0},
        {"text beginning with BM", "BM is a set of initials\n", 0},
        {"text beginning with MZ", "MZ stands for nothing here\n", 0},
        {"gzip magic", "\x1F\x8B" + prose(), 2},
        {"MPEG frame", "\xFF\xFB" + prose(), 2},
        {"ftyp at offset 4", mp4, 2},
        {"ftyp at offset 0", "ftyp is a box name\n", 0},
        {"PDF", "%PDF-1.4\n" + prose(), 2},
        {"UTF-8 text holding U+FFFD", "caf\xEF\xBF\xBD\n" + prose(), 0},
        {"UTF-8 text holding U+FFFF", "caf\xEF\xBF\xBF\n" + prose(), 2},
        {"UTF-8 text holding U+FFFE", "caf\xEF\xBF\xBE\n" + prose(), 2},
        {"Windows-1252 text holding byte 81", "caf\xE9 \x81\n" + prose(), 2},
        {"Windows-1252 text", "caf\xE9 cr\xE8me br\xFBl\xE9\x65\n" + prose(), 0},
        {"form feed", prose() + "\f" + prose(), 0},
        {"vertical tab", prose() + "\v" + prose(), 2},
        {"escape", prose() + "\x1B[0m", 2},
        {"DEL", prose() + "\x7F", 2},
        {"C1 control in UTF-8", prose() + "\xC2\x85", 2},
        {"C2 in the last position of a decoded text", prose() + "\xC2", 0},
        {"UTF-8 mark and an invalid sequence", "\xEF\xBB\xBF" + prose() + "\xFF", 2},
        {"UTF-8 mark and text", "\xEF\xBB\xBF" + prose(), 0},
        {"UTF-16 text holding a lone surrogate", std::string("\xFF\xFE" "a\0b\0\x00\xDC" "c\0", 10), 2},
        {"text with an encoded part", prose() + "Content-Transfer-Encoding: base64\n", 1},
        {"text with a base64 block", prose() + std::string(1100, 'x') + "ABCDEFGHIJKLMNOPQRSTUVWXYZ012", 1},
        {"random letters and digits", [] {
             // A fixed seed gives the same text on every run. Unsigned arithmetic wraps without
             // undefined behaviour, and the shift drops the low bits, which repeat quickly in such
             // a generator.
             std::string s;
             unsigned x = 7;
             for (int i = 0; i < 5000; ++i) {
                 x = x * 1103515245u + 12345u;
                 s.push_back("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(x >> 16) % 62]);
                 if (i % 76 == 75)
                     s.push_back('\n');
             }
             return s;
         }(), 1},
        {"binary", [] {
             std::string s;
             // 7919 is odd, so 256 steps visit each byte value once. The 4096 steps give every
             // value 16 times.
             for (int i = 0; i < 4096; ++i)
                 s.push_back(static_cast<char>((i * 7919) & 0xFF));
             return s;
         }(), 2},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dlib::classify_content(r.bytes, "file"), r.expected) << r.what;
}

TEST(content_class, text_measures)
{
    // 91% printable, 9% control passes; exactly 90% printable fails.
    std::string passes = std::string(91, 'a') + std::string(9, '\x01');
    std::string fails = std::string(90, 'a') + std::string(10, '\xFF');
    EXPECT_TRUE(dlib::looks_like_text(u(passes), passes.size()));
    EXPECT_FALSE(dlib::looks_like_text(u(fails), fails.size()));
    // Exactly 10% control fails too.
    std::string controls = std::string(90, 'a') + std::string(10, '\x02');
    EXPECT_FALSE(dlib::looks_like_text(u(controls), controls.size()));
    // Length 0 is not text here, although classify_content puts empty input in class 0.
    EXPECT_FALSE(dlib::looks_like_text(u(passes), 0));
    // Bytes 80 to F7 count as printable, F8 to FF and 7F do not.
    std::string high(100, '\xF7');
    EXPECT_TRUE(dlib::looks_like_text(u(high), high.size()));
    high.assign(100, '\xF8');
    EXPECT_FALSE(dlib::looks_like_text(u(high), high.size()));

    // Zero length must give exactly 0.0, not the NaN of a division by zero.
    EXPECT_EQ(dlib::byte_entropy(u(passes), 0), 0.0);
    std::string one(64, 'z');
    EXPECT_EQ(dlib::byte_entropy(u(one), one.size()), 0.0);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // 256 equally frequent values give log2(256) = 8 bits, the maximum for bytes.
    EXPECT_DOUBLE_EQ(dlib::byte_entropy(u(all), all.size()), 8.0);
    std::string two = "abababab";
    EXPECT_DOUBLE_EQ(dlib::byte_entropy(u(two), two.size()), 1.0);
    std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    EXPECT_NEAR(dlib::byte_entropy(u(alphabet), alphabet.size()), std::log2(62.0), 1e-12);

    // The sample is the first 8,192 bytes only.
    EXPECT_TRUE(dlib::looks_like_text_sample(std::string(8192, 'a') + all + all));
    // 32 times 256 bytes fill the 8,192-byte sample exactly, so the long run of letters behind it
    // cannot rescue the result.
    std::string binary_head;
    for (int k = 0; k < 32; ++k)
        binary_head += all;
    EXPECT_FALSE(dlib::looks_like_text_sample(binary_head + std::string(100000, 'a')));
}
