#include "engine/detect/frame/code_point_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
    namespace search = dlib::code_point_search;

    using finder = std::size_t (*)(const std::uint32_t*, std::size_t, std::size_t) noexcept;
    using test = bool (*)(std::uint32_t) noexcept;

    // The plain walk that the searches must agree with.
    std::size_t walk(const std::vector<std::uint32_t>& cps, std::size_t from, std::size_t limit, test t)
    {
        while (from < limit && !t(cps[from]))
            ++from;
        return from;
    }

    struct search_case
    {
        const char* name;
        finder find;
        test one;
        std::vector<std::uint32_t> hits;
        std::vector<std::uint32_t> misses;
    };

    TEST(code_point_search, each_search_finds_what_the_plain_walk_finds)
    {
        // Misses just beside each class; values above 0xFFFF whose low half
        // is a hit (a search that packed code points into 16 bits would take them); large
        // values whose top bit is set.
        const std::vector<std::uint32_t> common_misses = {'a',     ' ',     0xE9,    0x2012,     0x2014,
                                                          0x2027,  0x202A,  0x7FFF,  0x8000,     0xFFFF,
                                                          0x10030, 0x1000A, 0x1007C, 0x12029,    0x7FFFFFFF,
                                                          0x80000000, 0x80000030, 0xFFFFFFFF};
        const search_case cases[] = {
            {"digits", search::next_digit, search::is_ascii_digit, {'0', '5', '9'}, {'/', ':', 'A', 0xFF10}},
            {"digits or capitals",
             search::next_digit_or_capital,
             search::is_ascii_digit_or_capital,
             {'0', '9', 'A', 'Q', 'Z'},
             {'/', ':', '@', '[', 'z', 0xC9}},
            {"line ends",
             search::next_line_end,
             search::is_line_end,
             {0x0A, 0x0B, 0x0C, 0x0D, 0x2028, 0x2029},
             {0x09, 0x0E, '|', 0x85}},
            {"line ends or separators",
             search::next_line_end_or_separator,
             search::is_line_end_or_separator,
             {0x09, 0x0A, 0x0D, 0x2028, 0x2029, '|', ';', ',', 0x2013},
             {0x08, 0x0E, '{', '}', ':', '.', 0x2012}},
        };
        for (const search_case& c : cases) {
            std::vector<std::uint32_t> misses = c.misses;
            misses.insert(misses.end(), common_misses.begin(), common_misses.end());
            for (const std::uint32_t hit : c.hits)
                EXPECT_TRUE(c.one(hit)) << c.name << " " << hit;
            for (const std::uint32_t miss : misses)
                EXPECT_FALSE(c.one(miss)) << c.name << " " << miss;
            // Every length up to a few vector steps, the hit at every place
            // (or none), every start and every limit.
            for (std::size_t size = 0; size <= 21; ++size) {
                for (std::size_t at = 0; at <= size; ++at) {
                    std::vector<std::uint32_t> cps(size);
                    for (std::size_t k = 0; k < size; ++k)
                        cps[k] = misses[(k * 7 + at) % misses.size()];
                    if (at < size)
                        cps[at] = c.hits[(at + size) % c.hits.size()];
                    for (std::size_t from = 0; from <= size; ++from)
                        for (std::size_t limit = from; limit <= size; ++limit)
                            ASSERT_EQ(c.find(cps.data(), from, limit), walk(cps, from, limit, c.one))
                                << c.name << " size " << size << " hit " << at << " from " << from << " limit "
                                << limit;
                }
            }
        }
    }
}

