// Worker slots: their count for a machine, the wait for a freed slot, the
// busy answer, and a stop that lets every waiter go; the operations lock
// that keeps new readers out while a writer waits.
#include "service/core/operations_lock.h"
#include "service/core/service.h"
#include "service/core/worker_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <shared_mutex>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using namespace std::chrono_literals;
        // The ull suffix keeps products such as 256 * gib in 64 bits.
        constexpr std::uint64_t gib = 1073741824ull;

        // The rows fit half the threads, held between 2 and 8: 12 threads give 6, 64 stop at 8 and
        // 1 is raised to 2. Memory can lower that, as 4 GiB brings 16 threads down to 4. A memory
        // of 0 sets no bound: 16 threads still get 8.
        TEST(worker_slot_count, processors_and_memory_bound_the_count_between_2_and_8)
        {
            const struct
            {
                unsigned threads;
                std::uint64_t memory;
                std::int32_t max_file_mb;
                std::int32_t slots;
            } rows[] = {
                {16, 16 * gib, 150, 8},
                {4, 16 * gib, 150, 2},
                {1, 1 * gib, 2048, 2},
                {0, 0, 150, 2},
                {64, 256 * gib, 150, 8},
                {12, 16 * gib, 150, 6},
                {16, 4 * gib, 150, 4},
                {16, 0, 150, 8},
            };
            for (const auto& row : rows)
                EXPECT_EQ(worker_slot_count(row.threads, row.memory, row.max_file_mb), row.slots)
                    << row.threads << " threads, " << row.memory << " bytes";
        }

        TEST(worker_slots, a_waiter_gets_the_slot_given_back_and_times_out_otherwise)
        {
            worker_slots slots;
            size_worker_slots(slots, 2);
            ASSERT_TRUE(acquire_worker_slot(slots, 0));
            ASSERT_TRUE(acquire_worker_slot(slots, 0));
            // Both slots are taken, so this call can only run out its limit.
            EXPECT_FALSE(acquire_worker_slot(slots, 20));

            // launch::async forces a thread of its own; a deferred call would first run inside
            // get(), after the release, and never wait.
            auto waiter = std::async(std::launch::async, [&] { return acquire_worker_slot(slots, 10000); });
            // Gives the waiter time to start waiting. Should it start late, it finds the slot free
            // and the result is the same.
            std::this_thread::sleep_for(20ms);
            release_worker_slot(slots);
            EXPECT_TRUE(waiter.get());
            {
                // Built with false, the guard gives nothing back, which the failed acquire after
                // it shows.
                worker_slot_guard guard(slots, false);
            }
            EXPECT_FALSE(acquire_worker_slot(slots, 0));
            {
                // Built with true, it gives back one slot when the block ends, and the next
                // acquire gets it.
                worker_slot_guard guard(slots, true);
            }
            EXPECT_TRUE(acquire_worker_slot(slots, 0));
        }

        TEST(worker_slots, a_stopping_service_hands_out_no_slot_and_lets_its_waiters_go)
        {
            service owner("/nonexistent");
            size_worker_slots(owner.slots(), 2);
            ASSERT_TRUE(acquire_worker_slot(owner.slots(), 0));
            ASSERT_TRUE(acquire_worker_slot(owner.slots(), 0));
            // Declared after owner and so destroyed first: the futures of async wait for their
            // threads, which use owner by reference.
            std::vector<std::future<bool>> waiters;
            for (int i = 0; i < 4; ++i)
                waiters.push_back(std::async(std::launch::async, [&] { return acquire_worker_slot(owner.slots(), 60000); }));
            std::this_thread::sleep_for(20ms);
            const auto start = std::chrono::steady_clock::now();
            owner.stop();
            for (auto& w : waiters)
            {
                // Checked before get(), which would otherwise block for as long as the waiter
                // does.
                ASSERT_EQ(w.wait_for(5s), std::future_status::ready);
                EXPECT_FALSE(w.get());
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            // A slot given back after the stop must not be handed out again.
            release_worker_slot(owner.slots());
            EXPECT_FALSE(acquire_worker_slot(owner.slots(), 0));
        }

        TEST(operations_lock, a_waiting_writer_keeps_new_readers_out)
        {
            operations_lock lock;
            // Held until first.unlock(), so the writer has a reader to wait for.
            std::shared_lock<operations_lock> first(lock);
            std::atomic<bool> written{false}, late_reader_in{false};
            std::thread writer([&] {
                std::unique_lock<operations_lock> hold(lock);
                written = true;
                std::this_thread::sleep_for(20ms);
                EXPECT_FALSE(late_reader_in.load());
            });
            // The writer must already be waiting when the reader starts; otherwise the reader
            // could join the first one and find written still false.
            std::this_thread::sleep_for(20ms);
            std::thread reader([&] {
                std::shared_lock<operations_lock> hold(lock);
                EXPECT_TRUE(written.load());
                late_reader_in = true;
            });
            std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(written.load());
            EXPECT_FALSE(late_reader_in.load());
            // Lets the writer in, and only the end of its hold lets the late reader in.
            first.unlock();
            writer.join();
            reader.join();
            EXPECT_TRUE(late_reader_in.load());
        }

        TEST(operations_lock, readers_share_it)
        {
            operations_lock lock;
            std::shared_lock<operations_lock> a(lock);
            // The second reader runs on another thread while a is still held, so it can finish
            // only if readers do not exclude each other.
            auto other = std::async(std::launch::async, [&] {
                std::shared_lock<operations_lock> b(lock);
                return true;
            });
            ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
            EXPECT_TRUE(other.get());
        }
    }
}
