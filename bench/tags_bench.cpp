// Building and restoring tags: a person name, a telephone number and an
// opaque body, each built without the cache (a new value every time) and
// restored; and the finder over a text of prose and tags.
#include "engine/interface/entity_kind.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
    // One instance built on first use and shared by the three benchmarks, with a fixed 32-byte key
    // so that every run works under the same key.
    const dlib::pseudonymizer& bench_pseudonymizer()
    {
        static const std::unique_ptr<dlib::pseudonymizer> p = [] {
            const dlib::pseudonymization_key holder(std::string(32, '\x21'));
            return std::make_unique<dlib::pseudonymizer>(holder, dlib::pseudonymizer_options{});
        }();
        return *p;
    }

    std::string value_of(entity_kind kind, std::uint64_t i)
    {
        // The modulo keeps n to eight digits at most, so the zero padding of the phone number
        // never gets a negative length: 42 gives "+33 6 00000042", and 123456789 wraps to
        // 23456789.
        const std::string n = std::to_string(i % 100000000);
        switch (kind) {
        case KIND_PHONE: return "+33 6 " + std::string(8 - std::min<std::size_t>(8, n.size()), '0') + n;
        // The letter follows i modulo 26, so 42 gives "Jean-Pierre Martinq42".
        case KIND_PERSON: return "Jean-Pierre Martin" + std::string(1, static_cast<char>('a' + i % 26)) + n;
        default: return "opaque value " + n;
        }
    }

    void build_tag(benchmark::State& state)
    {
        const auto kind = static_cast<entity_kind>(state.range(0));
        const auto& p = bench_pseudonymizer();
        std::uint64_t i = 1000000;
        // The increment comes first, so the first value uses 1000001; making the value string is
        // part of the measured time.
        for (auto _ : state) benchmark::DoNotOptimize(p.tag(kind, value_of(kind, ++i)));
        state.SetLabel(entity_kind_name(kind));
    }

    void restore_tag(benchmark::State& state)
    {
        const auto kind = static_cast<entity_kind>(state.range(0));
        const auto& p = bench_pseudonymizer();
        // Built once outside the loop, so only the restoring is timed.
        const std::string tag = p.tag(kind, value_of(kind, 42));
        entity_kind restored = KIND_NONE;
        std::string value;
        for (auto _ : state) benchmark::DoNotOptimize(p.restore_tag(tag, restored, value));
        state.SetLabel(entity_kind_name(kind));
    }

    void restore_text(benchmark::State& state)
    {
        const auto& p = bench_pseudonymizer();
        std::string text;
        // 200 lines with two tags each, all of different values, plus a bracketed phrase that has
        // no kind or colon and so isn't shaped like a tag.
        for (int i = 0; i < 200; ++i)
            text += "Le dossier de " + p.tag(KIND_PERSON, value_of(KIND_PERSON, i)) + " joint au " +
                    p.tag(KIND_PHONE, value_of(KIND_PHONE, i)) + " a ete transmis [[sans suite]] le jour dit.\n";
        for (auto _ : state) benchmark::DoNotOptimize(dlib::restore_tags_in_text(p, text));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }
}

// KIND_IPV4 takes the default branch of value_of, so it stands for the opaque body here, not for a
// real address.
BENCHMARK(build_tag)->Arg(KIND_PERSON)->Arg(KIND_PHONE)->Arg(KIND_IPV4);
BENCHMARK(restore_tag)->Arg(KIND_PERSON)->Arg(KIND_PHONE)->Arg(KIND_IPV4);
BENCHMARK(restore_text);
BENCHMARK_MAIN();
