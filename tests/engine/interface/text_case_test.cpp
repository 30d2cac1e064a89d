// The case maps and letter classes against their plain range form, over every
// code point: the tables and the ASCII paths must give the same answers.
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

struct range
{
    std::uint32_t first;
    std::uint32_t last;
};

constexpr range even_capital_ranges[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x014A, 0x0177}, {0x0460, 0x0481},
    {0x048A, 0x04BF}, {0x04D0, 0x04FF}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};
constexpr range odd_capital_ranges[] = {{0x0139, 0x0148}, {0x0179, 0x017E}, {0x04C1, 0x04CE}};
constexpr std::uint32_t greek_accented_capitals[] = {0x0386, 0x0388, 0x0389, 0x038A, 0x038C, 0x038E, 0x038F};
constexpr std::uint32_t greek_accented_smalls[] = {0x03AC, 0x03AD, 0x03AE, 0x03AF, 0x03CC, 0x03CD, 0x03CE};
constexpr range letter_ranges[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},
    {0x00C0, 0x024F}, {0x0250, 0x02AF}, {0x0300, 0x036F}, {0x0370, 0x03FF}, {0x0400, 0x052F},
    {0x0531, 0x058F}, {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0671, 0x06D3}, {0x0900, 0x097F},
    {0x0E00, 0x0E7F}, {0x1100, 0x11FF}, {0x1E00, 0x1EFF}, {0x3040, 0x30FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

bool in(const range& r, std::uint32_t c) { return c >= r.first && c <= r.last; }

std::uint32_t reference_lower(std::uint32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if ((c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE) || (c >= 0x0391 && c <= 0x03A1) ||
        (c >= 0x03A3 && c <= 0x03A9) || (c >= 0x0410 && c <= 0x042F))
        return c + 32;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 80;
    for (const range& r : even_capital_ranges)
        if (in(r, c))
            return c % 2 == 0 ? c + 1 : c;
    for (const range& r : odd_capital_ranges)
        if (in(r, c))
            return c % 2 == 1 ? c + 1 : c;
    if (c == 0x0130)
        return 'i';
    if (c == 0x0178)
        return 0x00FF;
    for (std::size_t i = 0; i < std::size(greek_accented_capitals); ++i)
        if (c == greek_accented_capitals[i])
            return greek_accented_smalls[i];
    return c;
}

std::uint32_t reference_upper(std::uint32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) || (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) ||
        (c >= 0x0430 && c <= 0x044F))
        return c - 32;
    if (c >= 0x0450 && c <= 0x045F)
        return c - 80;
    for (const range& r : even_capital_ranges)
        if (in(r, c))
            return c % 2 == 1 ? c - 1 : c;
    for (const range& r : odd_capital_ranges)
        if (in(r, c))
            return c % 2 == 0 ? c - 1 : c;
    if (c == 0x0131)
        return 'I';
    if (c == 0x00FF)
        return 0x0178;
    for (std::size_t i = 0; i < std::size(greek_accented_smalls); ++i)
        if (c == greek_accented_smalls[i])
            return greek_accented_capitals[i];
    return c;
}

bool reference_letter(std::uint32_t c)
{
    if (c == 0x00D7 || c == 0x00F7 || c == 0x037E || c == 0x0387)
        return false;
    for (const range& r : letter_ranges) {
        if (c < r.first)
            return false;
        if (c <= r.last)
            return true;
    }
    return false;
}

TEST(TextCase, MapsAgreeWithRangesOnEveryCodePoint)
{
    int mismatches = 0;
    auto check = [&](std::uint32_t c) {
        const bool same = lower_code_point(c) == reference_lower(c) && upper_code_point(c) == reference_upper(c) &&
                          is_letter(c) == reference_letter(c) &&
                          is_letter_or_digit(c) == ((c >= '0' && c <= '9') || reference_letter(c));
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << "code point " << std::hex << c;
    };
    for (std::uint32_t c = 0; c <= 0x110000; ++c)
        check(c);
    for (const std::uint32_t c : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFF41u, 0xFFFFFFE0u})
        check(c);
    EXPECT_EQ(mismatches, 0);
}

