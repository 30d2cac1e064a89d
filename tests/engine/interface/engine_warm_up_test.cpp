// The process-wide work of engine creation. The program holds one test so
// that the process has created no engine before it.
#include "engine/interface/morvantel_engine.h"

#include "engine/detect/lists/common_words.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    const unsigned char key[32] = {4, 2};
}

TEST(engine_warm_up, creation_builds_the_detector_word_sets)
{
    // A refused key builds nothing.
    mvt_buffer error{};
    ASSERT_EQ(mvt_create(key, 31, "", &error), nullptr);
    mvt_free(&error);
    ASSERT_FALSE(dlib::detector_word_sets_warm());

    // Concurrent first creations: each finds the sets built when it returns,
    // so no request of its engine builds them.
    std::atomic<int> cold{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            mvt_buffer failure{};
            mvt_engine* engine = mvt_create(key, sizeof key, "", &failure);
            if (engine == nullptr || !dlib::detector_word_sets_warm())
                ++cold;
            mvt_destroy(engine);
            mvt_free(&failure);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(cold.load(), 0);
}
