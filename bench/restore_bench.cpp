// Restoring text full of hostile tag-shaped regions: 10 MB of regions that
// open and never close, open many times before one close, close without
// restoring, or carry a kind name (and 1 MB of long identifier tags that
// all differ); through the tag finder, the search for known substitutes and
// the engine's "restore_text".
#include "engine/interface/engine.h"
#include "engine/interface/morvantel_engine.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"
#include "foundation/json.h"
#include "tests/support/engine_calls.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
    constexpr std::size_t text_bytes = 10u << 20;

    const dlib::pseudonymizer& bench_pseudonymizer()
    {
        static const std::unique_ptr<dlib::pseudonymizer> p = [] {
            const dlib::pseudonymization_key holder(std::string(32, '\x21'));
            return std::make_unique<dlib::pseudonymizer>(holder, dlib::pseudonymizer_options{});
        }();
        return *p;
    }

    // 10 MB of one 16 KB region repeated, the last bytes of the text given.
    std::string hostile_text(int shape)
    {
        std::string region;
        switch (shape) {
        case 0:  // an opening marker and filler, never closed
            region = "[[" + std::string(16382, 'x');
            break;
        case 1:  // opening markers only
            for (std::size_t i = 0; i < 8192; ++i) region += "[[";
            break;
        case 2:  // closed, shaped like a tag, restoring nothing
            region = "[[PERSON:" + std::string(16375, 'A') + "#AB]]";
            break;
        case 3:  // opening markers each a little apart, then one close
            for (std::size_t i = 0; region.size() < 16380; ++i) region += "[[x";
            region += "]]";
            break;
        case 4:  // percent-encoded opening markers
            for (std::size_t i = 0; region.size() < 16384; ++i) region += "%5B%5Bx";
            break;
        case 5:  // a tag of words, 16 KB long
            region = "[[PERSON:";
            while (region.size() < 16370) region += "Abcdefgh ";
            region += "Abc#ABC]]";
            break;
        case 6:  // a tag of an identifier, 16 KB long
            region = "[[ID:" + std::string(16370, '7') + "#ABC]]";
            break;
        default:  // a tag of a phone number, 16 KB long
            region = "[[PHONE:" + std::string(16370, '7') + "#ABC]]";
            break;
        }
        std::string text;
        if (shape == 8) {
            // Tags of identifiers, each 16 KB long and each other digits, over
            // 1 MB: every body is deciphered, none repeats.
            std::uint64_t seed = 88172645463325252ull;
            while (text.size() < text_bytes / 10) {
                text += "[[ID:";
                for (int i = 0; i < 16370; ++i) {
                    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                    text += static_cast<char>('0' + seed % 10);
                }
                text += "#ABC]]";
            }
            return text;
        }
        text.reserve(text_bytes + region.size());
        while (text.size() < text_bytes)
            text += region;
        text += "]]%5D%5D";
        return text;
    }

    const char* const shape_names[] = {"never_closed",     "openings_only", "closed_not_restoring",
                                       "openings_then_close", "percent_openings", "long_word_tags",
                                       "long_identifier_tags", "long_phone_tags", "distinct_identifier_tags"};

    void restore_tags(benchmark::State& state)
    {
        const std::string text = hostile_text(static_cast<int>(state.range(0)));
        const auto& p = bench_pseudonymizer();
        for (auto _ : state)
            benchmark::DoNotOptimize(dlib::restore_tags_in_text(p, text));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        state.SetLabel(shape_names[state.range(0)]);
    }

    // The search for known substitutes alone, with a list of one.
    void known_substitutes(benchmark::State& state)
    {
        const std::string text = hostile_text(static_cast<int>(state.range(0)));
        const auto& p = bench_pseudonymizer();
        const morvantel::resolver_function list =
            morvantel::resolver_of_list({{"Xqzt Vbnm", "[[PERSON:Abc#ABC]]", true}});
        for (auto _ : state)
            benchmark::DoNotOptimize(::restore_text(p, text, list));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        state.SetLabel(shape_names[state.range(0)]);
    }

    void engine_restore_text(benchmark::State& state)
    {
        const std::string text = hostile_text(static_cast<int>(state.range(0)));
        const unsigned char key[32] = {7};
        mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
        // A list of substitutes, so that the search for them runs too.
        morvantel::json substitutions = morvantel::json::empty_array();
        morvantel::json one = morvantel::json::empty_object();
        one["substitute"] = morvantel::json("Xqzt Vbnm");
        one["tag"] = morvantel::json("[[PERSON:Abc#ABC]]");
        substitutions.push_back(one);
        for (auto _ : state)
            benchmark::DoNotOptimize(morvantel::testing::restore_text(engine, text, substitutions));
        mvt_destroy(engine);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        state.SetLabel(shape_names[state.range(0)]);
    }
}

BENCHMARK(restore_tags)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(known_substitutes)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(engine_restore_text)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
