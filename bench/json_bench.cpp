// Reading and writing speed of the JSON library against nlohmann-json on one
// generated document of about 10 MB: objects, arrays, strings with escapes
// and UTF-8, integers and doubles.
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string>

namespace
{
    // The text is put together by hand, not by either library, so neither one shapes the input it
    // is measured on.
    std::string make_document()
    {
        std::mt19937_64 random(2024);
        // The entries are already in JSON form: "line\\nbreak" puts a backslash and an n in the
        // document, which the reader has to unescape. A hex escape in C++ takes in every hex digit
        // after it, so a letter from a to f must not directly follow one.
        static const char* const words[] = {
            "Dupont", "M\xC3\xBCller", "Fran\xC3\xA7oise", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "r\xC3\xA9sum\xC3\xA9",
            "line\\nbreak", "tab\\there", "quote \\\"q\\\"", "path\\\\to\\\\file", "\\u00e9t\\u00e9",
            "\xE6\x9D\xB1\xE4\xBA\xAC", "plain ascii text that runs a little longer than the others",
            "\xF0\x9F\x98\x80 smile", "a/b/c",
        };
        const std::size_t word_count = sizeof words / sizeof words[0];
        std::string out = "[";
        char number[64];
        // The size is tested before each object, so the document ends slightly above 10,485,760
        // bytes.
        for (int i = 0; out.size() < 10 * 1024 * 1024; ++i) {
            if (i) out += ',';
            out += "{\"id\":" + std::to_string(i);
            out += ",\"name\":\"";
            out += words[random() % word_count];
            out += ' ';
            out += words[random() % word_count];
            out += "\",\"score\":";
            // Seventeen significant digits are enough to read back the very same double, which
            // gives the readers long fractions to convert.
            std::snprintf(number, sizeof number, "%.17g", static_cast<double>(random() % 1000000) / 997.0);
            out += number;
            // The cast to a signed type comes before the subtraction; in unsigned arithmetic a
            // draw below 1000000000 would wrap. The values run from -1000000000 to 999999999.
            out += ",\"count\":" + std::to_string(static_cast<std::int64_t>(random() % 2000000000) - 1000000000);
            out += ",\"active\":";
            out += random() % 2 ? "true" : "false";
            out += ",\"parent\":null,\"tags\":[";
            // Counting down makes the last tag the one with k equal to 1, which gets no comma. A
            // draw of 0 leaves an empty array.
            for (int k = static_cast<int>(random() % 5); k > 0; --k) {
                out += '"';
                out += words[random() % word_count];
                out += k > 1 ? "\"," : "\"";
            }
            out += "],\"where\":{\"lat\":";
            std::snprintf(number, sizeof number, "%.6f", static_cast<double>(random() % 180000000) / 1e6 - 90.0);
            out += number;
            out += ",\"lon\":";
            std::snprintf(number, sizeof number, "%.15g", static_cast<double>(random() % 360000000) / 1e6 - 180.0);
            out += number;
            // A fixed mix of number forms: small integer, fraction, negative exponent, and an
            // integer too large for a signed 32-bit type.
            out += ",\"levels\":[1,2.5,-3e-5,4000000000]}}";
        }
        out += "]";
        return out;
    }

    // Made once, at the first call, and shared by all the benches, which call it before their
    // timed loops.
    const std::string& document()
    {
        static const std::string text = make_document();
        return text;
    }

    void parse_morvantel(benchmark::State& state)
    {
        const std::string& text = document();
        for (auto _ : state) {
            // A fresh value at each pass, so building the tree and destroying it are both timed,
            // as in parse_nlohmann.
            morvantel::json value;
            if (!morvantel::json::parse(text, value)) state.SkipWithError("document refused");
            benchmark::DoNotOptimize(value);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    void parse_nlohmann(benchmark::State& state)
    {
        const std::string& text = document();
        for (auto _ : state) {
            // Unlike the call above, which returns false, this one throws on text it refuses.
            auto value = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(value);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    void write_morvantel(benchmark::State& state)
    {
        morvantel::json value;
        morvantel::json::parse(document(), value);
        // Bytes written are summed, not the document's size, as each writer may choose other
        // escapes and number forms than the source.
        std::size_t bytes = 0;
        for (auto _ : state) {
            std::string out = value.dump();
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }

    // Into one reserved string, so that only the writing itself is timed.
    void write_morvantel_reserved(benchmark::State& state)
    {
        morvantel::json value;
        morvantel::json::parse(document(), value);
        std::string out;
        // Twice the source size leaves room for a longer output, so the string should not have to
        // grow while timed.
        out.reserve(2 * document().size());
        std::size_t bytes = 0;
        for (auto _ : state) {
            // Clearing keeps the storage, so the one reservation serves all the passes.
            out.clear();
            value.write(out);
            bytes += out.size();
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }

    void write_nlohmann(benchmark::State& state)
    {
        const auto value = nlohmann::json::parse(document());
        std::size_t bytes = 0;
        for (auto _ : state) {
            // Here -1 asks for compact output, false leaves non-ASCII text as UTF-8, and replace
            // puts U+FFFD in place of invalid UTF-8 instead of throwing.
            std::string out = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }

    void write_indented_morvantel(benchmark::State& state)
    {
        morvantel::json value;
        morvantel::json::parse(document(), value);
        std::size_t bytes = 0;
        for (auto _ : state) {
            // The indent of 2 matches the one given to nlohmann-json below, so that both write the
            // same layout.
            std::string out = value.dump_indented(2);
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }

    void write_indented_nlohmann(benchmark::State& state)
    {
        const auto value = nlohmann::json::parse(document());
        std::size_t bytes = 0;
        for (auto _ : state) {
            std::string out = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }
}

BENCHMARK(parse_morvantel)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(write_morvantel)->Unit(benchmark::kMillisecond);
BENCHMARK(write_morvantel_reserved)->Unit(benchmark::kMillisecond);
BENCHMARK(write_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(write_indented_morvantel)->Unit(benchmark::kMillisecond);
BENCHMARK(write_indented_nlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
