// The document walk, the page layout and the page text on documents of 100
// and 1,000 pages of a letter (a heading, a form of labelled values and a
// paragraph of single-run lines); the complexity over the page count must
// come out linear.
#include "engine/formats/pdf/pdf_document_walk.h"
#include "engine/formats/pdf/pdf_page_layout.h"
#include "engine/formats/pdf/pdf_page_text.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_anonymizer_support.h"
#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using namespace dlib::pdf_impl;

namespace
{
    // Builds the PDF for a page count once and returns a reference to the cached bytes. An empty
    // string marks a count not built yet; std::map keeps its elements in place, so earlier
    // references stay valid when another count is added.
    const std::string& document_of(int pages)
    {
        static std::map<int, std::string> made;
        std::string& bytes = made[pages];
        if (!bytes.empty()) return bytes;
        std::string content = "BT /F1 16 Tf 1 0 0 1 72 790 Tm (Attestation de domicile) Tj /F1 11 Tf ";
        // Twenty form rows, 14 units apart: the label at x 72 and its value at x 200, both at the
        // same height, from y 750 down to 750 - 14 * 19 = 484.
        for (int i = 0; i < 20; ++i)
            content += "1 0 0 1 72 " + std::to_string(750 - 14 * i) + " Tm (Nom :) Tj 1 0 0 1 200 " + std::to_string(750 - 14 * i) +
                       " Tm (Durand) Tj ";
        content += "1 0 0 1 72 400 Tm 14 TL ";
        // The ' operator moves down by the TL leading before it shows its string, so starting from
        // y 400 the first line lands at 386 and the twentieth at 120.
        for (int i = 0; i < 20; ++i) content += "(Je soussign\xE9 Jean-Marie Durand certifie sur l'honneur que Madame) ' ";
        content += "ET";
        pdf_test::document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        // The object numbers are written by hand and rest on the order of the add calls: 1
        // catalog, 2 page tree, 3 font, 4 content, then the pages. A hundred pages take 5 to 104;
        // an object added before them would shift these references.
        for (int p = 0; p < pages; ++p) kids += std::to_string(5 + p) + " 0 R ";
        d.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
              " /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
        d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        d.add(pdf_test::stream_body("", content));
        // The pages share content stream 4 and inherit the font and the MediaBox from the page
        // tree, so documents of different lengths differ just in page count.
        for (int p = 0; p < pages; ++p) d.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
        bytes = d.bytes();
        return bytes;
    }

    void walk_layout_text(benchmark::State& state)
    {
        const std::string& bytes = document_of(static_cast<int>(state.range(0)));
        std::size_t units_made = 0;
        const dlib::pdf_anonymizer anonymizer = pdf_test::anonymizer_fixture::shared().make();
        for (auto _ : state) {
            // The reader is built inside the loop, so opening the document is timed along with the
            // walk, the layout and the text; the anonymizer above is made once, outside the
            // timing.
            pdf_reader reader(bytes);
            const walk_result walk = document_walk(reader, nullptr, nullptr);
            const auto pages = layout_pages(walk, nullptr);
            std::vector<page_text_unit> units;
            for (std::size_t p = 0; p < pages.size(); ++p) page_text_units(anonymizer, p, pages[p], units);
            // Overwritten on each pass, so the counter reports the units of one document and not a
            // sum over the iterations.
            units_made = units.size();
            benchmark::DoNotOptimize(units.data());
        }
        state.counters["units"] = static_cast<double>(units_made);
        state.SetComplexityN(state.range(0));
    }
}

BENCHMARK(walk_layout_text)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();
