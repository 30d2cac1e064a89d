// The heap's free pages given back by several threads at once, as the first
// protections of a fresh process do: that first call may be the one that sets
// the C library's heap up (under a sanitizer nothing else allocates from it),
// and every caller must come back. Each round runs in a child process of its
// own, forked from this one, which never gives pages back itself, so that
// each round meets a heap that nothing has set up yet.
#include "engine/interface/engine_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
    constexpr int callers = 8;
    constexpr int rounds = 20;
    // A child still running by then hangs: eight calls take far less.
    constexpr unsigned hang_limit_seconds = 120;

    [[noreturn]] void first_calls_at_once()
    {
        ::alarm(hang_limit_seconds);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < callers; ++t)
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < callers)
                    std::this_thread::yield();
                morvantel::give_back_free_pages();
            });
        for (std::thread& t : threads)
            t.join();
        std::_Exit(0);
    }
}

TEST(engine_buffers, first_calls_giving_back_free_pages_at_once_all_return)
{
    ::testing::FLAGS_gtest_death_test_style = "fast";
    for (int round = 0; round < rounds; ++round)
        EXPECT_EXIT(first_calls_at_once(), ::testing::ExitedWithCode(0), "") << "round " << round;
}
