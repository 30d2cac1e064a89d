/*
 * Checks four code point searches, each of which returns the first index in [from, limit) whose
 * value belongs to its class. Every search is paired with a one-value predicate, which is first
 * tested on listed hits and misses. A simple loop over that predicate then supplies the expected
 * index for each buffer, start and limit tried, so the predicate has to be right before the
 * comparison means anything.
 */
#include "engine/detect/places/code_point_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    namespace search = dlib::code_point_search;

    using finder = std::uint64_t (*)(const std::uint32_t*, std::uint64_t, std::uint64_t) noexcept;
    using test = bool (*)(std::uint32_t) noexcept;

    // The plain walk that the searches must agree with.
    std::uint64_t walk(const std::vector<std::uint32_t>& cps, std::uint64_t from, std::uint64_t limit, test t)
    {
        // The bound is tested before the read because limit may equal the vector's size, where
        // cps[from] would be out of range.
        while (from < limit && !t(cps[from]))
            ++from;
        // With no hit in the range this equals limit, and an empty range gives back from.
        return from;
    }

    // The function pointers find and one must describe the same class, since one decides what find
    // is expected to return.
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
        // is a hit (the vector test packs code points into 16 bits); large
        // values whose top bit is set.
        const std::vector<std::uint32_t> common_misses = {'a',     ' ',     0xE9,    0x2012,     0x2014,
                                                          0x2027,  0x202A,  0x7FFF,  0x8000,     0xFFFF,
                                                          0x10030, 0x1000A, 0x1007C, 0x12029,    0x7FFFFFFF,
                                                          0x80000000, 0x80000030, 0xFFFFFFFF};
        // The common misses are added to every row, so a new common value must lie outside all
        // four classes. A value that is a hit in only some rows belongs in the misses of the
        // others, as 0x2013 would.
        const search_case cases[] = {
            {"digits", search::next_ascii_digit, search::is_ascii_digit, {'0', '5', '9'}, {'/', ':', 'A', 0xFF10}},
            {"digits or capitals",
             search::next_ascii_digit_or_capital,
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
                    // Fills the buffer with misses in a stride of 7, shifted by the hit's place so
                    // that neighbours vary. The list lengths here (22, 24 and 25) share no factor
                    // with 7, so no list entry is used twice in a buffer; a list of 28 would cycle
                    // through only four.
                    for (std::size_t k = 0; k < size; ++k)
                        cps[k] = misses[(k * 7 + at) % misses.size()];
                    // When at equals size the buffer stays without a hit.
                    if (at < size)
                        cps[at] = c.hits[(at + size) % c.hits.size()];
                    // With size 8 and the hit at 5, the range 2 to 4 must give 4, 2 to 6 must give
                    // 5, and 6 to 8 must give 8.
                    for (std::uint64_t from = 0; from <= size; ++from)
                        for (std::uint64_t limit = from; limit <= size; ++limit)
                            ASSERT_EQ(c.find(cps.data(), from, limit), walk(cps, from, limit, c.one))
                                << c.name << " size " << size << " hit " << at << " from " << from << " limit "
                                << limit;
                }
            }
        }
    }
}
