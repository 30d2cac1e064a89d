// "anonymize_text" through mvt_process on a generated text of about 10 MB:
// paragraphs of French and English prose holding imposed terms (names,
// projects, places) at a density of a few values per line, and the same text
// restored. Throughput is reported in bytes per second of input.
// MVT_MODEL_FILE names a tagger file the engine loads in place of the
// embedded model (tools/model_training).
#include "engine/interface/morvantel_engine.h"
#include "tools/model_training/model_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
    const char* const terms_json =
        "[{\"term\":\"Jeanne Martin\",\"type\":\"PERSON\"},{\"term\":\"Paul Girard\",\"type\":\"PERSON\"},"
        "{\"term\":\"Projet Orion\",\"type\":\"ORG\"},{\"term\":\"Atelier Vega\",\"type\":\"ORG\"},"
        "{\"term\":\"Banque du Rhone\",\"type\":\"ORG\"},{\"term\":\"Villeurbanne\",\"type\":\"LOCATION\"},"
        "{\"term\":\"Saint-Etienne\",\"type\":\"LOCATION\"},{\"term\":\"ACME-42\",\"type\":\"ID\"}]";

    const std::vector<std::string> values = {"Jeanne Martin", "Paul Girard",   "Projet Orion",
                                             "Atelier Vega",  "banque du Rhone", "Villeurbanne",
                                             "Saint-Etienne", "ACME-42"};

    const std::vector<std::string> words = {
        "le",       "rapport", "de",        "la",       "réunion", "du",       "comité",  "a",
        "été",      "envoyé",  "à",         "tous",     "les",     "membres",  "the",     "meeting",
        "was",      "held",    "on",        "Tuesday",  "and",     "minutes",  "follow",  "budget",
        "prévu",    "pour",    "l'année",   "suivante", "dossier", "numéro",   "projet",  "équipe",
        "contrat",  "signé",   "avec",      "client",   "délai",   "livraison", "semaine", "mois"};

    // About size bytes of text: lines of 8 to 20 words, one value in three
    // lines on average about two, paragraphs of 3 to 8 lines.
    std::string make_text(std::size_t size)
    {
        std::mt19937 random(12345);
        std::string text;
        text.reserve(size + 256);
        while (text.size() < size) {
            const int lines = 3 + static_cast<int>(random() % 6);
            for (int l = 0; l < lines; ++l) {
                const int count = 8 + static_cast<int>(random() % 13);
                for (int w = 0; w < count; ++w) {
                    if (w > 0)
                        text += ' ';
                    if (random() % 7 == 0)
                        text += values[random() % values.size()];
                    else
                        text += words[random() % words.size()];
                }
                text += ".\n";
            }
            text += '\n';
        }
        return text;
    }

    struct engine_holder
    {
        mvt_engine* engine = nullptr;
        engine_holder()
        {
            unsigned char key[32];
            for (int i = 0; i < 32; ++i)
                key[i] = static_cast<unsigned char>(i * 7 + 3);
            model_training::use_environment_model();
            engine = mvt_create(key, sizeof key, nullptr, nullptr);
            mvt_set_terms(engine, terms_json, std::char_traits<char>::length(terms_json), nullptr);
        }
        ~engine_holder() { mvt_destroy(engine); }
    };

    const std::string& sample()
    {
        static const std::string text = make_text(10 * 1000 * 1000);
        return text;
    }

    bool run(mvt_engine* engine, const char* request, const std::string& input, std::string* output)
    {
        mvt_buffer result{}, out{}, error{};
        const bool ok = mvt_process(engine, request, input.data(), input.size(), nullptr, nullptr, nullptr,
                                    &result, &out, &error) == 1;
        if (ok && output != nullptr)
            output->assign(reinterpret_cast<const char*>(out.data), out.size);
        mvt_free(&result);
        mvt_free(&out);
        mvt_free(&error);
        return ok;
    }

    void anonymize_text(benchmark::State& state, const char* request)
    {
        engine_holder holder;
        const std::string& text = sample();
        for (auto _ : state)
            if (!run(holder.engine, request, text, nullptr))
                state.SkipWithError("the operation failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    void bm_anonymize_text_tags(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\"}");
    }

    void bm_anonymize_text_substitutes(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\",\"tags\":false}");
    }

    // The detector alone (learning and finding, no replacement), for the
    // share of the detection in the figures above.
    void bm_detect(benchmark::State& state) { anonymize_text(state, "{\"operation\":\"detect\"}"); }

    void bm_restore_text(benchmark::State& state)
    {
        engine_holder holder;
        std::string protected_text;
        if (!run(holder.engine, "{\"operation\":\"anonymize_text\"}", sample(), &protected_text)) {
            state.SkipWithError("anonymize_text failed");
            return;
        }
        for (auto _ : state)
            if (!run(holder.engine, "{\"operation\":\"restore_text\"}", protected_text, nullptr))
                state.SkipWithError("restore_text failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * protected_text.size()));
    }
}

BENCHMARK(bm_anonymize_text_tags)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Eight callers at once, each on its own 10 MB (bytes per second summed).
BENCHMARK(bm_anonymize_text_tags)->Unit(benchmark::kMillisecond)->Threads(8)->UseRealTime();
BENCHMARK(bm_anonymize_text_substitutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_detect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_restore_text)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
