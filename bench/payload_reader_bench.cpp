// Extraction of a 200 MB payload member: throughput, and the heap in use
// while it streams (it stays at the one output buffer and the inflater,
// whatever the member's size).
#include "setup/zip_reader.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string>
#include <zlib.h>

namespace
{
    using namespace morvantel::setup;

    constexpr std::size_t member_size = 200u << 20;

    // Small blocks and the large ones malloc maps apart.
    std::size_t heap_in_use()
    {
        auto m = mallinfo2();
        return m.uordblks + m.hblkhd;
    }

    void put16(std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
    void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF); put16(s, v >> 16); }

    // One deflated member of text-like bytes, in a complete archive.
    const std::string& payload()
    {
        static const std::string archive = [] {
            std::string content(member_size, '\0');
            std::uint32_t seed = 1;
            for (auto& c : content) { seed = seed * 1103515245u + 12345u; c = char('a' + (seed >> 16) % 20); }
            std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
            std::string data(compressBound(uLong(content.size())), '\0');
            z_stream z{};
            deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(content.data());
            z.avail_in = uInt(content.size());
            z.next_out = reinterpret_cast<Bytef*>(data.data());
            z.avail_out = uInt(data.size());
            deflate(&z, Z_FINISH);
            data.resize(z.total_out);
            deflateEnd(&z);
            std::string out, dir;
            put32(out, 0x04034B50); put16(out, 20); put16(out, 0); put16(out, 8); put32(out, 0);
            put32(out, crc); put32(out, std::uint32_t(data.size())); put32(out, std::uint32_t(member_size));
            put16(out, 1); put16(out, 0); out += "m"; out += data;
            put32(dir, 0x02014B50); put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, 8); put32(dir, 0);
            put32(dir, crc); put32(dir, std::uint32_t(data.size())); put32(dir, std::uint32_t(member_size));
            put16(dir, 1); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0); put32(dir, 0); put32(dir, 0);
            dir += "m";
            std::uint32_t at = std::uint32_t(out.size());
            out += dir;
            put32(out, 0x06054B50); put16(out, 0); put16(out, 0); put16(out, 1); put16(out, 1);
            put32(out, std::uint32_t(dir.size())); put32(out, at); put16(out, 0);
            return out;
        }();
        return archive;
    }

    void extract_200_mb_member(benchmark::State& state)
    {
        const std::string& bytes = payload();
        zip_archive archive;
        std::string error;
        if (!zip_open(archive, bytes.data(), bytes.size(), error)) { state.SkipWithError(error.c_str()); return; }
        std::size_t peak = 0;
        for (auto _ : state)
        {
            const std::size_t before = heap_in_use();
            std::uint64_t seen = 0;
            bool ok = zip_extract(archive, archive.members[0], [&](const unsigned char* p, std::size_t n) {
                benchmark::DoNotOptimize(p);
                seen += n;
                std::size_t now = heap_in_use();
                if (now > before) peak = std::max(peak, now - before);
                return true;
            }, error);
            if (!ok || seen != member_size) state.SkipWithError(error.c_str());
        }
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(member_size));
        state.counters["heap_growth_bytes"] = double(peak);
    }
    BENCHMARK(extract_200_mb_member)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