// Blank-free ASCII takes a shortcut in fold_text; a non-ASCII letter added at
// the end sends the same text down the full path, which must agree.
TEST(TextCase, AsciiFoldAgreesWithFullFold)
{
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 12;
        for (std::size_t k = 0; k < length; ++k) {
            char c = static_cast<char>(random() % 0x80);
            if (c == ' ' || (c >= 0x09 && c <= 0x0D))
                c = 'Q';
            text.push_back(c);
        }
        // ASCII without blanks folds byte by byte to small letters, alone
        // and next to a letter that takes the general path.
        std::string expected = text;
        for (char& c : expected)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        EXPECT_EQ(fold_text(text), expected) << text;
        EXPECT_EQ(fold_text(text + "\xC3\x89"), expected + "e") << text;
        EXPECT_EQ(fold_text("\xC3\x89" + text), "e" + expected) << text;
    }
}

}  // namespace

namespace
{

// ASCII texts fold to their small letters with every run of blanks (tab to
// carriage return, space) made one space and the ends trimmed.
std::string ascii_fold_reference(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out.push_back(' ');
        blank = false;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    return out;
}

}  // namespace

// Long ASCII texts are folded eight bytes at a time while no byte needs more
// than lowering: a blank or a byte beyond ASCII at any place of such a word,
// and every ASCII byte value, must give the byte-by-byte result.
TEST(TextCase, WordAtATimeFoldAgreesWithByteFold)
{
    std::mt19937 random(7);
    const std::string specials = " \t\n\r\x0B\x0C";
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 41;
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned pick = random() % 16;
            text.push_back(pick == 0 ? specials[random() % specials.size()] : static_cast<char>(random() % 0x80));
        }
        const std::string expected = ascii_fold_reference(text);
        ASSERT_EQ(fold_text(text), expected) << text;
        // A letter beyond ASCII at a random place takes the general path from there.
        const std::size_t cut = length == 0 ? 0 : random() % length;
        const std::string accented = text.substr(0, cut) + "\xC3\x89" + text.substr(cut);
        ASSERT_EQ(fold_text(accented), ascii_fold_reference(text.substr(0, cut) + "E" + text.substr(cut)))
            << text;
    }
}

namespace
{

std::string utf8_of(const std::vector<std::uint32_t>& code_points)
{
    std::string out;
    for (const std::uint32_t c : code_points)
        append_utf8(out, c);
    return out;
}

}  // namespace

// Folding code points must give what folding their UTF-8 form gives: every
// code point (surrogates and values past U+10FFFF included) alone, between
// letters and next to blanks; and random mixes of blanks, invisible
// characters, ligatures, apostrophes and letters.
TEST(TextCase, CodePointFoldAgreesWithTextFold)
{
    std::string folded;
    for (std::uint32_t c = 0; c <= 0x110001; ++c) {
        for (const std::vector<std::uint32_t>& cps : {std::vector<std::uint32_t>{c},
                                                      std::vector<std::uint32_t>{'A', c, 0xC9},
                                                      std::vector<std::uint32_t>{' ', c, ' ', 'b'}}) {
            fold_code_points_into(cps.data(), cps.size(), folded);
            ASSERT_EQ(folded, fold_text(utf8_of(cps))) << std::hex << c;
        }
    }
    const std::uint32_t pieces[] = {'a', 'Z', '7', ' ', '\t', '\n', '\'', '-', 0xA0, 0xAD, 0xC6, 0xC9,
                                    0xE9, 0x152, 0x17F, 0x2019, 0x200B, 0x2010, 0x202F, 0x3000, 0x391,
                                    0x1E9E, 0xFEFF, 0xFFFD, 0x1F600};
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint32_t> cps(random() % 14);
        for (std::uint32_t& c : cps)
            c = pieces[random() % std::size(pieces)];
        fold_code_points_into(cps.data(), cps.size(), folded);
        ASSERT_EQ(folded, fold_text(utf8_of(cps)));
    }
}
