// The content interpreter on one content stream of 50 MB: text objects with
// font changes, kerned arrays and saved states, as a page of a long report
// would hold, interpreted into text runs. A second set times streams of
// 6 to 50 MB and fits the complexity, which must come out linear.
#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;

namespace
{
    // A document holding the page resources only; the content is passed to
    // the interpreter directly.
    const std::string& resources_document()
    {
        static const std::string bytes = [] {
            pdf_test::document d;
            d.add("<< /Type /Catalog /Pages 2 0 R >>");
            d.add("<< /Type /Pages /Kids [] /Count 0 >>");
            d.add("<< /Font << /F1 4 0 R /F2 5 0 R >> >>");
            d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
            d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
            return d.bytes();
        }();
        return bytes;
    }

    std::string content_of(std::size_t bytes)
    {
        const std::string block =
            "q 1 0 0 1 0 0 cm BT /F1 10 Tf 50 780 Td 12 TL (Page ligne : Zo\xE9 Martin, 12 rue de la Paix, 75002 Paris) Tj "
            "T* [(FR76) -250 (3000) -250 (6000) -250 (0112)] TJ /F2 11 Tf 0.5 Tc T* (Cabinet Durand & Fils) Tj ET Q\n";
        std::string out;
        out.reserve(bytes + block.size());
        while (out.size() < bytes) out += block;
        return out;
    }

    void interpret_once(benchmark::State& state, const std::string& content)
    {
        for (auto _ : state) {
            pdf_reader reader(resources_document());
            font_cache fonts;
            page_record page;
            std::uint64_t missing = 0;
            content_interpreter context(reader, fonts, page, &missing);
            context.interpret(content, &reader.object_at(3), matrix{}, 0);
            benchmark::DoNotOptimize(page.runs.data());
            state.counters["runs"] = static_cast<double>(page.runs.size());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    }

    void BM_Content50MB(benchmark::State& state)
    {
        static const std::string content = content_of(50u << 20);
        interpret_once(state, content);
    }
    BENCHMARK(BM_Content50MB)->Unit(benchmark::kMillisecond)->Iterations(2);

    void BM_ContentScaling(benchmark::State& state)
    {
        const std::string content = content_of(static_cast<std::size_t>(state.range(0)));
        interpret_once(state, content);
        state.SetComplexityN(state.range(0));
    }
    BENCHMARK(BM_ContentScaling)->RangeMultiplier(2)->Range(6 << 20, 48 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_MAIN();
