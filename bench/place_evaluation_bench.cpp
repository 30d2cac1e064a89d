// Recall and precision of the ADDRESS and LOCATION spans on the evaluation
// set (tests/engine/detect/places/place_evaluation.txt), with every kind of
// the detector enabled, and the time of one pass over the set. The figures
// are printed once and given as counters.
#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"
#include "tools/model_training/model_file.h"
#include "tests/engine/detect/places/place_scoring.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    // Loads the set on the first call and keeps it, so the scoring, the record count and the list
    // of misses work on the same records. The path is joined from adjacent literals, so
    // MVT_SOURCE_DIR must be a string literal.
    const std::vector<place_scoring::record>& records()
    {
        static const std::vector<place_scoring::record> set =
            place_scoring::load(MVT_SOURCE_DIR "/tests/engine/detect/places/place_evaluation.txt");
        return set;
    }

    // Prints one row per kind: precision and recall on exact spans first, then the same two
    // figures with overlapping spans accepted.
    void print(const char* name, const place_scoring::counts& c)
    {
        std::printf("%-8s gold %4zu found %4zu exact %4zu  precision %.3f recall %.3f  "
                    "(overlapping: precision %.3f recall %.3f)\n",
                    name, c.gold, c.found, c.exact, c.precision(), c.recall(), c.overlap_precision(),
                    c.overlap_recall());
    }

    // With MVT_PLACE_MISSES set: every record whose places were not all
    // found exactly, with what was found.
    void print_misses(const dlib::pii_detector& detector)
    {
        for (const place_scoring::record& r : records()) {
            const std::vector<detected_span> spans = detector.find_spans(r.text, {});
            std::vector<std::string> gold;
            std::vector<std::string> found;
            // Gold and found places are written in the same "kind:text" form, so that the two
            // lists can be compared as plain strings.
            for (const place_scoring::gold_span& g : r.places)
                gold.push_back(std::to_string(g.kind) + ":" + r.text.substr(g.begin, g.end - g.begin));
            for (const detected_span& d : spans)
                if (d.kind == KIND_ADDRESS || d.kind == KIND_LOCATION)
                    found.push_back(std::to_string(d.kind) + ":" + r.text.substr(d.begin, d.end - d.begin));
            // The lists must agree in length, order, kind and text. A record with no places and
            // none found is passed over; one with no places but something found is printed, with
            // an empty gold list. Positions are not compared.
            if (gold == found)
                continue;
            std::printf("MISS %s | %s\n  gold:", r.label.c_str(), r.text.c_str());
            for (const std::string& g : gold)
                std::printf(" [%s]", g.c_str());
            std::printf("\n  found:");
            for (const std::string& f : found)
                std::printf(" [%s]", f.c_str());
            std::printf("\n");
        }
    }

    // Scores the whole set in each iteration; s is declared outside the loop, so the figures
    // printed and counted are those of the last pass.
    void bm_place_evaluation(benchmark::State& state)
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        dlib::pii_detector detector(options);
        // Must precede the loop: the scores then include the attached model, and the time spent
        // attaching it is not measured.
        model_training::attach_environment_model(detector);
        place_scoring::scores s;
        for (auto _ : state)
            s = place_scoring::score(detector, records());
        // The library may call this function again, for example when repetitions are asked for;
        // the static flag keeps the report to the first call, while the counters are set on each
        // one.
        static bool printed = false;
        if (!printed) {
            printed = true;
            std::printf("%zu records\n", records().size());
            print("ADDRESS", s.address);
            print("LOCATION", s.location);
            // The pair holds the total first and the number found second, so they are printed in
            // reverse to read "found of total".
            for (const auto& [label, found] : s.by_label)
                std::printf("  %-20s %4zu of %4zu\n", label.c_str(), found.second, found.first);
            if (std::getenv("MVT_PLACE_MISSES") != nullptr)
                print_misses(detector);
        }
        state.counters["address_precision"] = s.address.precision();
        state.counters["address_recall"] = s.address.recall();
        state.counters["location_precision"] = s.location.precision();
        state.counters["location_recall"] = s.location.recall();
    }
}

// The fixed count of three passes replaces the library's own search for an iteration count.
BENCHMARK(bm_place_evaluation)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
