// The server's worker pool: it grows while requests wait, never past its
// most, holds the accepting thread once the waiting room is full, lets its
// extra threads go when idle and runs what still waits at its shutdown.
#include "service/core/server_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using namespace std::chrono_literals;

        // Tasks that wait for one gate.
        struct gate
        {
            // Guards open: the waiting tasks read it and release() sets it under this lock.
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            // Atomic because the tests read it without taking the mutex.
            std::atomic<int> ran{0};

            std::function<void()> task()
            {
                return [this] {
                    std::unique_lock<std::mutex> hold(mutex);
                    // The condition is tested before the first wait, so a task that starts after
                    // release() passes at once. The gate never closes again.
                    opened.wait(hold, [&] { return open; });
                    ++ran;
                };
            }
            void release()
            {
                {
                    std::lock_guard<std::mutex> hold(mutex);
                    open = true;
                }
                opened.notify_all();
            }
        };

        // Tries the test up to 500 times with 5 ms between tries, so a state that never comes
        // costs about 2.5 seconds and gives false instead of a hang.
        template <typename Test>
        bool eventually(Test test)
        {
            for (int i = 0; i < 500; ++i)
            {
                if (test()) return true;
                std::this_thread::sleep_for(5ms);
            }
            return false;
        }

        TEST(server_pool, grows_to_its_most_then_holds_the_caller_once_the_waiting_room_is_full)
        {
            // The tasks keep a bare pointer to the gate, so it is declared before the pool and
            // destroyed after it.
            gate g;
            server_pool pool(2, 4, 3, 100ms);
            EXPECT_EQ(pool.threads(), 2u);
            // Two tasks occupy the base threads; the other two must wait, and that makes the pool
            // grow from 2 to 4.
            for (int i = 0; i < 4; ++i) pool.enqueue(g.task());
            EXPECT_TRUE(eventually([&] { return pool.threads() == 4; }));
            for (int i = 0; i < 3; ++i) pool.enqueue(g.task());
            EXPECT_EQ(pool.threads(), 4u);
            // Four tasks run and three wait, so this eighth one finds no place. It is queued from
            // another thread because the call is expected to block until the release.
            auto held = std::async(std::launch::async, [&] { pool.enqueue(g.task()); });
            EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout);
            g.release();
            EXPECT_EQ(held.wait_for(5s), std::future_status::ready);
            EXPECT_TRUE(eventually([&] { return g.ran == 8; }));
            // The extra threads end once idle; the base stays.
            EXPECT_TRUE(eventually([&] { return pool.threads() == 2; }));
        }

        TEST(server_pool, its_shutdown_runs_what_waits_and_joins_every_thread)
        {
            gate g;
            auto pool = std::make_unique<server_pool>(1, 2, 8, 10s);
            // Six tasks fit: there are 8 waiting places, so no enqueue blocks this thread.
            for (int i = 0; i < 6; ++i) pool->enqueue(g.task());
            auto done = std::async(std::launch::async, [&] { pool->shutdown(); });
            // Gives shutdown() time to begin while the gate is still shut, so that tasks are left
            // waiting when it does.
            std::this_thread::sleep_for(20ms);
            g.release();
            ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
            EXPECT_EQ(g.ran, 6);
            EXPECT_EQ(pool->threads(), 0u);
            pool.reset();
        }

        TEST(server_pool, a_full_waiting_room_hands_the_next_tasks_to_busy_answerers)
        {
            gate g;
            server_pool pool(1, 1, 1, 100ms, 1);
            std::atomic<bool> started{false};
            auto first = g.task();
            pool.enqueue([&, first] {
                started = true;
                first();
            });
            // The only worker must have taken the first task before the second is queued.
            // Otherwise the second could be the one that overflows, and the single answerer would
            // be stuck at the gate.
            ASSERT_TRUE(eventually([&] { return started.load(); }));
            pool.enqueue(g.task());
            std::promise<bool> busy;
            // The worker is at the gate and the one waiting place is taken, so only the answerer
            // can run this task.
            pool.enqueue([&] { busy.set_value(server_pool::answering_busy()); });
            auto answered = busy.get_future();
            ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
            EXPECT_TRUE(answered.get());
            // The same call on the test's own thread is false: the answer depends on the thread
            // that asks.
            EXPECT_FALSE(server_pool::answering_busy());
            g.release();
            // Only the two gate tasks count here; the answerer's task never touches ran.
            EXPECT_TRUE(eventually([&] { return g.ran == 2; }));
        }
    }
}
