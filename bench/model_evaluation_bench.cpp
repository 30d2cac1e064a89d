// Recall and precision of "detect" on the whole engine over the held-out
// texts of the tagger's data generator (bench/data/model_evaluation.tsv:
// names, towns and firms never seen in training), per kind and language.
// With MVT_RULES_ONLY set the engine runs without its models, with
// MVT_TAGGER_ONLY without its span model, for the comparison; MVT_MODEL_FILE
// and MVT_SPAN_MODEL_FILE name a tagger and a span model file to use in place
// of the embedded ones. A found span counts when it overlaps a marked value of its
// kind; given and family names next to each other form one person, a
// postcode next to its town one place, and an address found over a
// postcode or town counts for that place (and the reverse).
//   [MVT_RULES_ONLY=1] [MVT_SHOW_ERRORS=1] [MVT_EVALUATION_SET=file] build/bench/bench_model_evaluation
//   MVT_PROBE=text build/bench/bench_model_evaluation   (prints the spans of one text)
#include "engine/interface/engine.h"
#include "engine/interface/engine_models.h"
#include "engine/interface/entity_kind.h"
#include "engine/privacy/pii_labels.h"
#include "tools/model_training/labelled_texts.h"
#include "tools/model_training/model_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
    using model_training::labelled_text;

    struct mention
    {
        std::uint64_t begin, end;
        entity_kind kind;
    };

    // The kinds measured here; user names and other labels are left out.
    entity_kind kind_of(const std::string& label)
    {
        const entity_kind k = kind_of_model_label(label);
        return k == KIND_PERSON || k == KIND_ORG || k == KIND_LOCATION || k == KIND_ADDRESS ? k : 0;
    }

    bool blank_between(const std::string& text, std::uint64_t a, std::uint64_t b)
    {
        for (std::uint64_t i = a; i < b; ++i)
            if (text[i] != ' ')
                return false;
        return a <= b;
    }

    std::vector<mention> marked(const labelled_text& r)
    {
        std::vector<mention> out;
        for (const auto& s : r.spans) {
            const entity_kind k = kind_of(s.label);
            if (k == 0)
                continue;
            if (!out.empty() && out.back().kind == k && blank_between(r.text, out.back().end, s.begin))
                out.back().end = s.end;
            else
                out.push_back({s.begin, s.end, k});
        }
        return out;
    }

    bool place(entity_kind k) { return k == KIND_LOCATION || k == KIND_ADDRESS; }
    bool matches(entity_kind found, entity_kind gold) { return found == gold || (place(found) && place(gold)); }
    bool overlaps(const mention& a, const mention& b) { return a.begin < b.end && b.begin < a.end; }

    // True when a mention of the other side overlaps m with a matching kind.
    bool matched(const mention& m, const std::vector<mention>& others)
    {
        for (const mention& o : others)
            if (matches(m.kind, o.kind) && overlaps(m, o))
                return true;
        return false;
    }

    void print_error(const char* what, const mention& m, const std::string& text)
    {
        std::printf("%s %s %s | %s\n", what, entity_kind_name(m.kind).c_str(),
                    text.substr(m.begin, m.end - m.begin).c_str(), text.c_str());
    }

    struct tally
    {
        std::size_t marked = 0, hit = 0, found = 0, right = 0;
    };

    void bm_model_evaluation(benchmark::State& state)
    {
        const bool rules_only = std::getenv("MVT_RULES_ONLY") != nullptr;
        const bool show = std::getenv("MVT_SHOW_ERRORS") != nullptr;
        model_training::use_environment_model();
        const char* set = std::getenv("MVT_EVALUATION_SET");
        const auto records = model_training::read_labelled_texts(
            set ? std::string(set) : std::string(MVT_SOURCE_DIR) + "/bench/data/model_evaluation.tsv");
        const morvantel::engine engine(std::string(32, '\x27'), {});
        if (const char* probe = std::getenv("MVT_PROBE")) {
            std::printf("%s\n", engine.detect(probe).dump().c_str());
            std::fflush(stdout);
            state.SkipWithError("a probe, not a measure");
            return;
        }
        const entity_kind kinds[] = {KIND_PERSON, KIND_ORG, KIND_LOCATION, KIND_ADDRESS};
        std::map<std::string, std::map<entity_kind, tally>> tallies;
        std::size_t bytes = 0;
        for (auto _ : state) {
            tallies.clear();
            for (const labelled_text& r : records) {
                bytes += r.text.size();
                const std::vector<mention> gold = marked(r);
                std::vector<mention> found;
                const morvantel::json spans = engine.detect(r.text);
                if (show)
                    std::printf("spans %s\n", spans.dump().c_str());
                for (const morvantel::json& s : spans.items()) {
                    const entity_kind k = parse_entity_kind(s.member("type").string_or(""));
                    if (k == KIND_PERSON || k == KIND_ORG || k == KIND_LOCATION || k == KIND_ADDRESS)
                        found.push_back({std::uint64_t(s.member("begin").integer_or(0)),
                                         std::uint64_t(s.member("end").integer_or(0)), k});
                }
                for (const std::string& lang : {r.lang, std::string("all")}) {
                    auto& t = tallies[lang];
                    for (const mention& g : gold) {
                        const bool hit = matched(g, found);
                        ++t[g.kind].marked;
                        t[g.kind].hit += hit;
                        if (!hit && show && lang == "all")
                            print_error("missed", g, r.text);
                    }
                    for (const mention& f : found) {
                        const bool right = matched(f, gold);
                        ++t[f.kind].found;
                        t[f.kind].right += right;
                        if (!right && show && lang == "all")
                            print_error("extra", f, r.text);
                    }
                }
            }
        }
        std::printf("%s\n", rules_only ? "rules alone" : "rules and models");
        for (const auto& [lang, by_kind] : tallies)
            for (entity_kind k : kinds) {
                const auto it = by_kind.find(k);
                const tally t = it == by_kind.end() ? tally{} : it->second;
                const double recall = t.marked ? double(t.hit) / double(t.marked) : 0.0;
                const double precision = t.found ? double(t.right) / double(t.found) : 0.0;
                const double f1 = recall + precision > 0 ? 2 * recall * precision / (recall + precision) : 0.0;
                const std::string name = lang + "_" + entity_kind_name(k);
                state.counters[name + "_f1"] = f1;
                std::printf("%-3s %-9s marked %5zu found %5zu recall %.3f precision %.3f F1 %.3f\n", lang.c_str(),
                            entity_kind_name(k).c_str(), t.marked, t.found, recall, precision, f1);
            }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }
}

BENCHMARK(bm_model_evaluation)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
