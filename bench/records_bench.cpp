// Writes of one protection and the lookups of one restore against the
// records database, with its own pragmas (write-ahead log, full sync).
//
// One protection writes a file record with 10 entries, 5 new pictures and
// 20 substitutes, both as substitutes met anywhere and as substitutes of the
// record's text, through the same calls and in the same order as the
// protect operation. The database lives in MVT_BENCH_DIR when it is set
// (pick a folder on the disk to measure), else in the temporary folder.
#include "service/records/records_database.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
    using namespace morvantel;

    constexpr int entries_per_file = 10;
    constexpr int pictures_per_file = 5;
    constexpr int substitutes_per_file = 20;

    class bench_folder
    {
    public:
        bench_folder()
        {
            const char* base = std::getenv("MVT_BENCH_DIR");
            std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
            std::string templ = (parent / "records-bench-XXXXXX").string();
            if (!mkdtemp(templ.data())) std::abort();
            path_ = templ;
        }
        ~bench_folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
        std::string db_path() const { return (path_ / "morvantel.db").string(); }

    private:
        std::filesystem::path path_;
    };

    std::string hex_of(std::uint64_t n, std::size_t width)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out(width, '0');
        for (std::size_t i = width; i-- > 0 && n; n >>= 4) out[i] = digits[n & 15];
        return out;
    }

    // The writes of protection number n.
    void write_protection(records_database& db, std::uint64_t n)
    {
        const std::string output = hex_of(n, 64);
        file_record existing;
        db.file_by_output(output, existing, ""); // the protect operation looks first
        for (int p = 0; p < pictures_per_file; ++p)
        {
            picture_record picture{hex_of(n * 16 + p, 16), hex_of(n * 16 + p, 64), "image/png",
                                   hex_of(n * 16 + p, 32), "", 0};
            db.add_picture(picture);
        }
        file_record r;
        r.source = "web";
        r.original_name = "contract-" + std::to_string(n) + ".zip";
        r.output_name = "contract-" + std::to_string(n) + ".protected.zip";
        r.original_sha256 = hex_of(n + 1, 64);
        r.output_sha256 = output;
        r.original_blob = hex_of(n, 32);
        r.original_size = 250'000;
        r.output_size = 240'000;
        r.kind = "zip";
        std::int64_t id = db.add_file(r);
        for (int p = 0; p < pictures_per_file; ++p) db.link_picture(id, hex_of(n * 16 + p, 16));
        std::vector<record_entry> entries;
        for (int e = 0; e < entries_per_file; ++e)
            entries.push_back({0, "doc" + std::to_string(e) + ".docx", "doc" + std::to_string(e) + ".docx",
                               hex_of(n * 16 + e, 63) + "e", "docx"});
        db.put_entries(id, entries);
        std::vector<substitute_pair> pairs;
        for (int s = 0; s < substitutes_per_file; ++s)
            pairs.push_back({"Name" + std::to_string(n) + "-" + std::to_string(s), "[[PERSON:" + hex_of(s, 4) + "]]"});
        db.touch_substitutes(pairs);
        db.add_text_substitutes(id, pairs);
    }

    void BM_protection_writes(benchmark::State& state)
    {
        bench_folder folder;
        records_database db(folder.db_path());
        std::uint64_t n = 1;
        for (auto _ : state) write_protection(db, n++);
        state.SetItemsProcessed(state.iterations());
        state.counters["protections/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_protection_writes)->Unit(benchmark::kMicrosecond)->UseRealTime();

    // The lookups of one restore of protection n: its record by output
    // digest, an entry by digest, its pictures, the tags of its substitutes
    // and the substitutes of its text.
    void BM_restore_lookups(benchmark::State& state)
    {
        bench_folder folder;
        records_database db(folder.db_path());
        const std::uint64_t stored = static_cast<std::uint64_t>(state.range(0));
        for (std::uint64_t n = 1; n <= stored; ++n) write_protection(db, n);
        std::uint64_t n = 0;
        for (auto _ : state)
        {
            const std::uint64_t k = 1 + (n++ * 7919) % stored;
            file_record r;
            bool found = db.file_by_output(hex_of(k, 64), r, "");
            record_entry e;
            found &= db.entry_by_digest(hex_of(k * 16 + 3, 63) + "e", e);
            for (int p = 0; p < pictures_per_file; ++p)
            {
                picture_record picture;
                found &= db.picture_by_id(hex_of(k * 16 + p, 16), picture);
            }
            for (int s = 0; s < substitutes_per_file; ++s)
                found &= !db.recent_tags("Name" + std::to_string(k) + "-" + std::to_string(s)).empty();
            found &= db.text_substitutes(r.id, false).size() == substitutes_per_file;
            if (!found) state.SkipWithError("a lookup found nothing");
            benchmark::DoNotOptimize(r);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["restores/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_restore_lookups)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK_MAIN();
