// The scratch lent to a pass: the thread's own while no pass holds it, the
// caller's to a pass inside another, trimmed as each pass ends.
#include "engine/detect/frame/thread_scratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    struct counted_scratch
    {
        std::vector<int> room;
        int trims = 0;
        bool busy = false;

        void trim() noexcept
        {
            ++trims;
            if (room.capacity() > 64)
                std::vector<int>().swap(room);
        }
    };

    using lease = dlib::scratch_lease<counted_scratch>;

    TEST(scratch_lease, lends_the_threads_scratch_unless_a_pass_holds_it)
    {
        counted_scratch* threads = nullptr;
        {
            counted_scratch own;
            const lease outer(own);
            EXPECT_NE(&outer.scratch, &own);
            EXPECT_TRUE(outer.scratch.busy);
            threads = &outer.scratch;
            outer.scratch.room.assign(10, 1);
            {
                // A pass inside the first gets the caller's own, and leaves
                // the first's scratch as it was.
                counted_scratch inner_own;
                const lease inner(inner_own);
                EXPECT_EQ(&inner.scratch, &inner_own);
                inner.scratch.room.assign(3, 2);
            }
            EXPECT_TRUE(threads->busy);
            EXPECT_EQ(threads->room, std::vector<int>(10, 1));
        }
        EXPECT_FALSE(threads->busy);
        const int trims = threads->trims;
        EXPECT_GE(trims, 1);
        {
            // The next pass gets the same scratch with its room, and room
            // grown past what trim keeps goes back as it ends.
            counted_scratch own;
            const lease next(own);
            EXPECT_EQ(&next.scratch, threads);
            EXPECT_EQ(next.scratch.room, std::vector<int>(10, 1));
            next.scratch.room.assign(1000, 3);
        }
        EXPECT_EQ(threads->trims, trims + 1);
        EXPECT_TRUE(threads->room.empty());
        EXPECT_EQ(threads->room.capacity(), 0u);
        // Another thread has a scratch of its own.
        counted_scratch* others = nullptr;
        std::thread([&] {
            counted_scratch own;
            const lease there(own);
            others = &there.scratch;
        }).join();
        EXPECT_NE(others, threads);
    }
}
