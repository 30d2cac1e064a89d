// Recall and precision of the rule pass on organisations, over the
// evaluation set bench/data/organisation_evaluation.txt (letters, invoices,
// contracts and minutes in five languages; regenerate it with
// tests/engine/detect/organisations/gen_organisation_evaluation.py). A found
// ORG span counts as right when its bytes are exactly a marked mention
// ("exact") or when it overlaps one ("overlap"); every other ORG span is a
// false organisation. The counters are the figures; the time is that of the
// detector over the whole set. MVT_SHOW_ERRORS=1 prints the spans that are
// not exactly a mention; MVT_MODEL_FILE adds a tagger (tools/model_training).
#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"
#include "tools/model_training/model_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    struct mention
    {
        std::size_t begin;
        std::size_t end;
        bool unlisted;  // a firm that no list holds
    };

    struct document
    {
        std::string language;
        std::string text;
        std::vector<mention> mentions;
    };

    std::vector<document> load_set()
    {
        std::ifstream in(MVT_SOURCE_DIR "/bench/data/organisation_evaluation.txt", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<document> docs;
        document current;
        std::string line;
        const auto flush = [&] {
            if (!current.text.empty())
                docs.push_back(std::move(current));
            current = document{};
        };
        while (std::getline(all, line)) {
            if (line == "%%") {
                flush();
                continue;
            }
            if (line.rfind("# ", 0) == 0) {
                if (line.find("GENERATED") == std::string::npos)
                    current.language = line.substr(2, 2);
                continue;
            }
            // Strip the marks, recording the byte ranges they enclose.
            std::size_t i = 0;
            while (i < line.size()) {
                const std::size_t open = line.find("{{", i);
                if (open == std::string::npos) {
                    current.text += line.substr(i);
                    break;
                }
                const std::size_t close = line.find("}}", open);
                current.text += line.substr(i, open - i);
                const bool unlisted = line.compare(open + 2, 1, "*") == 0;
                const std::size_t from = open + 2 + (unlisted ? 1 : 0);
                const std::size_t begin = current.text.size();
                current.text += line.substr(from, close - from);
                current.mentions.push_back({begin, current.text.size(), unlisted});
                i = close + 2;
            }
            current.text += '\n';
        }
        flush();
        return docs;
    }

    struct tally
    {
        double mentions = 0, found_exact = 0, found_overlap = 0, spans = 0, right_exact = 0, right_overlap = 0;
        double unlisted = 0, unlisted_found = 0;  // exact finds of firms in no list
    };

    void bm_organisation_evaluation(benchmark::State& state)
    {
        const std::vector<document> docs = load_set();
        if (docs.empty()) {
            state.SkipWithError("evaluation set not found");
            return;
        }
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        dlib::pii_detector detector(options);
        model_training::attach_environment_model(detector);
        std::map<std::string, tally> by_language;
        tally total;
        // MVT_SHOW_ERRORS prints every ORG span that is not exactly a mention.
        const bool show_errors = std::getenv("MVT_SHOW_ERRORS") != nullptr;
        for (auto _ : state) {
            by_language.clear();
            total = tally{};
            for (const document& d : docs) {
                const std::vector<detected_span> spans = detector.find_spans(d.text, {});
                tally& t = by_language[d.language];
                std::vector<bool> hit_exact(d.mentions.size()), hit_overlap(d.mentions.size());
                for (const detected_span& s : spans) {
                    if (s.kind != KIND_ORG)
                        continue;
                    t.spans += 1;
                    bool exact = false, overlap = false;
                    for (std::size_t m = 0; m < d.mentions.size(); ++m) {
                        const mention& g = d.mentions[m];
                        if (s.begin == g.begin && s.end == g.end)
                            exact = hit_exact[m] = true;
                        if (s.begin < g.end && g.begin < s.end)
                            overlap = hit_overlap[m] = true;
                    }
                    t.right_exact += exact;
                    t.right_overlap += overlap;
                    if (!exact && show_errors)
                        std::printf("%s %s ORG: %s\n", d.language.c_str(), overlap ? "border" : "extra",
                                    d.text.substr(s.begin, s.end - s.begin).c_str());
                }
                t.mentions += static_cast<double>(d.mentions.size());
                for (std::size_t m = 0; m < d.mentions.size(); ++m) {
                    t.found_exact += hit_exact[m];
                    t.found_overlap += hit_overlap[m];
                    if (d.mentions[m].unlisted) {
                        t.unlisted += 1;
                        t.unlisted_found += hit_exact[m];
                    }
                }
            }
        }
        for (const auto& [language, t] : by_language) {
            total.mentions += t.mentions;
            total.found_exact += t.found_exact;
            total.found_overlap += t.found_overlap;
            total.spans += t.spans;
            total.right_exact += t.right_exact;
            total.right_overlap += t.right_overlap;
            total.unlisted += t.unlisted;
            total.unlisted_found += t.unlisted_found;
            std::printf("%s: mentions %.0f recall %.3f (overlap %.3f) precision %.3f (overlap %.3f)\n",
                        language.c_str(), t.mentions, t.found_exact / t.mentions, t.found_overlap / t.mentions,
                        t.spans > 0 ? t.right_exact / t.spans : 0.0, t.spans > 0 ? t.right_overlap / t.spans : 0.0);
        }
        state.counters["mentions"] = total.mentions;
        state.counters["recall"] = total.found_exact / total.mentions;
        state.counters["recall_overlap"] = total.found_overlap / total.mentions;
        state.counters["unlisted"] = total.unlisted;
        state.counters["recall_unlisted"] = total.unlisted > 0 ? total.unlisted_found / total.unlisted : 0.0;
        state.counters["recall_listed"] = (total.found_exact - total.unlisted_found) / (total.mentions - total.unlisted);
        state.counters["precision"] = total.spans > 0 ? total.right_exact / total.spans : 0.0;
        state.counters["precision_overlap"] = total.spans > 0 ? total.right_overlap / total.spans : 0.0;
    }
}

BENCHMARK(bm_organisation_evaluation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
