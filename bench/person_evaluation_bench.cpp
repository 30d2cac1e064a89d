// Recall and precision of the rule pass on the person evaluation set
// (bench/person_evaluation, made by its script with its own seed and kept
// apart from the word lists): PERSON, TITLE, NATIONALITY and GENDER, a found
// span counting when it overlaps a marked value of its kind. The figures
// are reported as counters and printed once; the time is that of learning
// and detecting every record.
#include "bench/person_evaluation/evaluation_set.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace person_evaluation;

    void bm_person_evaluation(benchmark::State& state)
    {
        static const std::vector<record> records = load(MVT_SOURCE_DIR);
        if (records.size() < 2) {
            state.SkipWithError("the evaluation set is missing");
            return;
        }
        std::map<std::int32_t, tally> tallies;
        std::size_t bytes = 0;
        for (auto _ : state)
            tallies = score(records, std::getenv("MVT_SHOW_ERRORS") != nullptr, bytes);
        for (const auto& [kind, t] : tallies) {
            const std::string name = entity_kind_name(static_cast<entity_kind>(kind));
            const double recall = t.marked ? double(t.marked_hit) / double(t.marked) : 0.0;
            const double precision = t.found ? double(t.found_right) / double(t.found) : 0.0;
            state.counters[name + "_recall"] = recall;
            state.counters[name + "_precision"] = precision;
            std::printf("%-12s marked %5zu found %5zu recall %.3f precision %.3f exact %.3f", name.c_str(), t.marked,
                        t.found, recall, precision, t.marked ? double(t.exact) / double(t.marked) : 0.0);
            if (kind == KIND_PERSON) {
                const double listed = t.listed ? double(t.listed_hit) / double(t.listed) : 0.0;
                state.counters["PERSON_recall_listed_first_name"] = listed;
                std::printf(" recall where the first name is listed %.3f (%zu)", listed, t.listed);
            }
            std::printf("\n");
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }
}

BENCHMARK(bm_person_evaluation)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
