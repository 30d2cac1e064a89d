// The engine's deflate and inflate against system zlib at level 6, on a mixed
// corpus of at least 20 MB: the prose and text files of the folder that
// MVT_TEXT_CORPUS names (default: the shared documents folder beside the
// source tree; the text set is skipped when it is absent), a generated set of spreadsheet and document
// XML parts, and a generated binary set. Reports MB/s of the uncompressed
// bytes and the compressed size relative to the input.
#include "engine/formats/archive/deflate.h"
#include "engine/formats/archive/inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using corpus = std::vector<std::string>;

    // Returns the content of each .md file below the folder, or an empty set when there is no such
    // folder. The two run functions take an empty set as the sign to skip, so nothing is reported
    // as an error here.
    corpus text_set()
    {
        corpus files;
        const char* named = std::getenv("MVT_TEXT_CORPUS");
        // A variable that is set but empty counts as unset, and the default folder is used.
        const std::filesystem::path folder =
            named && *named ? std::filesystem::path(named) : std::filesystem::path(MVT_SOURCE_DIR) / ".." / "shared";
        std::error_code ec;
        // The overload with an error code answers false for a missing folder instead of throwing.
        if (!std::filesystem::is_directory(folder, ec)) return files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
            if (!e.is_regular_file() || e.path().extension() != ".md") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            files.push_back(s.str());
        }
        return files;
    }

    // Worksheet and document parts in the shape Office writes them.
    corpus xml_set()
    {
        static const char* names[] = {"Martin", "Dubois", "Rossi", "Schmidt", "Garcia", "Lefebvre", "Bianchi",
                                      "Muller", "Lopez", "Moreau", "Ricci", "Weber", "Fernandez", "Laurent"};
        static const char* cities[] = {"Paris", "Lyon", "Milano", "Berlin", "Madrid", "Toulouse", "Napoli", "Hamburg"};
        // The fixed seed gives the same parts on each run of a build, so that sizes and rates can
        // be compared between runs.
        std::mt19937 rng(7);
        corpus files;
        for (int f = 0; f < 8; ++f) {
            std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
            // The size is tested between rows, so a part ends on a whole row, a little over
            // 1,000,000 bytes. With the six documents below, the set holds 14 parts, about 14 MB.
            for (int row = 1; s.size() < 1'000'000; ++row) {
                s += "<row r=\"" + std::to_string(row) + "\" spans=\"1:6\">";
                for (int col = 0; col < 6; ++col) {
                    // One letter for the column, then the row: column 2 of row 7 is "C7". This
                    // holds for up to 26 columns.
                    const std::string ref = std::string(1, static_cast<char>('A' + col)) + std::to_string(row);
                    // Columns A and D hold an index into the shared strings (t="s"), the other
                    // four a styled decimal number.
                    if (col % 3 == 0)
                        s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(rng() % 5000) + "</v></c>";
                    else
                        s += "<c r=\"" + ref + "\" s=\"" + std::to_string(col) + "\"><v>" +
                             std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100) + "</v></c>";
                }
                s += "</row>";
            }
            files.push_back(s + "</sheetData></worksheet>");
        }
        for (int f = 0; f < 6; ++f) {
            std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
                            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
            while (s.size() < 1'000'000) {
                s += "<w:p w:rsidR=\"00" + std::to_string(100000 + rng() % 900000) +
                     "\"><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:lang w:val=\"fr-FR\"/></w:rPr><w:t "
                     "xml:space=\"preserve\">";
                // The count is drawn once, in the loop's first clause: 5 to 34 words for each
                // paragraph.
                for (int w = 0, n = 5 + static_cast<int>(rng() % 30); w < n; ++w) {
                    // Four draws in six fall to the default phrase, so about two thirds of the
                    // entries repeat and compress well. The divisors 14 and 8 are the lengths of
                    // the arrays above and must change with them.
                    switch (rng() % 6) {
                        case 0: s += names[rng() % 14]; break;
                        case 1: s += cities[rng() % 8]; break;
                        case 2: s += std::to_string(rng() % 10000); break;
                        default: s += "le dossier de la personne"; break;
                    }
                    s += ' ';
                }
                s += "</w:t></w:r></w:p>";
            }
            files.push_back(s + "</w:body></w:document>");
        }
        return files;
    }

    // Numeric tables, code-like records with small integers, and a share of
    // already-compressed (random) bytes, as pictures and archives hold them.
    corpus binary_set()
    {
        std::mt19937 rng(11);
        corpus files;
        {
            std::string s;
            double x = 0;
            while (s.size() < 2'000'000) {
                // A slow walk: neighbouring floats lie close together, so their high bytes often
                // repeat while the low ones vary.
                x += std::sin(static_cast<double>(s.size())) * 0.01;
                float v = static_cast<float>(x);
                s.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
            files.push_back(s);
        }
        {
            std::string s;
            while (s.size() < 2'000'000) {
                // The shift binds tighter than the or: draws of 5 and 0x123 give 0x48050123. The
                // top byte is constant and the fields are small, which leaves short repeats to
                // find.
                std::uint32_t op = 0x48000000u | (rng() % 64) << 16 | (rng() % 4096);
                s.append(reinterpret_cast<const char*>(&op), 4);
                // The length is given because the literal starts with zero bytes; read as a C
                // string it would add nothing.
                if (rng() % 8 == 0) s.append("\x00\x00\x00\x00\x90\x90", 6);
            }
            files.push_back(s);
        }
        {
            std::string s(1'500'000, '\0');
            // Only the low eight bits of each draw are kept. Such bytes hardly compress, so this
            // file shows what incompressible data costs.
            for (auto& c : s) c = static_cast<char>(rng());
            files.push_back(s);
        }
        {
            // Picture rows: smooth gradients with noise.
            std::string s;
            // The size is tested once a row, so the picture has 1465 rows of 1024 bytes, 1,500,160
            // in all. The gradient passes 255 and wraps: (1023 + 1464) / 8 is 310, stored as 54
            // before the noise.
            for (int y = 0; s.size() < 1'500'000; ++y)
                for (int x = 0; x < 1024; ++x) s.push_back(static_cast<char>((x + y) / 8 + rng() % 3));
            files.push_back(s);
        }
        return files;
    }

    // Built once, on the first call, and kept to the end of the program, so the references handed
    // out stay valid. That first call comes before a timed loop, so building the sets is not
    // measured.
    const std::map<std::string, corpus>& sets()
    {
        static const std::map<std::string, corpus> all = [] {
            std::map<std::string, corpus> m;
            m["text"] = text_set();
            m["xml"] = xml_set();
            m["binary"] = binary_set();
            corpus everything;
            // "all" is added after this loop, so it does not contain itself. Without the text
            // folder it holds the other two sets, about 21 MB, and its figures are then not
            // comparable with those of a run that has the text.
            for (const auto& [name, files] : m) everything.insert(everything.end(), files.begin(), files.end());
            m["all"] = everything;
            return m;
        }();
        return all;
    }

    std::string zlib_deflate(const std::string& in, int level)
    {
        z_stream z{};
        // Negative window bits mean a raw deflate stream with a 32 KB window, without zlib header
        // or checksum. inflate_run hands these streams to inflate_raw, so the format must stay
        // raw.
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the settings, so it is asked for after the initialisation. A buffer
        // of that size lets a single Z_FINISH call write the whole stream.
        std::string out(deflateBound(&z, in.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    // The size must be that of the original data: there is no loop that enlarges the buffer. If
    // the stream ends early the string is cut to what was produced, which inflate_run notices by
    // its length.
    std::string zlib_inflate(const std::string& in, std::size_t size)
    {
        z_stream z{};
        inflateInit2(&z, -15);
        std::string out(size, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }

    using compressor = std::function<std::string(const std::string&)>;
    // The names are those main puts into the benchmark names and passes on; at() throws for
    // another one. Both entries use level 6, as does the name "deflate6".
    const std::map<std::string, compressor> compressors = {
        {"ours", [](const std::string& s) { return dlib::deflate_compress(s, 6); }},
        {"zlib", [](const std::string& s) { return zlib_deflate(s, 6); }},
    };

    void deflate_run(benchmark::State& state, const std::string& set, const std::string& engine)
    {
        const corpus& files = sets().at(set);
        if (files.empty()) {
            state.SkipWithError("the text corpus folder is absent");
            return;
        }
        std::size_t in_bytes = 0, out_bytes = 0;
        for (auto _ : state) {
            // Set back on each pass, so that after the loop they hold the bytes of one pass; the
            // rate below multiplies them by the number of passes.
            in_bytes = out_bytes = 0;
            for (const auto& f : files) {
                const std::string c = compressors.at(engine)(f);
                benchmark::DoNotOptimize(c.data());
                in_bytes += f.size();
                out_bytes += c.size();
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in_bytes));
        state.counters["input_MB"] = static_cast<double>(in_bytes) / 1e6;
        // Lower is better: 10 MB compressed to 4 MB gives 40.
        state.counters["ratio_pct"] = 100.0 * static_cast<double>(out_bytes) / static_cast<double>(in_bytes);
    }

    void inflate_run(benchmark::State& state, const std::string& set, const std::string& engine)
    {
        const corpus& files = sets().at(set);
        if (files.empty()) {
            state.SkipWithError("the text corpus folder is absent");
            return;
        }
        std::vector<std::string> compressed;
        std::size_t in_bytes = 0;
        for (const auto& f : files) {
            // zlib makes the streams for both decoders, before the timed loop, so the two read
            // identical input and the engine's own compressor has no part in the result.
            compressed.push_back(zlib_deflate(f, 6));
            in_bytes += f.size();
        }
        for (auto _ : state) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                // A new string for each file, so both decoders pay for their output memory within
                // the measured time.
                std::string out;
                if (engine == "ours") dlib::inflate_raw(compressed[i].data(), compressed[i].size(), files[i].size(), nullptr, out);
                else out = zlib_inflate(compressed[i], files[i].size());
                benchmark::DoNotOptimize(out.data());
                // Only the length is compared, which costs next to nothing inside the timed loop;
                // the content is not checked here.
                if (out.size() != files[i].size()) state.SkipWithError("inflated size differs");
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in_bytes));
    }
}

int main(int argc, char** argv)
{
    // Four sets, two engines and two directions give 16 benchmarks, named like
    // "deflate6/xml/ours". They are registered at run time, which must come before
    // RunSpecifiedBenchmarks.
    for (const char* set : {"text", "xml", "binary", "all"})
        for (const char* engine : {"ours", "zlib"}) {
            benchmark::RegisterBenchmark((std::string("deflate6/") + set + "/" + engine).c_str(),
                                         [=](benchmark::State& s) { deflate_run(s, set, engine); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("inflate/") + set + "/" + engine).c_str(),
                                         [=](benchmark::State& s) { inflate_run(s, set, engine); })
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