namespace
{
    // The backward search against the plain backward walk: texts of up to a
    // few vector steps with no line end, one or two at every pair of places,
    // beside code points whose packed or low bits look like one; every start
    // and end of the searched range.
    TEST(code_point_search, previous_line_end_finds_what_the_backward_walk_finds)
    {
        const std::uint32_t misses[] = {'a',    0x09,   0x0E,    0x85,    0x2027,     0x202A,    0x7FFF, 0x8000,
                                        0x1000A, 0x12028, 0x12029, 0x7FFFFFFF, 0x80000000u, 0x8000000Au, 0xFFFFFFFFu};
        const std::uint32_t hits[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x2028, 0x2029};
        const auto backward = [](const std::vector<std::uint32_t>& cps, std::size_t from, std::size_t to) {
            for (std::size_t i = to; i > from; --i)
                if (search::is_line_end(cps[i - 1]))
                    return i - 1;
            return to;
        };
        for (std::size_t size = 0; size <= 19; ++size)
            for (std::size_t first = 0; first <= size; ++first)
                for (std::size_t second = first; second <= size; ++second) {
                    std::vector<std::uint32_t> cps(size);
                    for (std::size_t k = 0; k < size; ++k)
                        cps[k] = misses[(k * 5 + first + second) % std::size(misses)];
                    if (first < size)
                        cps[first] = hits[(first + size) % std::size(hits)];
                    if (second < size)
                        cps[second] = hits[(second * 3 + size) % std::size(hits)];
                    for (std::size_t from = 0; from <= size; ++from)
                        for (std::size_t to = from; to <= size; ++to)
                            ASSERT_EQ(search::previous_line_end(cps.data(), from, to), backward(cps, from, to))
                                << "size " << size << " hits " << first << " " << second << " from " << from
                                << " to " << to;
                }
    }
}

namespace
{

using dlib::code_point_search::next_digit;
using dlib::code_point_search::next_digit_or;
using dlib::code_point_search::next_of;

std::size_t plain_next(const std::vector<std::uint32_t>& cp, std::size_t from, bool (*test)(std::uint32_t))
{
    for (std::size_t i = from; i < cp.size(); ++i)
        if (test(cp[i]))
            return i;
    return cp.size();
}

bool dot_or_colon(std::uint32_t c) { return c == '.' || c == ':'; }
bool digit(std::uint32_t c) { return c >= '0' && c <= '9'; }
bool digit_or_plus(std::uint32_t c) { return digit(c) || c == '+'; }

// The searches read sixteen code points at a time: a mark on either side of
// each block edge, code points that share the low bytes of a mark, and
// values that wrap around when '0' is taken from them.
TEST(code_point_search, finds_the_first_mark_at_every_place)
{
    const std::uint32_t lookalikes[] = {0x12E, 0x13A, 0x1002E, 0x80000030u, 0x8000002Fu, 0x2F, 0x3A00, 0xFFFFFFFFu,
                                        0x7FFFFFFFu, 0x130, 0x139};
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 64}) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::vector<std::uint32_t> cp(length, 'a');
            for (std::size_t k = 0; k < length; ++k)
                cp[k] = lookalikes[k % std::size(lookalikes)];
            for (std::uint32_t mark : {'.', ':', '5', '+'}) {
                if (at < length)
                    cp[at] = mark;
                for (std::size_t from : {std::size_t{0}, at, at + 1, length + 3}) {
                    EXPECT_EQ((next_of<'.', ':'>(cp.data(), from, length)), plain_next(cp, from, dot_or_colon))
                        << length << " " << at << " " << from;
                    EXPECT_EQ(next_digit(cp.data(), from, length), plain_next(cp, from, digit))
                        << length << " " << at << " " << from;
                    EXPECT_EQ(next_digit_or<'+'>(cp.data(), from, length), plain_next(cp, from, digit_or_plus))
                        << length << " " << at << " " << from;
                }
            }
        }
    }
}

