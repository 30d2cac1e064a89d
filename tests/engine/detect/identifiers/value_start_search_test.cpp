#include "engine/detect/identifiers/identifier_recognizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

bool is_hex(std::uint32_t c) noexcept { return c - '0' < 10U || c - 'a' < 6U || c - 'A' < 6U; }
// A digit; a capital before a capital, a hex digit or '-'; a small hex
// letter before a hex digit.
bool starts(std::uint32_t c, std::uint32_t next) noexcept
{
    return c - '0' < 10U || (c - 'A' < 26U && (next - 'A' < 26U || is_hex(next) || next == '-')) ||
           (c - 'a' < 6U && is_hex(next));
}
bool joins(std::uint32_t c) noexcept { return (c | 0x20) - 'a' < 26U || c - '0' < 10U || c - '-' < 3U || c == '_'; }

// The identifier scan's search for the next place a value may start.
std::size_t search(const std::vector<std::uint32_t>& cp, std::size_t from)
{
    return dlib::next_value_start(cp.data(), from, cp.size());
}

// The plain walk the search must agree with.
std::size_t walk(const std::vector<std::uint32_t>& cp, std::size_t from)
{
    for (std::size_t i = from; i < cp.size(); ++i)
        if (starts(cp[i], i + 1 < cp.size() ? cp[i + 1] : 0) && (i == 0 || cp[i - 1] >= 0x80 || !joins(cp[i - 1])))
            return i;
    return cp.size();
}

// Starts, the code points after them and joining code points beside
// neighbours that share their low bits or that the narrowing to bytes
// saturates, at every place of texts of a few vector steps, searched from
// every start.
TEST(value_start_search, finds_what_the_plain_walk_finds)
{
    const std::uint32_t alphabet[] = {'0',    '9',     'A',     'Z',        'a',        'f',       'g',    'z',
                                      '-',    '.',     '/',     '_',        ' ',        ',',       '@',    '[',
                                      '`',    '{',     0x7F,    0x80,       0xE9,       0x130,     0x141,  0x7FFF,
                                      0xA0,   0xB0,    0xC1,    0xFF,       0x100,      0x17F,
                                      0x8000, 0xFFFF,  0x10030, 0x10041,    0x7FFFFFFF, 0x80000030u, 0xFFFFFFFFu};
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (const std::uint32_t before : alphabet) {
                // Spaces, then a start at `at` after the code point
                // `before`, and a capital or small hex letter there before it.
                std::vector<std::uint32_t> cp(size, ' ');
                if (at < size)
                    cp[at] = '7';
                if (at > 0 && at <= size)
                    cp[at - 1] = before;
                if (at > 1 && at <= size)
                    cp[at - 2] = at % 2 == 0 ? 'Q' : 'c';
                for (std::size_t from = 0; from <= size; ++from)
                    ASSERT_EQ(search(cp, from), walk(cp, from))
                        << "size " << size << " at " << at << " before " << before << " from " << from;
            }
        }
    }
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint32_t> cp(random() % 72);
        for (std::uint32_t& c : cp)
            c = alphabet[random() % std::size(alphabet)];
        for (std::size_t from = 0; from <= cp.size(); ++from)
            ASSERT_EQ(search(cp, from), walk(cp, from)) << "round " << round << " from " << from;
    }
}

}  // namespace
