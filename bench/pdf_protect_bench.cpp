// Protecting a 100-page text PDF through the engine's C interface, against
// pdftotext reading the same file in the same run (a process per reading,
// as a user would call it). The aim: protection faster than pdftotext
// reads the document.
#include "engine/interface/morvantel_engine.h"

#include "bench/pdf_bench_document.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    const std::string& document() { return pdf_bench::report_document(); }

    // Creates the engine and sets its terms on the first call; later calls return the same
    // pointer, so the iterations share one engine.
    mvt_engine* engine()
    {
        static mvt_engine* e = [] {
            const std::string key(32, '\x42');
            mvt_engine* made = mvt_create(key.data(), key.size(), nullptr, nullptr);
            const char* terms = R"([{"term":"Jean Dupont","type":"PERSON"}])";
            mvt_set_terms(made, terms, std::strlen(terms), nullptr);
            return made;
        }();
        return e;
    }

    // Times one whole mvt_process call per iteration, from the bytes in memory to the output
    // buffer.
    void protect_pdf(benchmark::State& state)
    {
        const std::string& bytes = document();
        for (auto _ : state) {
            // Fresh zeroed buffers for each call, since the engine fills them and the three
            // mvt_free calls below release them before the next iteration.
            mvt_buffer result{}, output{}, error{};
            const int ok = mvt_process(engine(), R"({"operation":"anonymize","name":"rapport.pdf"})", bytes.data(), bytes.size(),
                                       nullptr, nullptr, nullptr, &result, &output, &error);
            if (ok != 1) state.SkipWithError("protection failed");
            benchmark::DoNotOptimize(output.data);
            mvt_free(&result);
            mvt_free(&output);
            mvt_free(&error);
        }
        // Counts input bytes, as the pdftotext row does, so the two throughputs can be compared
        // directly.
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    }

    void pdftotext_reads(benchmark::State& state)
    {
        // The shell's "command -v" answers 0 when the program is on the path; otherwise the row is
        // skipped before any file is written.
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
            state.SkipWithError("pdftotext is not installed");
            return;
        }
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "mvt_pdf_protect_bench.pdf";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before pdftotext opens it.
        std::ofstream(file, std::ios::binary) << document();
        const std::string command = "pdftotext '" + file.string() + "' /dev/null";
        for (auto _ : state)
            if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document().size()));
        std::filesystem::remove(file);
    }
}

BENCHMARK(protect_pdf)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
// pdftotext works in a child process, whose processor time is not in this process's own CPU clock,
// so real time is measured; protect_pdf uses it too, to keep both rows on one scale.
BENCHMARK(pdftotext_reads)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_MAIN();
