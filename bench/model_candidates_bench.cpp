// Model spans into rule candidates over a 1 MB text: 1,000 and 10,000 fixed
// spans of every kind the models report, against one rule candidate per
// sentence. The time per span should stay flat from one size to the other.
#include "engine/detect/frame/model_candidates.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/common_words.h"
#include "engine/interface/entity_kind.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    constexpr std::size_t text_bytes = 1 << 20;

    // The "à" takes two bytes, so the sentence is 100 bytes but 99 code points, and offsets of the
    // two sorts drift apart by one per sentence. The text of each piece below must occur in it,
    // since make_fixture looks it up.
    const char* const sentence =
        "Le contrat de Paul Vodizu avec Acme Conseil SA, 12 rue des Lilas à Lyon, porte le login jdupont42. ";
    struct piece
    {
        const char* text;
        const char* label;
    };
    const piece pieces[] = {{"Paul", "GIVEN_NAME"},       {"Vodizu", "FAMILY_NAME"}, {"Acme Conseil", "ORGANIZATION"},
                            {"12 rue des Lilas", "STREET_ADDRESS"}, {"Lyon", "CITY"}, {"jdupont42", "USERNAME"}};

    // Two units live side by side: the offsets in rules count code points, those in spans count
    // bytes of text.
    struct fixture
    {
        std::string text;
        decoded_text decoded;
        dlib::word_tokens words;
        std::vector<rule_span> rules;
        std::vector<dlib::pii_span> spans;
    };

    fixture make_fixture(std::size_t span_count)
    {
        fixture f;
        const std::string s = sentence;
        // Whole sentences only, so that sentence k starts at byte k * s.size(): 10485 of them fit.
        while (f.text.size() + s.size() <= text_bytes)
            f.text += s;
        f.decoded = decoded_text(f.text, true);
        f.words = dlib::tokenize_words(f.decoded);
        const std::size_t sentences = f.text.size() / s.size();
        const std::size_t cp_per_sentence = decoded_text(s, false).size();
        const std::size_t person = s.find("Paul Vodizu");
        for (std::size_t k = 0; k < sentences; ++k) {
            rule_span c;
            // For k = 1 the rule starts at code point 99 + 14 = 113, while the same name starts at
            // byte 114.
            c.begin = k * cp_per_sentence + decoded_text(s.substr(0, person), false).size();
            // The length of "Paul Vodizu" in characters, to be changed along with the name.
            c.end = c.begin + 11;
            c.kind = KIND_PERSON;
            c.score = 0.9;
            c.vouched = true;
            c.priority = dlib::pii_kind_priority(KIND_PERSON);
            f.rules.push_back(c);
        }
        // The spans spread over the sentences, the pieces in turn.
        for (std::size_t k = 0; k < span_count; ++k) {
            // Multiplying before dividing spreads the spans over the whole text: with 1,000 spans,
            // number 1 falls in sentence 10 and number 999 in sentence 10474. The index stays
            // below sentences.
            const std::size_t sentence_index = k * sentences / span_count;
            const piece& p = pieces[k % std::size(pieces)];
            const std::uint64_t at = sentence_index * s.size() + s.find(p.text);
            f.spans.push_back({at, at + std::string(p.text).size(), p.label, 0, 0.85});
        }
        return f;
    }

    void add_model_spans_bench(benchmark::State& state)
    {
        dlib::warm_detector_word_sets();
        const fixture f = make_fixture(static_cast<std::size_t>(state.range(0)));
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        const dlib::pii_detector detector(options);
        const detect_context context;
        std::vector<dlib::code_point_range> ranges;
        const dlib::rule_pass_text pass{f.text, f.decoded, f.words, context, ranges, nullptr};
        std::size_t made = 0;
        for (auto _ : state) {
            // Each pass starts from a new copy of the rules, or the candidates added by one pass
            // would pile up in the next. The copy is timed, but its size is the same for both span
            // counts.
            std::vector<rule_span> candidates = f.rules;
            dlib::add_model_spans(detector, pass, f.spans, 0.0, false, candidates);
            made = candidates.size() - f.rules.size();
            benchmark::DoNotOptimize(candidates);
        }
        state.SetComplexityN(state.range(0));
        state.counters["candidates"] = static_cast<double>(made);
        // The rate flag multiplies by the iterations and divides by the time, and the inversion
        // turns spans per second into seconds per span: 1,000 spans in 2 ms show as 2
        // microseconds.
        state.counters["per_span"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    }
}

BENCHMARK(add_model_spans_bench)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
