#include "engine/detect/frame/scan_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
    using dlib::scan_allocator;
    using dlib::scan_arena;
    using dlib::scan_vector;

    std::uintptr_t block_of(const void* p)
    {
        return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{scan_arena::block_size - 1};
    }

    TEST(scan_arena, small_pieces_lie_together_and_large_ones_come_from_the_heap)
    {
        scan_arena arena;
        const scan_allocator<char> from(&arena);
        std::vector<scan_vector<char>> pieces;
        for (const std::size_t size : {1, 15, 16, 17, 40, 333, 4096, static_cast<int>(scan_arena::largest_piece)})
            pieces.emplace_back(size, 'x', from);
        const std::uintptr_t block = block_of(pieces.front().data());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const scan_vector<char>& piece = pieces[k];
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.data()) % scan_arena::piece_alignment, 0u) << k;
            EXPECT_EQ(block_of(piece.data()), block) << k;
            if (k > 0)  // one after the other, without overlap
                EXPECT_GE(piece.data(), pieces[k - 1].data() + pieces[k - 1].size()) << k;
        }
        const scan_vector<char> large(scan_arena::largest_piece + 1, 'y', from);
        EXPECT_NE(block_of(large.data()), block);
    }

    TEST(scan_arena, pieces_outlive_the_arena_and_each_other)
    {
        std::vector<scan_vector<std::uint64_t>> kept;
        {
            scan_arena arena;
            const scan_allocator<std::uint64_t> from(&arena);
            // More than one block, some released early.
            for (std::uint64_t k = 0; k < 3 * scan_arena::block_size / 256; ++k) {
                scan_vector<std::uint64_t> v(20, k, from);
                if (k % 3 != 0)
                    kept.push_back(std::move(v));
            }
        }
        // The heap reuses what was freed; the pieces still in use stay as written.
        std::vector<std::unique_ptr<char[]>> others;
        for (int k = 0; k < 200; ++k)
            others.push_back(std::make_unique<char[]>(1000));
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::uint64_t value = kept[k].front();
            EXPECT_EQ(value % 3 != 0, true) << k;
            EXPECT_EQ(std::count(kept[k].begin(), kept[k].end(), value), 20) << k;
        }
    }

    TEST(scan_arena, copies_take_the_heap_and_moves_keep_the_arena)
    {
        scan_arena arena;
        const scan_allocator<int> from(&arena);
        scan_vector<int> v(10, 0, from);
        std::iota(v.begin(), v.end(), 0);
        const scan_vector<int> copy(v);
        EXPECT_EQ(copy.get_allocator().arena, nullptr);
        EXPECT_EQ(copy, v);
        scan_vector<int> assigned;
        assigned = v;
        EXPECT_EQ(assigned, v);
        EXPECT_EQ(assigned.get_allocator().arena, nullptr);
        const int* data = v.data();
        const scan_vector<int> moved(std::move(v));
        EXPECT_EQ(moved.get_allocator().arena, &arena);
        EXPECT_EQ(moved.data(), data);
        // A vector without an arena takes the heap.
        scan_vector<int> plain(100, 1);
        plain.push_back(2);
        EXPECT_EQ(plain.get_allocator().arena, nullptr);
        EXPECT_EQ(plain.size(), 101u);
    }
}
