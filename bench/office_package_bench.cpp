// Office packages: reading and writing a package that holds one part of
// 100 MB (an XML part and, apart, a binary part), and protecting through
// document_job::process a Word package of 10,000 small parts and one whose
// main part holds 10 MB of paragraphs. Throughput is in bytes per second of
// the uncompressed parts.
#include "engine/detect/frame/tag_shield.h"
#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/office/ooxml_package.h"
#include "engine/interface/document_job.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_impl.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

namespace
{
    const std::string w_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

    std::string package_of(const std::string& document, const std::vector<std::pair<std::string, std::string>>& extra)
    {
        dlib::zip_archive_writer writer(1);
        writer.add("[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>",
                   true);
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>",
                   true);
        writer.add("word/document.xml", document, true);
        for (const auto& [name, data] : extra)
            writer.add(name, data, true);
        return writer.finish();
    }

    std::string paragraphs(std::size_t size)
    {
        std::string body = "<w:document xmlns:w=\"" + w_ns + "\"><w:body>";
        for (std::size_t i = 0; body.size() < size; ++i)
            body += "<w:p><w:r><w:t xml:space=\"preserve\">Le dossier " + std::to_string(i) +
                    " de Jeanne Martin </w:t></w:r><w:r><w:t>est suivi par contact" + std::to_string(i % 97) +
                    "@example.com.</w:t></w:r></w:p>";
        return body + "</w:body></w:document>";
    }

    const std::string& sample(int which)
    {
        static std::map<int, std::string> samples;
        auto& s = samples[which];
        if (!s.empty())
            return s;
        if (which == 0) {
            s = package_of(paragraphs(1000), {{"word/big.xml", "<big>" + std::string(100 << 20, 'a') + "</big>"}});
        } else if (which == 1) {
            std::string binary(100 << 20, '\0');
            for (std::size_t i = 0; i < binary.size(); ++i)
                binary[i] = static_cast<char>((i * 2654435761u) >> 13);
            s = package_of(paragraphs(1000), {{"word/embeddings/big.bin", binary}});
        } else if (which == 2) {
            std::vector<std::pair<std::string, std::string>> extra;
            for (int i = 0; i < 10000; ++i)
                extra.push_back({"customXml/item" + std::to_string(i) + ".xml", "<item>Jeanne Martin</item>"});
            s = package_of(paragraphs(1000), extra);
        } else {
            s = package_of(paragraphs(10 << 20), {});
        }
        return s;
    }

    void BM_read_write_large_part(benchmark::State& state)
    {
        const std::string& input = sample(static_cast<int>(state.range(0)));
        for (auto _ : state) {
            dlib::ooxml_package package(input, dlib::zip_limits());
            benchmark::DoNotOptimize(package.write(6));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (100 << 20));
    }

    void BM_protect_word_package(benchmark::State& state)
    {
        static morvantel::engine engine(std::string(32, '\x42'), {});
        engine.set_terms({{"Jeanne Martin", "PERSON", false}});
        const std::string& input = sample(static_cast<int>(state.range(0)));
        auto& inner = engine.implementation();
        for (auto _ : state) {
            dlib::pii_detector detector(inner.make_detector_options(), dlib::tag_verifier_of(*inner.pseudonymizer));
            document_job job(*inner.pseudonymizer, &detector);
            document_report report;
            benchmark::DoNotOptimize(job.process(input, dlib::document_format::docx, report, false));
        }
    }
}

// 0: a 100 MB XML part, 1: a 100 MB binary part.
BENCHMARK(BM_read_write_large_part)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
// 2: 10,000 parts, 3: a main part of 10 MB.
BENCHMARK(BM_protect_word_package)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
