// The detector's frame on a letter-like text: the whole rule pass with the
// families built so far, the imposed-term merge alone, and a long text read
// in windows.
#include "engine/detect/lists/common_words.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    // Appends whole paragraphs, so the text is at least the asked size and may exceed it by less
    // than one paragraph. The callers report text.size() for this reason, not the size they asked
    // for.
    std::string letter_text(std::size_t bytes)
    {
        const std::string paragraph =
            "Madame Durand, suite à notre entretien du 12 mars 2021 concernant le projet Orion, "
            "je vous prie de trouver ci-joint la facture n° 2021-118. Vous pouvez me joindre au "
            "06 12 34 56 78 ou par courriel à jean.martin@exemple.fr. Cordialement, Jean Martin.\n";
        std::string text;
        while (text.size() < bytes)
            text += paragraph;
        return text;
    }

    detector_options options_with_terms()
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        // Both terms occur in each paragraph of letter_text, the first there with a small "p", so
        // the merge has work throughout the text.
        options.terms = {{"Projet Orion", KIND_ORG, false}, {"Durand", KIND_PERSON, true}};
        return options;
    }

    // The word sets, the text and the detector are prepared before the loop, so the time is that
    // of find_spans alone.
    void detect_letter(benchmark::State& state, std::size_t bytes)
    {
        dlib::warm_detector_word_sets();
        const std::string text = letter_text(bytes);
        const dlib::pii_detector detector(options_with_terms());
        for (auto _ : state)
            benchmark::DoNotOptimize(detector.find_spans(text, {}));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    void merge_terms(benchmark::State& state)
    {
        const std::string text = letter_text(60000);
        const dlib::pii_detector detector(options_with_terms());
        for (auto _ : state) {
            // The merge works on the vector it is given. A new empty one per iteration keeps the
            // spans of one pass out of the next, and no rule pass fills it first.
            std::vector<detected_span> spans;
            detector.merge_imposed_terms(text, spans);
            benchmark::DoNotOptimize(spans);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    // Terms "a", "a a", ... up to a hundred words over 1 MB of "a a a ...".
    void nested_terms(benchmark::State& state)
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        std::string term = "a";
        // The term grows after each push, so the nth term has n words, each a prefix of the next;
        // the hundredth is 199 characters long.
        for (int n = 1; n <= 100; ++n, term += " a")
            options.terms.push_back({term, KIND_ORG, false});
        const dlib::pii_detector detector(options);
        std::string text;
        // Gives 500,000 words in 1,000,000 bytes. Except near the end, all hundred terms fit at
        // each word; comparing them one by one would cost 1 + 2 + ... + 100 = 5,050 word
        // comparisons per position.
        while (text.size() < 1000000)
            text += "a ";
        for (auto _ : state) {
            std::vector<detected_span> spans;
            detector.merge_imposed_terms(text, spans);
            benchmark::DoNotOptimize(spans);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    BENCHMARK(nested_terms)->Unit(benchmark::kMillisecond);
    BENCHMARK_CAPTURE(detect_letter, text_4k, 4096);
    BENCHMARK_CAPTURE(detect_letter, text_60k, 60000);
    BENCHMARK_CAPTURE(detect_letter, windows_200k, 200000);
    BENCHMARK(merge_terms);
}
BENCHMARK_MAIN();