TEST(code_point_search, agrees_with_a_plain_search_on_mixed_text)
{
    std::mt19937 random(7);
    const std::uint32_t alphabet[] = {'a', 'Z', ' ', '.', ':', '0', '9', '/', '@', 0xE9, 0x2E2E, 0x3039, 0x10030};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint32_t> cp(random() % 80);
        for (std::uint32_t& c : cp)
            c = random() % 8 == 0 ? alphabet[random() % std::size(alphabet)] : 'a' + random() % 26;
        for (std::size_t from = 0; from <= cp.size(); ++from) {
            ASSERT_EQ((next_of<'.', ':'>(cp.data(), from, cp.size())), plain_next(cp, from, dot_or_colon));
            ASSERT_EQ(next_digit(cp.data(), from, cp.size()), plain_next(cp, from, digit));
            ASSERT_EQ(next_digit_or<'+'>(cp.data(), from, cp.size()), plain_next(cp, from, digit_or_plus));
        }
    }
}

}  // namespace

namespace
{

// The searches narrow code points into bytes, where 1 to 0xFE keep their
// value and every other code point becomes 0 or 0xFF: each search must
// still agree with a plain walk next to those edges, at every start and
// limit, across the thirty-two and sixteen code point steps.
template <std::size_t (*find)(const std::uint32_t*, std::size_t, std::size_t) noexcept>
void agrees_near_the_byte_edges(const char* name, bool (*one)(std::uint32_t))
{
    const std::uint32_t edges[] = {0,     1,      '\t',   ',',     '.',     '/',        '0',        '9',
                                   ':',   '@',    'A',    'Z',     '\\',    'a',        0x7F,       0x80,
                                   0xB0,  0xFE,   0xFF,   0x100,   0x101,   0x109,      0x12C,      0x12E,
                                   0x130, 0x1B0,  0x1FE,  0x1FF,   0x22E,   0x7FFF,     0x8000,     0xFFFE,
                                   0x1002E, 0x100B0, 0x7FFFFFFF, 0x80000000u, 0x8000002Eu, 0x800000B0u, 0xFFFFFFFEu,
                                   0xFFFFFFFFu};
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint32_t> cp(random() % 100);
        for (std::uint32_t& c : cp)
            c = random() % 4 == 0 ? edges[random() % std::size(edges)] : 0x100 + random() % 3;
        for (std::size_t from = 0; from <= cp.size(); ++from)
            for (std::size_t limit : {from, cp.size() - (cp.size() - from) / 2, cp.size()}) {
                std::size_t plain = from;
                while (plain < limit && !one(cp[plain]))
                    ++plain;
                ASSERT_EQ(find(cp.data(), from, limit), plain) << name << " from " << from << " limit " << limit;
            }
    }
}

bool dot_comma_or_degree(std::uint32_t c) { return c == '.' || c == ',' || c == 0xB0; }
bool mac_mark(std::uint32_t c) { return c == ':' || c == '-' || c == '.'; }
bool slash(std::uint32_t c) { return c == '/' || c == '\\'; }
bool tab(std::uint32_t c) { return c == '\t'; }
bool one(std::uint32_t c) { return c == 1; }
bool thorn(std::uint32_t c) { return c == 0xFE; }
bool i_ogonek(std::uint32_t c) { return c == 0x12E; }
bool digit_or_parenthesis(std::uint32_t c) { return digit(c) || c == '('; }
bool digit_or_capital(std::uint32_t c) { return digit(c) || (c >= 'A' && c <= 'Z'); }

TEST(code_point_search, byte_searches_agree_near_the_byte_edges)
{
    agrees_near_the_byte_edges<next_of<'.', ',', 0xB0>>("'.', ',' or U+00B0", dot_comma_or_degree);
    agrees_near_the_byte_edges<next_of<':', '-', '.'>>("':', '-' or '.'", mac_mark);
    agrees_near_the_byte_edges<next_of<'/', '\\'>>("slashes", slash);
    agrees_near_the_byte_edges<next_of<'\t'>>("tab", tab);
    agrees_near_the_byte_edges<next_of<1>>("U+0001", one);
    agrees_near_the_byte_edges<next_of<0xFE>>("U+00FE", thorn);
    agrees_near_the_byte_edges<next_of<0x12E>>("U+012E", i_ogonek);
    agrees_near_the_byte_edges<next_digit>("digits", digit);
    agrees_near_the_byte_edges<next_digit_or<'('>>("digits or '('", digit_or_parenthesis);
    agrees_near_the_byte_edges<next_digit_or<'+'>>("digits or '+'", digit_or_plus);
    agrees_near_the_byte_edges<dlib::code_point_search::next_digit_or_capital>("digits or capitals", digit_or_capital);
}

}  // namespace

