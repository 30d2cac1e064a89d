// The PDF reader against qpdf in the same run. A 500-page document made by
// reportlab (and its copy with object streams made by qpdf) is read whole:
// every object that the cross-reference data lists, and every stream
// decoded. qpdf --check reads the same file, process start included, as the
// reference. A second set times documents of 12,500 to 200,000 objects in
// object streams and fits the complexity, which must come out linear.
// The files are made in a temporary folder; the qpdf rows are skipped when
// qpdf or python3-reportlab is missing.
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    // Reads in binary mode, so the bytes and their offsets stay as they are on disk. A file that
    // can't be opened gives an empty string.
    std::string read_file(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Created on the first call and named after the process id, so two runs at the same time write
    // to separate folders. main removes it at the end.
    const fs::path& folder()
    {
        static const fs::path f = [] {
            fs::path p = fs::temp_directory_path() / ("mvt-pdf-bench-" + std::to_string(::getpid()));
            fs::create_directories(p);
            return p;
        }();
        return f;
    }

    // The 500-page documents; empty when the tools are missing.
    const std::vector<std::string>& documents()
    {
        // Built once, on first use. The order matters: index 0 is the plain document and index 1
        // its copy with object streams, and the benchmarks below are registered with those
        // indices.
        static const std::vector<std::string> names = [] {
            std::vector<std::string> made;
            const fs::path script = folder() / "make.py";
            // The unnamed stream closes at the end of the statement, so the script is fully on
            // disk before python3 runs it.
            std::ofstream(script) << R"PY(
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1])
c.setTitle('Relevés de comptes')
for p in range(500):
    c.setFont('Helvetica', 10)
    for line in range(50):
        c.drawString(50, 800 - 15 * line, 'Page %d ligne %d : Zoé Martin, 12 rue de la Paix, 75002 Paris, FR76 3000 6000 0112' % (p, line))
    c.linkURL('https://example.org/%d' % p, (50, 40, 200, 55))
    c.bookmarkPage('p%d' % p)
    c.addOutlineEntry('Page %d' % p, 'p%d' % p)
    c.showPage()
c.save()
)PY";
            const fs::path plain = folder() / "pages500.pdf";
            const fs::path objstm = folder() / "pages500-objstm.pdf";
            // Without the first document there is nothing for qpdf to convert, so the list is
            // returned empty and the rows for both indices are skipped.
            if (std::system(("/usr/bin/python3 " + script.string() + " " + plain.string() + " >/dev/null 2>&1").c_str()) != 0)
                return made;
            made.push_back(plain.string());
            // When this conversion fails the list keeps its one plain entry, and just the rows
            // with index 1 are skipped.
            if (std::system(("qpdf --object-streams=generate " + plain.string() + " " + objstm.string() +
                             " >/dev/null 2>&1").c_str()) == 0)
                made.push_back(objstm.string());
            return made;
        }();
        return names;
    }

    // Opens the bytes with a new reader, so no parsed object is carried over from an earlier
    // iteration, then fetches each object listed in the cross-reference data.
    std::size_t read_everything(const std::string& bytes)
    {
        dlib::pdf_impl::pdf_reader reader(bytes);
        std::size_t total = 0;
        for (const auto& [number, entry] : reader.xref()) {
            const auto& value = reader.object_at(number);
            // A stream counts for its decoded length and any other object for 1. The total goes to
            // DoNotOptimize in the callers, which keeps the compiler from dropping the work.
            if (value.is_stream()) total += dlib::pdf_impl::decode_stream(reader, value).size();
            else total += 1;
        }
        return total;
    }

    // The file is read into memory before the loop, so disk access is not part of the reader's
    // time. The index is checked against the list first, because documents() may hold fewer than
    // two names.
    void pdf_reader_whole_document(benchmark::State& state, std::size_t index)
    {
        if (documents().size() <= index) return state.SkipWithError("qpdf or python3-reportlab missing");
        const std::string bytes = read_file(documents()[index]);
        for (auto _ : state) benchmark::DoNotOptimize(read_everything(bytes));
        // The rate is over the size of the file, not over the decoded streams, as in qpdf_check.
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    }

    // Each iteration starts a shell and a qpdf process on the file, so the time includes both
    // starts and the reading from disk.
    void qpdf_check(benchmark::State& state, std::size_t index)
    {
        if (documents().size() <= index) return state.SkipWithError("qpdf or python3-reportlab missing");
        const std::string command = "qpdf --check " + documents()[index] + " >/dev/null 2>&1";
        const auto size = fs::file_size(documents()[index]);
        for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    }

    // Writes the low width bytes of v, highest first, as the fields of a cross-reference stream
    // are stored. For example be(300, 2) gives the bytes 01 2C; bits above the width are dropped.
    std::string be(std::uint64_t v, int width)
    {
        std::string s;
        for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    }

    // n small dictionaries in object streams of 100 each, with a
    // cross-reference stream; objects 1 (catalog) and 2 (pages) are plain.
    std::string objects_in_streams(int n)
    {
        const int per_stream = 100;
        // Rounds up, so a partly filled last stream is counted: n = 250 gives (250 + 99) / 100 = 3
        // streams.
        const int streams = (n + per_stream - 1) / per_stream;
        std::string out = "%PDF-1.7\n";
        // Indexed by object number. The entries of objects kept inside streams stay 0 and are not
        // read, since their rows name a stream and not an offset.
        std::vector<std::uint64_t> offsets(static_cast<std::size_t>(3 + n + streams + 1), 0);
        offsets[1] = out.size();
        out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        offsets[2] = out.size();
        out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        // Numbers are laid out in blocks: 1 and 2, the n entries from 3, the object streams, then
        // the cross-reference stream. With n = 250 the entries are 3 to 252, the streams 253 to
        // 255 and the cross-reference stream 256.
        const int first_stream = 3 + n;
        for (int s = 0; s < streams; ++s) {
            std::string header, body;
            for (int k = 0; k < per_stream && s * per_stream + k < n; ++k) {
                const int number = 3 + s * per_stream + k;
                // The header lists pairs of object number and offset, counted from the start of
                // the body. The offset must therefore be taken before the object's text is
                // appended.
                header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
                body += "<< /Kind /Entry /Index " + std::to_string(number) + " /Next " + std::to_string(number + 1) +
                        " 0 R /Name (entry " + std::to_string(number) + ") /Box [0 0 612 792] >>\n";
            }
            const std::string data = header + body;
            // Recorded just before the object is appended, so it points at the first digit of its
            // number.
            offsets[static_cast<std::size_t>(first_stream + s)] = out.size();
            // /First is the header's length, where the objects begin in the data. /N is 100 except
            // in the last stream, which may hold fewer: with n = 250 it is min(100, 250 - 200) =
            // 50.
            out += std::to_string(first_stream + s) + " 0 obj\n<< /Type /ObjStm /N " +
                   std::to_string(std::min(per_stream, n - s * per_stream)) + " /First " +
                   std::to_string(header.size()) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream\nendobj\n";
        }
        const int xref_number = first_stream + streams;
        const std::uint64_t xref = out.size();
        // Row 0 is the head of the free list: type 0, next free object 0, generation 65535. Each
        // row takes 1 + 4 + 2 = 7 bytes, which must agree with the /W array below.
        std::string rows = be(0, 1) + be(0, 4) + be(0xFFFF, 2);
        for (int number = 1; number < xref_number; ++number) {
            // Type 2 rows give the containing stream and the index within it. With n = 250, object
            // 157 gives 154 / 100 = 1 and 154 % 100 = 54: stream 254, index 54. The other rows are
            // of type 1, with a byte offset and generation 0.
            if (number >= 3 && number < first_stream)
                rows += be(2, 1) + be(static_cast<std::uint64_t>(first_stream + (number - 3) / per_stream), 4) +
                        be(static_cast<std::uint64_t>((number - 3) % per_stream), 2);
            else
                rows += be(1, 1) + be(offsets[static_cast<std::size_t>(number)], 4) + be(0, 2);
        }
        // The cross-reference stream lists itself too. Its offset was taken before it is appended,
        // and startxref repeats the same value; /Size is one more than this highest number.
        rows += be(1, 1) + be(xref, 4) + be(0, 2);
        out += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Size " + std::to_string(xref_number + 1) +
               " /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

    // The document is generated before the loop, so the time covers reading alone; the complexity
    // is fitted over the number of entries, not over the bytes.
    void pdf_reader_object_streams(benchmark::State& state)
    {
        const std::string bytes = objects_in_streams(static_cast<int>(state.range(0)));
        for (auto _ : state) benchmark::DoNotOptimize(read_everything(bytes));
        state.SetComplexityN(state.range(0));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    }
}

BENCHMARK_CAPTURE(pdf_reader_whole_document, pages500, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qpdf_check, pages500, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pdf_reader_whole_document, pages500_object_streams, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qpdf_check, pages500_object_streams, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Range takes its two ends and the powers of the multiplier between them, so the sizes are 12500,
// 16384, 32768, 65536, 131072 and 200000, not doublings of 12500.
BENCHMARK(pdf_reader_object_streams)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Written out in place of BENCHMARK_MAIN so that the temporary folder can be deleted after the
// last benchmark has used its files.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The overload with an error code reports a failed removal through ec instead of throwing, so
    // it doesn't change the exit status.
    fs::remove_all(folder(), ec);
    return 0;
}
