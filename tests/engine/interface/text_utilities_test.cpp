#include "engine/interface/text_utilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
    std::string utf8(std::uint32_t c)
    {
        std::string s;
        append_utf8(s, c);
        return s;
    }

    std::vector<std::uint32_t> strict_decode(std::string_view text)
    {
        std::vector<std::uint32_t> out;
        std::size_t p = 0;
        while (p < text.size())
            out.push_back(next_code_point_strict(text, p));
        return out;
    }

    // Well-formed byte sequences as the Unicode standard tables them (one
    // range of second bytes per lead byte), an independent formulation of
    // the strict rule.
    std::size_t well_formed_length(const unsigned char* s, std::size_t n)
    {
        auto cont = [&](std::size_t i, int lo, int hi) { return i < n && s[i] >= lo && s[i] <= hi; };
        const unsigned char b = s[0];
        if (b <= 0x7F) return 1;
        if (b >= 0xC2 && b <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
        int lo = 0x80, hi = 0xBF;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        if (b >= 0xE0 && b <= 0xEF)
            return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
        if (b >= 0xF0 && b <= 0xF4)
            return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    bool reference_valid(std::string_view text)
    {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = well_formed_length(s + i, text.size() - i);
            if (n == 0) return false;
            i += n;
        }
        return true;
    }
}

