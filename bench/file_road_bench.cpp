// "anonymize" and "restore" of a ZIP archive through mvt_process: members of
// a few hundred bytes of text holding imposed terms and e-mail addresses, in
// 50 folders named after persons. Reported per archive and per member.
#include "engine/formats/archive/zip_writer.h"
#include "engine/interface/morvantel_engine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
    // These are the names that make_zip writes into folder names and texts; a name changed in one
    // place must change in the other to remain an imposed term.
    const char* const terms_json =
        "[{\"term\":\"Jeanne Martin\",\"type\":\"PERSON\"},{\"term\":\"Paul Girard\",\"type\":\"PERSON\"},"
        "{\"term\":\"Atelier Vega\",\"type\":\"ORG\"}]";

    std::string make_zip(int members)
    {
        dlib::zip_archive_writer writer(6);
        for (int i = 0; i < members; ++i)
            writer.add((i % 2 ? "Jeanne Martin " : "Paul Girard ") + std::to_string(i % 50) + "/lettre " +
                           std::to_string(i) + ".txt",
                       "Bonjour Jeanne Martin,\nle devis d'Atelier Vega numero " + std::to_string(i) +
                           " est joint. Ecrire a paul.girard@example.com.\n",
                       true);
        return writer.finish();
    }

    // The caller owns the engine and ends it with mvt_destroy.
    mvt_engine* make_engine()
    {
        const std::string key(32, '\x11');
        mvt_engine* engine = mvt_create(key.data(), key.size(), nullptr, nullptr);
        mvt_set_terms(engine, terms_json, std::strlen(terms_json), nullptr);
        return engine;
    }

    std::string run(mvt_engine* engine, const char* request, const std::string& input)
    {
        mvt_buffer result{}, output{}, error{};
        // Any answer but 1 stops the program, so a failed call cannot pass for a fast one.
        if (mvt_process(engine, request, input.data(), input.size(), nullptr, nullptr, nullptr, &result, &output,
                        &error) != 1)
            std::abort();
        // The bytes are copied out before mvt_free releases the buffer that holds them; this copy
        // is part of the measured time.
        std::string out(reinterpret_cast<const char*>(output.data), output.size);
        mvt_free(&result);
        mvt_free(&output);
        mvt_free(&error);
        return out;
    }

    void zip_anonymize(benchmark::State& state)
    {
        mvt_engine* engine = make_engine();
        const std::string zip = make_zip(static_cast<int>(state.range(0)));
        for (auto _ : state)
            benchmark::DoNotOptimize(run(engine, "{\"operation\":\"anonymize\",\"name\":\"a.zip\"}", zip));
        state.SetItemsProcessed(state.iterations() * state.range(0));
        // This counts the bytes of the archive as stored, not those of the texts once unpacked.
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(zip.size()));
        mvt_destroy(engine);
    }

    void zip_restore(benchmark::State& state)
    {
        mvt_engine* engine = make_engine();
        // The same engine makes the anonymized archive before timing starts, so the restore works
        // under the key and terms that produced it.
        const std::string zip = run(engine, "{\"operation\":\"anonymize\",\"name\":\"a.zip\"}",
                                    make_zip(static_cast<int>(state.range(0))));
        for (auto _ : state)
            benchmark::DoNotOptimize(run(engine, "{\"operation\":\"restore\",\"name\":\"a.zip\"}", zip));
        state.SetItemsProcessed(state.iterations() * state.range(0));
        mvt_destroy(engine);
    }
}

// The argument is the number of members: 100 puts 2 in each folder, 10000 puts 200.
BENCHMARK(zip_anonymize)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_restore)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