#if defined(__SSE2__)
namespace
{
    // narrowed_byte gives each code point the byte the vector narrowing gives it.
    TEST(code_point_search, narrowed_byte_is_the_byte_of_the_vector_narrowing)
    {
        const std::uint32_t values[] = {0,          1,          'a',        0x7F,        0x80,       0xFE,
                                        0xFF,       0x100,      0x2028,     0x7FFF,      0x8000,     0xFFFF,
                                        0x10000,    0x10FFFF,   0x7FFFFFFF, 0x80000000u, 0xFFFF800Au, 0xFFFFFFFFu};
        for (std::size_t start = 0; start < std::size(values); start += 16) {
            std::uint32_t block[16] = {};
            for (std::size_t k = 0; k < 16 && start + k < std::size(values); ++k) block[k] = values[start + k];
            alignas(16) unsigned char bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), dlib::code_point_search::detail::narrow_sixteen(block));
            for (std::size_t k = 0; k < 16; ++k)
                EXPECT_EQ(dlib::code_point_search::narrowed_byte(block[k]), bytes[k]) << std::hex << block[k];
        }
    }
}
#endif

namespace
{
    // The marks of the digits and capitals that open a run, a capital before
    // a small letter a-z only at a last lane of sixteen, against a plain
    // walk: texts of every length across a few steps of sixteen, a digit or
    // capital at each place after and before code points whose narrowed
    // byte or low bits look like an ASCII letter or digit (U+00C1, U+0141,
    // U+10041, U+10061), code points that narrow to 0 or 0xFF, and letters
    // beyond ASCII.
    TEST(code_point_search, marks_the_digits_and_lone_capitals_that_open_a_run)
    {
        const std::uint32_t alphabet[] = {'0',    '9',     'A',    'Z',    'a',        'z',         '@',
                                          '[',    '`',     '{',    '/',    ':',        ' ',         '-',
                                          0,      0x7F,    0x80,   0xC1,   0xE9,       0xFE,        0xFF,
                                          0x141,  0x130,   0x7FFF, 0x8000, 0x10030,    0x10041,     0x7FFFFFFF,
                                          0x80000000u, 0x80000041u, 0xFFFFFFFFu, 0x10061, 0x80000061u};
        const auto opens = [](const std::vector<std::uint32_t>& cp, std::size_t i) {
            const auto ascii_letter_or_digit = [](std::uint32_t c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            };
            const bool digit = cp[i] >= '0' && cp[i] <= '9';
            const bool capital = cp[i] >= 'A' && cp[i] <= 'Z';
            const bool small_after = i + 1 < cp.size() && cp[i + 1] >= 'a' && cp[i + 1] <= 'z';
            return (digit || (capital && (!small_after || i % 16 == 15))) &&
                   (i == 0 || !ascii_letter_or_digit(cp[i - 1]));
        };
        std::mt19937 random(11);
        std::vector<std::uint64_t> bits;
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::uint32_t> cp(round % 140);
            for (std::uint32_t& c : cp)
                c = alphabet[random() % std::size(alphabet)];
            search::mark_opening_digits_or_lone_capitals(cp.data(), cp.size(), bits);
            ASSERT_EQ(bits.size(), (cp.size() + 63) / 64);
            for (std::size_t i = 0; i < cp.size(); ++i)
                ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, opens(cp, i) ? 1u : 0u)
                    << "round " << round << " at " << i << " code point " << cp[i];
            for (std::size_t i = cp.size(); i < 64 * bits.size(); ++i)
                ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, 0u) << "round " << round << " past the end at " << i;
        }
    }
}
