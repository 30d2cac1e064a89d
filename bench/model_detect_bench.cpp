// "detect" through an engine with both learned models attached, on a
// generated letter text of 10 MB: one thread, and every core with each
// thread detecting its own share of the text on the same engine. The
// models are made here with random weights (the shapes of the embedded
// ones: a tagger of 20 hash bits and the tiny span model with windows of
// 256 bytes), so the figures are those of the computation, not of a
// trained answer. Throughput is bytes per second of input, summed over the
// threads.
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_model.h"
#include "engine/privacy/pii_span_recognizer.h"
#include "tests/engine/privacy/privacy_test_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace
{
    std::string tagger_text()
    {
        static const std::string text = [] {
            dlib::pii_tagger_record record;
            record.trained = true;
            record.weights.resize(dlib::pii_tagger_weight_count(record.hash_bits));
            dlib::rand rnd(11);
            for (double& w : record.weights)
                w = 0.3 * rnd.get_random_gaussian() - 0.05;
            std::ostringstream out;
            dlib::write_pii_tagger_record(record, out);
            return privacy_test::embedded_text_of(out.str());
        }();
        return text;
    }

    std::string span_text()
    {
        static const std::string text = privacy_test::embedded_text_of(privacy_test::random_span_model(256, 5));
        return text;
    }

    // Letters of random words, names, places and numbers: no two detection
    // windows alike, so no answer comes from the recognizers' cache.
    const std::string& sample()
    {
        static const std::string text = [] {
            const char* const words[] = {"suite", "à", "notre", "entretien", "du", "concernant", "le", "dossier",
                                         "de", "la", "société", "je", "vous", "prie", "trouver", "ci-joint",
                                         "contrat", "signé", "par", "Madame", "Monsieur", "joindre", "au",
                                         "Claire", "Fontaine", "Paul", "Girard", "Atelier", "Vega", "Lyon",
                                         "Villeurbanne", "rue", "des", "Lilas", "Jeanne", "Martin", "avec"};
            dlib::rand rnd(17);
            std::string t;
            t.reserve(10 * 1000 * 1000 + 64);
            while (t.size() < 10 * 1000 * 1000) {
                const unsigned count = 8 + rnd.get_random_32bit_number() % 12;
                for (unsigned w = 0; w < count; ++w) {
                    if (rnd.get_random_32bit_number() % 9 == 0)
                        t += std::to_string(rnd.get_random_32bit_number() % 100000);
                    else
                        t += words[rnd.get_random_32bit_number() % (sizeof words / sizeof *words)];
                    t += ' ';
                }
                t += ".\n";
            }
            return t;
        }();
        return text;
    }

    const morvantel::engine& model_engine()
    {
        static const bool texts_set = (set_engine_model_texts({tagger_text, span_text}), true);
        (void)texts_set;
        static const morvantel::engine engine(std::string(32, 'k'), {});
        return engine;
    }

    void BM_DetectWithModels(benchmark::State& state)
    {
        const morvantel::engine& engine = model_engine();
        const std::string& text = sample();
        // Each thread takes its share, cut at a line.
        const std::size_t share = text.size() / static_cast<std::size_t>(state.threads());
        std::size_t begin = share * static_cast<std::size_t>(state.thread_index());
        std::size_t end = state.thread_index() + 1 == state.threads() ? text.size() : begin + share;
        begin = begin == 0 ? 0 : text.find('\n', begin) + 1;
        end = end == text.size() ? end : text.find('\n', end) + 1;
        const std::string_view part(text.data() + begin, end - begin);
        for (auto _ : state)
            benchmark::DoNotOptimize(engine.detect(part));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
    }
    BENCHMARK(BM_DetectWithModels)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Threads(1);
    BENCHMARK(BM_DetectWithModels)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime()
        ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    // Each model alone on one detection window of the text, on one thread.
    template <typename Model>
    void find_in_window(benchmark::State& state, const Model& model)
    {
        const std::string window = sample().substr(0, 67584);
        for (auto _ : state)
            benchmark::DoNotOptimize(model.find(window));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * window.size()));
    }

    void BM_TaggerFind(benchmark::State& state)
    {
        model_engine();
        find_in_window(state, *shared_engine_models().tagger);
    }
    BENCHMARK(BM_TaggerFind)->Unit(benchmark::kMillisecond);

    void BM_SpanModelFind(benchmark::State& state)
    {
        model_engine();
        find_in_window(state, *shared_engine_models().span_model);
    }
    BENCHMARK(BM_SpanModelFind)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
