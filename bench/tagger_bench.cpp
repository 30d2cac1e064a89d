// The sequence tagger's find alone, over the held-out texts of
// bench/data/model_evaluation.tsv one by one and over the whole file as one
// text, with the committed model (tools/model_training/models/pii_tagger.dat)
// or the tagger file MVT_MODEL_FILE names.
#include "engine/privacy/model_loading.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "tools/model_training/labelled_texts.h"
#include "tools/model_training/model_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Loads the model on the first call and keeps it in a static, so both benchmarks share one
    // tagger and the returned reference stays valid between them. An MVT_MODEL_FILE that is set
    // but empty still counts as set and replaces the committed path.
    const dlib::pii_sequence_tagger& tagger()
    {
        static const engine_models models = dlib::load_models_from(
            model_training::model_file_text(std::getenv("MVT_MODEL_FILE")
                                                ? std::getenv("MVT_MODEL_FILE")
                                                : std::string(MVT_SOURCE_DIR) +
                                                      "/tools/model_training/models/pii_tagger.dat"),
            "");
        return *models.tagger;
    }

    const std::string& evaluation_path()
    {
        static const std::string path = std::string(MVT_SOURCE_DIR) + "/bench/data/model_evaluation.tsv";
        return path;
    }

    void bm_tagger_texts(benchmark::State& state)
    {
        // Fetched ahead of the timed loop, because the first call reads the model file.
        const auto& t = tagger();
        std::vector<std::string> texts;
        // Only the texts' own bytes are summed, so two texts of 100 and 300 bytes over 5
        // iterations report 2000 bytes.
        std::size_t bytes = 0;
        for (const auto& r : model_training::read_labelled_texts(evaluation_path())) {
            texts.push_back(r.text);
            bytes += r.text.size();
        }
        // Summing the span counts and handing over the total after the loop keeps the compiler
        // from dropping the find calls as unused.
        std::size_t spans = 0;
        for (auto _ : state)
            for (const std::string& text : texts)
                spans += t.find(text).size();
        benchmark::DoNotOptimize(spans);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    }

    void bm_tagger_whole_file(benchmark::State& state)
    {
        const auto& t = tagger();
        // Read raw and in binary, so the labels and separators of the file are tagged and counted
        // too, unlike in bm_tagger_texts.
        std::ifstream in(evaluation_path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        std::size_t spans = 0;
        for (auto _ : state)
            spans += t.find(text).size();
        benchmark::DoNotOptimize(spans);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }
}

BENCHMARK(bm_tagger_texts)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_tagger_whole_file)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
