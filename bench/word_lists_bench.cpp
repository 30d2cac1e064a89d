// The shared word lists: building every one of them at its first use, as a
// process does once, and building the largest ones again from their literals.
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/generated_word_lists.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_versions.h"

#include <benchmark/benchmark.h>

namespace
{
    // One run only: the accessors build their sets at the first call and
    // hand out the same sets afterwards.
    void BM_first_use_of_every_list(benchmark::State& state)
    {
        std::size_t entries = 0;
        for (auto _ : state)
            for (const dlib::named_word_list& list : dlib::shared_word_lists())
                entries += list.set().size();
        state.counters["entries"] = static_cast<double>(entries);
    }
    BENCHMARK(BM_first_use_of_every_list)->Iterations(1)->Unit(benchmark::kMillisecond);

    void BM_build_common_words(benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(dlib::build_common_words());
    }
    BENCHMARK(BM_build_common_words)->Unit(benchmark::kMillisecond);

    void BM_build_generated_lists(benchmark::State& state)
    {
        namespace generated = dlib::generated_word_lists;
        for (auto _ : state) {
            benchmark::DoNotOptimize(dlib::make_word_set(generated::first_names));
            benchmark::DoNotOptimize(dlib::make_phrase_set(generated::known_organisations));
            benchmark::DoNotOptimize(dlib::make_phrase_set(generated::nationality_words));
            benchmark::DoNotOptimize(dlib::build_organisation_vocabulary());
        }
    }
    BENCHMARK(BM_build_generated_lists)->Unit(benchmark::kMillisecond);

    void BM_lookup(benchmark::State& state)
    {
        const dlib::word_set& words = dlib::common_words();
        const char* const keys[] = {"facture", "durand", "reputation", "zorblax", "kickoff", "jurgen"};
        for (auto _ : state)
            for (const char* key : keys)
                benchmark::DoNotOptimize(words.contains(key));
    }
    BENCHMARK(BM_lookup);
}

BENCHMARK_MAIN();