TEST(utf8_text, strict_decoding_edge_cases)
{
    const struct
    {
        std::string bytes;
        std::vector<std::uint32_t> code_points;
    } rows[] = {
        {"\xC3\x28", {0xFFFD, '('}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},
        {"\xC0\x80", {0xFFFD, 0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"a\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0x20AC, 0x1F600}},
        {"\xEF\xBF\xBD", {0xFFFD}},
        {std::string("\0x", 2), {0, 'x'}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(strict_decode(row.bytes), row.code_points);
}

TEST(utf8_text, lenient_decoding_edge_cases)
{
    const struct
    {
        std::string bytes;
        std::uint32_t code_point;
        std::size_t position_after;
    } rows[] = {
        {"\xF0\x9F", 0xFFFD, 2},               // cut short: to the end
        {"\xC0\x80", 0, 2},                    // overlong accepted
        {"\xED\xA0\x80", 0xD800, 3},           // surrogate accepted
        {"\xF4\x90\x80\x80", 0x110000, 4},     // above U+10FFFF accepted
        {"\xBF", 0xFFFD, 1},                   // stray continuation
        {"\xE2\x28\xA1", 0xFFFD, 1},           // bad following byte
        {"\xFF\x80\x80\x80", 0x1C0000, 4},     // low three bits of 0xFF
        {"z", 'z', 1},
    };
    for (const auto& row : rows) {
        std::size_t p = 0;
        EXPECT_EQ(next_code_point(row.bytes, p), row.code_point);
        EXPECT_EQ(p, row.position_after);
    }
}

TEST(utf8_text, encoding_of_code_points)
{
    std::string s;
    append_code_point(s, 0x110000);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
    s.clear();
    append_code_point(s, 0xDC00);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
    EXPECT_EQ(utf8(0xD800), "\xED\xA0\x80");
    EXPECT_EQ(utf8(0x7F), "\x7F");
    EXPECT_EQ(utf8(0x80), "\xC2\x80");
    EXPECT_EQ(utf8(0x7FF), "\xDF\xBF");
    EXPECT_EQ(utf8(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(utf8(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(utf8(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(utf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(utf8_text, every_code_point_round_trips)
{
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        const std::string s = utf8(c);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        ASSERT_EQ(is_valid_utf8(s), !surrogate) << std::hex << c;
        std::size_t p = 0;
        ASSERT_EQ(next_code_point_strict(s, p), surrogate ? 0xFFFD : c) << std::hex << c;
        ASSERT_EQ(p, surrogate ? 1u : s.size());
    }
}

TEST(utf8_text, validity_matches_the_table_of_well_formed_sequences)
{
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
    // Every sequence of one or two bytes and every three-byte sequence.
    std::string s(3, '\0');
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            s.assign({static_cast<char>(a), static_cast<char>(b)});
            ASSERT_EQ(is_valid_utf8(s), reference_valid(s)) << a << ' ' << b;
            for (int c = 0; c < 256; c += (a >= 0xE0 && a <= 0xF4) ? 1 : 37) {
                const std::string t{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                ASSERT_EQ(is_valid_utf8(t), reference_valid(t)) << a << ' ' << b << ' ' << c;
                for (int d : {0x00, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0}) {
                    const std::string u = t + static_cast<char>(d);
                    ASSERT_EQ(is_valid_utf8(u), reference_valid(u));
                }
            }
        }
}

TEST(utf8_text, decoded_text_offsets)
{
    const decoded_text normalised("a\xC2\xAD" "b", true);
    EXPECT_EQ(normalised.code_points, (std::vector<std::uint32_t>{'a', 'b'}));
    EXPECT_EQ(normalised.offsets, (std::vector<std::uint64_t>{0, 3, 4}));
    const decoded_text raw("a\xC2\xAD" "b", false);
    EXPECT_EQ(raw.code_points, (std::vector<std::uint32_t>{'a', 0xAD, 'b'}));
    EXPECT_EQ(raw.offsets, (std::vector<std::uint64_t>{0, 1, 3, 4}));

    // Blanks and dashes normalised; tabs, line ends and separators kept.
    const decoded_text mixed("\xC2\xA0\xE2\x80\x83\xE3\x80\x80\xE2\x80\x91\xE2\x80\x93\t\n"
                             "\xE2\x80\xA8\xEF\xBB\xBF\xE2\x81\xA0x\xFF",
                             true);
    EXPECT_EQ(mixed.code_points, (std::vector<std::uint32_t>{' ', ' ', ' ', '-', 0x2013, '\t',
                                                              '\n', 0x2028, 'x', 0xFFFD}));
    EXPECT_EQ(mixed.offsets.back(), 27u);
    EXPECT_EQ(decoded_text("", true).offsets, (std::vector<std::uint64_t>{0}));
}

// ASCII is decoded and validated eight bytes at a time: texts of ASCII runs
// of every length between multibyte, dropped, normalised and malformed
// sequences must give what the one-code-point reader gives.
TEST(utf8_text, ascii_runs_agree_with_the_code_point_reader)
{
    const std::vector<std::string> pieces = {
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xAD", "\xEF\xBB\xBF", "\xC2\xA0",
        "\xE2\x80\x91", "\xFF", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF",
    };
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int parts = static_cast<int>(random() % 6);
        for (int p = 0; p < parts; ++p) {
            const std::size_t run = random() % 20;
            for (std::size_t k = 0; k < run; ++k)
                text.push_back(static_cast<char>(random() % 0x80));
            if (random() % 4 != 0)
                text += pieces[random() % pieces.size()];
        }
        for (const bool normalise : {false, true}) {
            std::vector<std::uint32_t> code_points;
            std::vector<std::uint64_t> offsets;
            for (std::size_t p = 0; p < text.size();) {
                const std::size_t start = p;
                std::uint32_t c = next_code_point_strict(text, p);
                if (normalise) {
                    if (c == 0xAD || c == 0xFEFF)
                        continue;
                    if (c == 0xA0)
                        c = ' ';
                    if (c == 0x2011)
                        c = '-';
                }
                code_points.push_back(c);
                offsets.push_back(start);
            }
            offsets.push_back(text.size());
            const decoded_text decoded(text, normalise);
            ASSERT_EQ(decoded.code_points, code_points) << text;
            ASSERT_EQ(decoded.offsets, offsets) << text;
        }
        ASSERT_EQ(is_valid_utf8(text), reference_valid(text)) << text;
    }
}

// The validation skips ASCII sixteen and eight bytes at a time and passes
// two-byte sequences by themselves: each sequence, well formed or not, at
// every place of ASCII texts long enough for whole steps before and after it
// must be judged as the table of well-formed sequences judges it.
TEST(utf8_text, validity_at_every_place_of_long_ascii_runs)
{
    const std::vector<std::string> pieces = {
        "\xC3\xA9", "\xDF\xBF", "\xC2\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD",
        "\xC3\xA9\xC3\xA8", "\xFF", "\x80", "\xC3", "\xC3\x28", "\xC1\xBF", "\xE2\x82", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xC3\xC3\xA9", "\xE0\x80\xAF",
    };
    for (const std::string& piece : pieces)
        for (std::size_t before = 0; before <= 40; ++before)
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                                            std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{33}}) {
                const std::string text = std::string(before, 'a') + piece + std::string(after, 'z');
                ASSERT_EQ(is_valid_utf8(text), reference_valid(text)) << before << ' ' << after;
                const std::string twice = text + piece + std::string(before % 19, ' ');
                ASSERT_EQ(is_valid_utf8(twice), reference_valid(twice)) << before << ' ' << after;
            }
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int parts = static_cast<int>(random() % 5);
        for (int p = 0; p < parts; ++p) {
            text.append(random() % 50, static_cast<char>('!' + random() % 90));
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(is_valid_utf8(text), reference_valid(text)) << text;
    }
}

// The validation passes at once a block of 32 or 16 bytes that holds only
// ASCII and whole two-byte sequences: texts of ASCII and two-byte
// sequences in every mix and alignment, whole and with each byte in turn
// changed into one that breaks or extends a sequence (a stray continuation,
// a lead without one, the overlong leads, leads of longer sequences, bytes
// no sequence holds), must be judged as the table of well-formed sequences
// judges them.
TEST(utf8_text, validity_of_blocks_of_two_byte_sequences_at_every_place)
{
    const std::vector<std::string> units = {"\xC3\xA9", "\xC2\x80", "\xDF\xBF", "\xC3\xA0", "a", " ", "."};
    const unsigned char changes[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2,
                                     0xDF, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(31);
    for (int round = 0; round < 300; ++round) {
        // Two-byte sequences only, or mixed with ASCII more or less often.
        const std::size_t kinds = round % 3 == 0 ? 4 : round % 3 == 1 ? 5 : units.size();
        std::string text(random() % 16, 'x');
        const std::size_t length = text.size() + 16 + random() % 56;
        while (text.size() < length)
            text += units[random() % kinds];
        ASSERT_TRUE(is_valid_utf8(text)) << text;
        for (std::size_t at = 0; at < text.size(); ++at)
            for (const unsigned char c : changes) {
                std::string changed = text;
                changed[at] = static_cast<char>(c);
                ASSERT_EQ(is_valid_utf8(changed), reference_valid(changed)) << round << ' ' << at << ' ' << int{c};
            }
    }
}

namespace
{
// The decoding by the one-code-point reader, code point after code point.
decoded_text decoded_one_by_one(std::string_view text, bool normalise)
{
    decoded_text d;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t start = p;
        std::uint32_t c = next_code_point_strict(text, p);
        if (normalise) {
            if (c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF)
                continue;
            if (c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
                c = ' ';
            else if (c >= 0x2010 && c <= 0x2012)
                c = '-';
        }
        d.code_points.push_back(c);
        d.offsets.push_back(start);
    }
    d.offsets.push_back(text.size());
    return d;
}
}

// The decoder reads sixteen ASCII bytes a step, and the two-byte form
// after them in the step or on its own: every sequence (valid, dropped,
// normalised, cut or malformed) after ASCII runs of every length up to five
// steps, and before ASCII that a malformed sequence must not swallow, gives
// what the one-code-point reader gives. One decoding kept from text to
// text, through longer and shorter texts and the empty one, holds each time
// the last text alone.
TEST(utf8_text, decoding_agrees_with_the_reader_at_every_block_place)
{
    decoded_text kept;
    const std::vector<std::string> pieces = {
        "",           "\xC3\xA9",     "\xC2\x80",     "\xDF\xBF",     "\xC2\xA0",     "\xC2\xAD",
        "\xC1\xBF",   "\xC2",         "\xC2\x41",     "\xC2\xC3\xA9", "\xE2\x80\x91", "\xE2\x80\x83",
        "\xE2\x82",   "\xEF\xBB\xBF", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xFF",
        "\x80",       "\xBF\xBF",     "\xC3\xA9\xC3\xA9"};
    for (const std::string& piece : pieces) {
        for (std::size_t before = 0; before <= 81; ++before) {
            for (const std::size_t after : {0, 1, 15, 16, 17}) {
                std::string text;
                for (std::size_t k = 0; k < before; ++k)
                    text.push_back(static_cast<char>(0x20 + (k * 7) % 0x60));
                text += piece;
                text.append(after, 'x');
                text += piece;
                for (const bool normalise : {false, true}) {
                    const decoded_text expected = decoded_one_by_one(text, normalise);
                    const decoded_text decoded(text, normalise);
                    ASSERT_EQ(decoded.code_points, expected.code_points) << before << " " << after << " " << text;
                    ASSERT_EQ(decoded.offsets, expected.offsets) << before << " " << after << " " << text;
                    kept.assign(text, normalise);
                    ASSERT_EQ(kept.code_points, expected.code_points) << before << " " << after << " " << text;
                    ASSERT_EQ(kept.offsets, expected.offsets) << before << " " << after << " " << text;
                }
            }
        }
    }
}

// The decoder writes its output in the elements its arrays hold, then
// gathers the rest in a block of a few hundred code points that it appends
// when full: long texts, with ASCII runs of every length around multiples
// of sixteen, every UTF-8 length, malformed, overlong and cut sequences,
// surrogates, invisible characters and tags, give what the reader gives,
// into a new decoding and into one kept from text to text, whose elements
// end at every place of a step and of a sequence.
TEST(utf8_text, long_decodings_agree_with_the_reader_across_blocks)
{
    const std::vector<std::string> pieces = {
        "\xC3\xA9",     "\xC2\x80",     "\xDF\xBF",         "\xC2\xA0",         "\xC2\xAD", "\xE2\x80\x8B",
        "\xE2\x81\xA0", "\xEF\xBB\xBF", "\xE2\x80\x83",     "\xE2\x80\x91",     "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xED\xA0\x80", "\xED\xBF\xBF",
        "\xC0\xAF",     "\xC1\xBF",     "\xE0\x80\xAF",     "\xF0\x80\x80\xAF", "\xC2", "\xE2\x82",
        "\xF0\x9F\x98", "\x80",         "\xBF\xBF",         "\xFE",             "\xFF", "<b>", "</tag>",
        "\xF3\xA0\x80\x81"};
    std::mt19937 random(29);
    // One decoding kept from text to text, as the learning pass keeps it,
    // holds each time the last text alone.
    decoded_text kept;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t size = 600 + random() % 2400;
        while (text.size() < size) {
            const std::size_t run = 16 * (random() % 4) + random() % 3 + (random() % 2 == 0 ? 15 : 0);
            for (std::size_t k = 0; k < run; ++k)
                text.push_back(static_cast<char>(0x20 + random() % 0x5F));
            const std::size_t count = 1 + random() % 3;
            for (std::size_t k = 0; k < count; ++k)
                text += pieces[random() % pieces.size()];
        }
        for (const bool normalise : {false, true}) {
            const decoded_text expected = decoded_one_by_one(text, normalise);
            const decoded_text decoded(text, normalise);
            ASSERT_EQ(decoded.code_points, expected.code_points) << round;
            ASSERT_EQ(decoded.offsets, expected.offsets) << round;
            kept.assign(text, normalise);
            ASSERT_EQ(kept.code_points, expected.code_points) << round;
            ASSERT_EQ(kept.offsets, expected.offsets) << round;
        }
    }
}

// The steps read a two-byte form after their ASCII bytes, or at their
// start, and test only U+00A0 and U+00AD against the normalisation: every
// two-byte value at every place of a step, alone, twice in a row and before
// a step's worth of ASCII, gives what the one-code-point reader gives.
TEST(utf8_text, every_two_byte_value_at_every_step_place_agrees_with_the_reader)
{
    for (std::uint32_t value = 0x80; value < 0x800; ++value) {
        std::string form;
        append_utf8(form, value);
        for (std::size_t before = 0; before <= 17; ++before) {
            std::string text(before, 'a');
            text += form;
            text += "b";
            text += form;
            text += form;
            text.append(16, 'c');
            text += form;
            for (const bool normalise : {false, true}) {
                const decoded_text expected = decoded_one_by_one(text, normalise);
                const decoded_text decoded(text, normalise);
                ASSERT_TRUE(decoded.code_points == expected.code_points && decoded.offsets == expected.offsets)
                    << value << " " << before << " " << normalise;
            }
        }
    }
}

TEST(utf8_text, utf16be)
{
    EXPECT_EQ(utf16be_to_utf8(std::string("\xD8\x3D\xDE\x00", 4)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16be_to_utf8(std::string("\xD8\x3D\x00\x41", 4)), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(utf16be_to_utf8(std::string("\x00\x41\x00", 3)), "A");
    EXPECT_EQ(utf16be_to_utf8(std::string("\xDE\x00", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_to_utf8(std::string("\xD8\x3D", 2)), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16be_to_utf8("A"), "");
    EXPECT_EQ(utf16be_to_utf8(std::string("\x00\xE9\x20\xAC", 4)), "\xC3\xA9\xE2\x82\xAC");
}

TEST(text_case, case_map_table)
{
    const struct
    {
        std::uint32_t capital;
        std::uint32_t small;
    } pairs[] = {
        {'A', 'a'},       {'Z', 'z'},       {0xC0, 0xE0},     {0xD6, 0xF6},     {0xD8, 0xF8},
        {0xDE, 0xFE},     {0x0391, 0x03B1}, {0x03A1, 0x03C1}, {0x03A3, 0x03C3}, {0x03A9, 0x03C9},
        {0x0410, 0x0430}, {0x042F, 0x044F}, {0x0400, 0x0450}, {0x040F, 0x045F}, {0x0100, 0x0101},
        {0x012E, 0x012F}, {0x0132, 0x0133}, {0x0136, 0x0137}, {0x014A, 0x014B}, {0x0176, 0x0177},
        {0x0460, 0x0461}, {0x0480, 0x0481}, {0x048A, 0x048B}, {0x04BE, 0x04BF}, {0x04D0, 0x04D1},
        {0x04FE, 0x04FF}, {0x1E00, 0x1E01}, {0x1E94, 0x1E95}, {0x1EA0, 0x1EA1}, {0x1EFE, 0x1EFF},
        {0x0139, 0x013A}, {0x0147, 0x0148}, {0x0179, 0x017A}, {0x017D, 0x017E}, {0x04C1, 0x04C2},
        {0x04CD, 0x04CE}, {0x0178, 0x00FF}, {0x0386, 0x03AC}, {0x0388, 0x03AD}, {0x0389, 0x03AE},
        {0x038A, 0x03AF}, {0x038C, 0x03CC}, {0x038E, 0x03CD}, {0x038F, 0x03CE},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(lower_code_point(p.capital), p.small) << std::hex << p.capital;
        EXPECT_EQ(upper_code_point(p.small), p.capital) << std::hex << p.small;
        EXPECT_EQ(lower_code_point(p.small), p.small) << std::hex << p.small;
        EXPECT_EQ(upper_code_point(p.capital), p.capital) << std::hex << p.capital;
    }
    // Special and unchanged code points.
    EXPECT_EQ(lower_code_point(0x0130), 'i');
    EXPECT_EQ(upper_code_point(0x0130), 0x0130u);
    EXPECT_EQ(upper_code_point(0x0131), 'I');
    EXPECT_EQ(lower_code_point(0x0131), 0x0131u);
    for (std::uint32_t c : {0xD7u, 0xF7u, 0xDFu, 0x03C2u, 0x0138u, 0x0149u, 0x017Fu,
                            0x1E96u, 0x1E9Fu, 0x0482u, 0x03A2u, 0x0387u, 0x0500u,
                            0xFF21u, 0x1F600u, 0xFFFDu, 0x30u, 0x40u, 0x5Bu})
        EXPECT_TRUE(lower_code_point(c) == c && upper_code_point(c) == c) << std::hex << c;
}

TEST(text_case, letters)
{
    const std::uint32_t letters[] = {'A', 'z', 0xAA, 0xB5, 0xBA, 0xC0, 0xD6, 0xD8, 0xF6, 0xF8,
                                     0x024F, 0x0250, 0x02AF, 0x0300, 0x036F, 0x0370, 0x037D,
                                     0x037F, 0x0386, 0x0388, 0x03FF, 0x0400, 0x052F, 0x0531,
                                     0x058F, 0x05D0, 0x05EA, 0x0620, 0x064A, 0x0671, 0x06D3,
                                     0x0900, 0x097F, 0x0E00, 0x0E7F, 0x1100, 0x11FF, 0x1E00,
                                     0x1EFF, 0x3040, 0x30FF, 0x3400, 0x4DBF, 0x4E00, 0x9FFF,
                                     0xAC00, 0xD7AF, 0xF900, 0xFAFF, 0xFF21, 0xFF3A, 0xFF41,
                                     0xFF5A};
    for (std::uint32_t c : letters)
        EXPECT_TRUE(is_letter(c) && is_letter_or_digit(c)) << std::hex << c;
    const std::uint32_t others[] = {0, '0', '9', '@', '[', '`', '{', 0xA9, 0xAB, 0xB4, 0xB6,
                                    0xBB, 0xBF, 0xD7, 0xF7, 0x037E, 0x0387, 0x0530, 0x0590,
                                    0x05CF, 0x05EB, 0x061F, 0x064B, 0x0660, 0x0670, 0x06D4,
                                    0x06F0, 0x08FF, 0x0980, 0x0DFF, 0x0E80, 0x10FF, 0x1200,
                                    0x1DFF, 0x1F00, 0x303F, 0x3100, 0x33FF, 0x4DC0, 0xA000,
                                    0xABFF, 0xD7B0, 0xF8FF, 0xFB00, 0xFF20, 0xFF3B, 0xFF40,
                                    0xFF5B, 0xFFFD, 0x20000};
    for (std::uint32_t c : others)
        EXPECT_FALSE(is_letter(c)) << std::hex << c;
    for (std::uint32_t c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(is_letter_or_digit(c));
    EXPECT_FALSE(is_letter_or_digit(0x0660));  // Arabic-Indic zero
    EXPECT_FALSE(is_letter_or_digit(0xFF10));  // full-width zero
}

TEST(text_case, fold_examples)
{
    const struct
    {
        std::string text;
        std::string folded;
    } rows[] = {
        {"\xC2\xA0 Rue \t de L'H\xC3\xB4pital \xE2\x80\x83", "rue de l'hopital"},
        {"\xC5\x92uvre", "oeuvre"},
        {"Stra\xC3\x9F" "e", "strase"},
        {"\xC4\xB0zmir", "izmir"},
        {" \t\n\r\x0B\x0C", ""},
        {"A\xE2\x80\x8B" "B", "ab"},
        {"l\xE2\x80\x99\xC3\xA9t\xC3\xA9", "l'ete"},
        {"a\xCA\xBC" "b", "a'b"},
        {"a\xE2\x80\x93" "b", "a\xE2\x80\x93" "b"},
        {"a\xE2\x80\x90" "b\xE2\x80\x91" "c", "a-b-c"},
        {"\xC3\x86ON \xC3\xA6on \xC5\x93", "aeon aeon oe"},
        {"\xC3\x97 \xC3\xB7", "\xC3\x97 \xC3\xB7"},
        {"\xC3\x85NGSTR\xC3\x96M \xC3\x90\xC3\x9E\xC3\xBF", "angstrom dty"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\x8C" "e\xC5\xA1ka \xC5\xBF", "lodz ceska s"},
        {"a \xC2\xAD b", "a b"},          // a dropped soft hyphen keeps the blank run
        {"a\xE1\x9A\x80\xE2\x80\xA8" "b", "a b"},
        {"\xCE\x86\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xAC\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},
        {"x\xFF" "y", "x\xEF\xBF\xBDy"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fold_text(row.text), row.folded) << row.text;
}

TEST(text_case, fold_tables_give_ascii_bases_for_every_latin_letter)
{
    // Every code point of U+00C0 to U+017F except the two signs folds to a
    // small ASCII letter or a ligature; folding is idempotent there.
    for (std::uint32_t c = 0xC0; c <= 0x17F; ++c) {
        const std::string folded = fold_text(utf8(c));
        if (c == 0xD7 || c == 0xF7) {
            EXPECT_EQ(folded, utf8(c));
            continue;
        }
        ASSERT_FALSE(folded.empty());
        for (char ch : folded)
            EXPECT_TRUE(ch >= 'a' && ch <= 'z') << std::hex << c << " -> " << folded;
        EXPECT_EQ(fold_text(folded), folded);
    }
    EXPECT_EQ(fold_text(utf8(0x0138)), "k");
    EXPECT_EQ(fold_text(utf8(0x0149)), "n");
    EXPECT_EQ(fold_text(utf8(0x0110)), "d");
    EXPECT_EQ(fold_text(utf8(0x0131)), "i");
}

TEST(text_case, conversions_of_whole_texts)
{
    EXPECT_EQ(to_upper_utf8("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");
    EXPECT_EQ(to_lower_utf8("\xC3\x89T\xC3\x89 \xD0\x9C\xCE\xA3"), "\xC3\xA9t\xC3\xA9 \xD0\xBC\xCF\x83");
    EXPECT_EQ(to_lower_utf8("A\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(capitalize_utf8("123 abc"), "123 Abc");
    EXPECT_EQ(capitalize_utf8("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(capitalize_utf8("saint-\xC3\xA9tienne NORD"), "Saint-\xC3\xA9tienne nord");
    EXPECT_EQ(capitalize_utf8("  \xC3\xA9" "cole"), "  \xC3\x89" "cole");
    EXPECT_EQ(capitalize_utf8(""), "");
}

TEST(text_case, word_shapes)
{
    const struct
    {
        std::string word;
        std::string collapsed;
        std::string plain;
    } rows[] = {
        {"ABcd's", "Xx'x", "XXxx'x"},
        {"2024-05", "d-d", "dd-dd"},
        {"AAAA", "X", "XX"},
        {"\xC3\x9F\xC3\x9F\xC3\x9F", "x", "xx"},
        {"\xCF\x82" "A", "xX", "xX"},
        {"\xD7\x90\xD7\x91", "?", "??"},
        {"A\xC2\xAD" "A\xE2\x80\x8B" "A", "X", "XX"},
        {"\xC4\xB0i", "Xx", "Xx"},
        {"a\xFF", "x?", "x?"},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(word_shape(row.word, true), row.collapsed) << row.word;
        EXPECT_EQ(word_shape(row.word, false), row.plain) << row.word;
    }
}

TEST(text_checks, small_tests)
{
    EXPECT_EQ(to_hex(std::string("\x00\x0F\xA5\xFF", 4)), "000fa5ff");
    EXPECT_EQ(to_hex(""), "");
    EXPECT_TRUE(is_ascii(""));
    EXPECT_TRUE(is_ascii(std::string("a\0\x7F", 3)));
    EXPECT_FALSE(is_ascii("\xC3\xA9"));
    EXPECT_TRUE(is_all_digits("0123456789"));
    EXPECT_FALSE(is_all_digits(""));
    EXPECT_FALSE(is_all_digits("12a"));
    EXPECT_FALSE(is_all_digits("\xD9\xA0"));

    EXPECT_TRUE(is_uuid_shape("123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_TRUE(is_uuid_shape("123E4567-E89B-12D3-A456-426614174000"));
    EXPECT_TRUE(is_uuid_shape("12345678-1234-1234-1234-123456789012"));
    EXPECT_FALSE(is_uuid_shape("123e4567-E89B-12d3-a456-426614174000"));
    EXPECT_FALSE(is_uuid_shape("123e4567-e89b-12d3-a456-42661417400"));
    EXPECT_FALSE(is_uuid_shape("123e4567e-89b-12d3-a456-426614174000"));
    EXPECT_FALSE(is_uuid_shape("123e4567-e89b-12d3-a456-42661417400g"));

    const struct
    {
        int y, m, d;
        bool valid;
    } dates[] = {{1900, 2, 29, false}, {2000, 2, 29, true}, {2024, 2, 29, true},
                 {2023, 2, 29, false}, {2024, 4, 31, false}, {2024, 4, 30, true},
                 {2024, 13, 1, false}, {2024, 1, 0, false}, {2024, 0, 1, false},
                 {2024, 12, 31, true}, {-4, 2, 29, true},   {2024, -1, 1, false}};
    for (const auto& d : dates)
        EXPECT_EQ(is_valid_calendar_date(d.y, d.m, d.d), d.valid) << d.y << '-' << d.m << '-' << d.d;

    EXPECT_EQ(numerals_to_alphabet_text({0, 25, 2}, "abcdefghijklmnopqrstuvwxyz"), "azc");
}

TEST(text_checks, delimited_lines)
{
    using fields = std::vector<std::string>;
    EXPECT_EQ(split_delimited_line("no delimiter here", ';'), fields{"no delimiter here"});
    EXPECT_EQ(split_delimited_line("", ';'), fields{""});
    EXPECT_EQ(split_delimited_line("a;", ';'), (fields{"a", ""}));
    EXPECT_EQ(split_delimited_line(";", ';'), (fields{"", ""}));
    EXPECT_EQ(split_delimited_line("a;\"b;c\"\"d\";e", ';'), (fields{"a", "b;c\"d", "e"}));
    EXPECT_EQ(split_delimited_line("\"ab\"cd,e", ','), (fields{"abcd", "e"}));
    EXPECT_EQ(split_delimited_line("x,\"open, to the end", ','), (fields{"x", "open, to the end"}));
    EXPECT_EQ(split_delimited_line("a\"b\",c", ','), (fields{"a\"b\"", "c"}));
    EXPECT_EQ(split_delimited_line("\"\"", ','), (fields{""}));
}

TEST(text_encoding, encodings_of_a_text)
{
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A é € 😀
    EXPECT_EQ(encode_from_utf8(text, 0), text);
    EXPECT_EQ(encode_from_utf8(text, 1), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(encode_from_utf8(text, 2),
              std::string("\xFF\xFE" "A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 12));
    EXPECT_EQ(encode_from_utf8(text, 3),
              std::string("\xFE\xFF\0A\0\xE9\x20\xAC\xD8\x3D\xDE\x00", 12));
    EXPECT_EQ(encode_from_utf8(text, 4), encode_from_utf8(text, 2).substr(2));
    EXPECT_EQ(encode_from_utf8(text, 5), encode_from_utf8(text, 3).substr(2));
    EXPECT_EQ(encode_from_utf8(text, 6), "A\xE9\x80?");
    EXPECT_EQ(utf16be_to_utf8(encode_from_utf8(text, 5)), text);
    // Malformed input reads as U+FFFD before encoding, kept as is for 0 and 1.
    EXPECT_EQ(encode_from_utf8("\xC3", 0), "\xC3");
    EXPECT_EQ(encode_from_utf8("\xC3", 5), "\xFF\xFD");
    EXPECT_EQ(encode_from_utf8("\xC3", 6), "?");
    EXPECT_EQ(encode_from_utf8("\xC2\x81\xC2\x9D\xC5\xB8\xC2\x80", 6), "\x81\x9D\x9F?");
    EXPECT_EQ(text_encoding_name(0), std::string("utf-8"));
    EXPECT_EQ(text_encoding_name(4), std::string("utf-16le-nobom"));
    EXPECT_EQ(text_encoding_name(6), std::string("windows-1252"));
    EXPECT_TRUE(fits_windows_1252("A\xC3\xA9\xE2\x82\xAC\xC2\x81"));
    EXPECT_FALSE(fits_windows_1252("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(fits_windows_1252("\xC3"));
}

TEST(text_encoding, windows_1252_matches_iconv_for_every_assigned_byte)
{
    // Cross-check against glibc's converter: each byte the code page assigns
    // is written back from its UTF-8 form.
    FILE* pipe = popen("printf '\\200\\202\\203\\204\\205\\206\\207\\210\\211\\212\\213\\214"
                       "\\216\\221\\222\\223\\224\\225\\226\\227\\230\\231\\232\\233\\234"
                       "\\236\\237' | iconv -f WINDOWS-1252 -t UTF-8 2>/dev/null",
                       "r");
    if (!pipe)
        GTEST_SKIP() << "iconv is not available";
    std::string utf8_text;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        utf8_text.append(buffer, n);
    if (pclose(pipe) != 0 || utf8_text.empty())
        GTEST_SKIP() << "iconv is not available";
    EXPECT_EQ(encode_from_utf8(utf8_text, 6),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96"
              "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
}
