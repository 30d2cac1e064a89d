// Protecting a 100-page text PDF through the engine's C interface, against
// pdftotext reading the same file in the same run (a process per reading,
// as a user would call it). The aim: protection faster than pdftotext
// reads the document.
#include "engine/interface/morvantel_engine.h"

#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    const std::string& document()
    {
        static const std::string bytes = [] {
            pdf_test::document d;
            d.add("<< /Type /Catalog /Pages 2 0 R >>");
            std::string kids;
            const int pages = 100;
            for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
            d.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                  " /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
            d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
            for (int p = 0; p < pages; ++p) {
                std::string content = "BT /F1 10 Tf 14 TL 1 0 0 1 60 800 Tm ";
                for (int line = 0; line < 50; ++line)
                    content += line % 10 == 3 ? "(Dossier suivi par Jean Dupont, joignable au 06 12 34 56 78.) '\n"
                                              : "(Le rapport annuel presente les resultats de l'exercice et les projets.) '\n";
                content += "ET";
                d.add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
                d.add(pdf_test::stream_body("", content));
            }
            return d.bytes();
        }();
        return bytes;
    }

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

    void protect_pdf(benchmark::State& state)
    {
        const std::string& bytes = document();
        for (auto _ : state) {
            mvt_buffer result{}, output{}, error{};
            const int ok = mvt_process(engine(), R"({"operation":"anonymize","name":"rapport.pdf"})", bytes.data(), bytes.size(),
                                       nullptr, nullptr, nullptr, &result, &output, &error);
            if (ok != 1) state.SkipWithError("protection failed");
            benchmark::DoNotOptimize(output.data);
            mvt_free(&result);
            mvt_free(&output);
            mvt_free(&error);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    }

    void pdftotext_reads(benchmark::State& state)
    {
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
            state.SkipWithError("pdftotext is not installed");
            return;
        }
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "mvt_pdf_protect_bench.pdf";
        std::ofstream(file, std::ios::binary) << document();
        const std::string command = "pdftotext '" + file.string() + "' /dev/null";
        for (auto _ : state)
            if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document().size()));
        std::filesystem::remove(file);
    }
}

BENCHMARK(protect_pdf)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(pdftotext_reads)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_MAIN();
