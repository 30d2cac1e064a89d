// The rule pass over one long line of names, titles, particles and words (no
// line break anywhere), at sizes from 128 KB to 1 MB: the time per byte must
// stay flat, since no test over a line or window may be redone per word.
#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    std::string make_line(std::size_t size)
    {
        const std::vector<std::string> pieces = {
            "Paul Vodizu",  "M. J.-P. Durand", "Mme de Villepin", "Marie Martin alias Mimi", "le rapport",
            "de",           "la",              "réunion",         "Hans MÜLLER",             "nationalité : française",
            "sexe : F",     "|",               "Dr",              "Van Hoek",                "et",
            "Giuseppe Rossi et Maria", "(AB-1234-5)", "Union Régionale des Artisans (URA)", "rue Victor Hugo", ","};
        std::mt19937 random(4242);
        std::string line;
        line.reserve(size + 64);
        while (line.size() < size) {
            line += pieces[random() % pieces.size()];
            line += ' ';
        }
        return line;
    }

    void bm_person_line(benchmark::State& state)
    {
        const std::string line = make_line(static_cast<std::size_t>(state.range(0)));
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        const dlib::pii_detector detector(options);
        for (auto _ : state)
            benchmark::DoNotOptimize(detector.detect(line, detect_context{}));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
        state.SetComplexityN(static_cast<std::int64_t>(line.size()));
    }
}

BENCHMARK(bm_person_line)->RangeMultiplier(2)->Range(128 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
