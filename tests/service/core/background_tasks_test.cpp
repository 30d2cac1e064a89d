// The background loop: an upkeep asked for runs at once (expiry, room of
// the originals, blobs that no record names past their grace period), and a
// stop ends the loop within its wait instead of after it.
#include "tests/service/core/service_fixture.h"

#include "foundation/time_stamps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using namespace std::chrono_literals;
        using background_tasks = service_test;

        TEST_F(background_tasks, an_upkeep_asked_for_runs_at_once_and_a_stop_ends_the_loop_within_its_wait)
        {
            std::atomic<std::int64_t> clock{now_seconds()};
            service_.set_clock([&] { return clock.load(); });
            settings(10240, 1);
            const std::int64_t gone = kept(clock - 3 * seconds_per_day, 10);
            db().set_removed(gone, clock - 2 * seconds_per_day);
            const std::int64_t stays = kept(clock, 10);
            const std::string stray = vault().seal("sealed for a protection that never finished");

            service_.start_background();
            // The first wake comes after a minute unless an upkeep is asked for.
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(exists(gone));
            clock = clock + orphan_blob_grace_seconds + 1;
            service_.request_maintenance();
            for (int i = 0; i < 200 && (exists(gone) || vault().exists(stray)); ++i) std::this_thread::sleep_for(10ms);
            EXPECT_FALSE(exists(gone));
            EXPECT_TRUE(exists(stays));
            EXPECT_FALSE(vault().exists(stray));

            const auto stop_time = std::chrono::steady_clock::now();
            service_.stop();
            service_.join_background();
            EXPECT_LT(std::chrono::steady_clock::now() - stop_time, 2s);
        }
    }
}
