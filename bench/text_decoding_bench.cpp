// The two views every rule pass builds first, on about 1 MB of French and
// English prose (an accented letter about every 28 bytes, as in the prose of
// bench_anonymize_text): the decoding of its UTF-8 with the normalisation,
// and its words. Throughput is reported in bytes per second of input.
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/utf8_text.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    const std::string& prose()
    {
        static const std::string text = [] {
            const std::vector<std::string> words = {
                "le",      "la",       "de",       "du",      "projet",  "réunion", "comité",  "numéro",
                "été",     "prévu",    "envoyé",   "signé",   "semaine", "mois",    "client",  "contrat",
                "the",     "meeting",  "follow",   "held",    "was",     "and",     "minutes", "budget",
                "Jeanne",  "Martin",   "Saint-Etienne",       "Villeurbanne",      "ACME-42", "à",
                "livraison", "dossier", "avec",    "suivante", "rapport", "l'année", "Orion",   "Vega"};
            std::mt19937 random(7);
            std::string built;
            while (built.size() < 1000000) {
                const std::size_t count = 6 + random() % 12;
                for (std::size_t k = 0; k < count; ++k) {
                    if (k != 0)
                        built += ' ';
                    built += words[random() % words.size()];
                }
                built += random() % 3 == 0 ? ".\n\n" : ".\n";
            }
            return built;
        }();
        return text;
    }

    void bm_decode_prose(benchmark::State& state)
    {
        const std::string& text = prose();
        for (auto _ : state) {
            const decoded_text decoded(text, true);
            benchmark::DoNotOptimize(decoded.code_points.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }
    BENCHMARK(bm_decode_prose)->Unit(benchmark::kMillisecond);

    void bm_tokenize_prose(benchmark::State& state)
    {
        const std::string& text = prose();
        const decoded_text decoded(text, true);
        for (auto _ : state) {
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            benchmark::DoNotOptimize(words.list().data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }
    BENCHMARK(bm_tokenize_prose)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
