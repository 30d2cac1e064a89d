// The table and markup drivers through document_job::process on generated
// documents of 10 and 100 MB: a CSV table of names, places, e-mails and
// notes, and an HTML page of paragraphs with inline markup, attributes,
// comments and scripts. Each is protected, and its protected form restored.
// Throughput is reported in bytes per second of input: equal rates at both
// sizes mean time linear in the size.
#include "engine/detect/frame/tag_shield.h"
#include "engine/interface/document_job.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_impl.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Order matters here: make_table draws its persons from entries 0 and 1 and its towns from
    // entries 4 and 5. Each entry is also listed in set_terms below, so a name added here needs a
    // term there to be imposed as well.
    const std::vector<std::string> names = {"Jeanne Martin", "Paul Girard", "Projet Orion", "Atelier Vega",
                                            "Villeurbanne", "Saint-Etienne"};
    const std::vector<std::string> words = {"le", "rapport", "de", "la", "réunion", "du", "comité", "a",
                                            "été", "envoyé", "à", "tous", "les", "membres", "the", "meeting",
                                            "budget", "prévu", "pour", "dossier", "contrat", "client"};

    // The generator comes by reference, so successive calls carry on one sequence instead of
    // repeating the same phrase. About one draw in six takes a name, which may hold two words, so
    // count is the number of draws rather than of words.
    std::string phrase(std::mt19937& random, int count)
    {
        std::string out;
        for (int w = 0; w < count; ++w) {
            if (w > 0)
                out += ' ';
            out += random() % 6 == 0 ? names[random() % names.size()] : words[random() % words.size()];
        }
        return out;
    }

    std::string make_table(std::size_t size)
    {
        // The fixed seed gives the same table at each run, so figures from two runs can be
        // compared.
        std::mt19937 random(7);
        std::string text = "id;nom;ville;courriel;note\n";
        for (std::uint64_t row = 1; text.size() < size; ++row) {
            // The address number wraps at 997: rows 1 and 998 both give contact1. The distinct
            // addresses thus stay at 997 or fewer however long the table grows.
            text += std::to_string(row) + ';' + names[random() % 2] + ';' + names[4 + random() % 2] + ';' +
                    "contact" + std::to_string(row % 997) + "@example.com;\"" + phrase(random, 6) + "\"\n";
        }
        return text;
    }

    std::string make_page(std::size_t size)
    {
        std::mt19937 random(11);
        std::string text = "<!DOCTYPE html>\n<html><head><title>Rapport</title></head><body>\n";
        // The size is tested before each paragraph, so the page passes it by up to one paragraph
        // with its comment and script, then the closing tags.
        while (text.size() < size) {
            text += "<p class=\"x\" title=\"" + phrase(random, 3) + "\">" + phrase(random, 8) + " <b>" +
                    phrase(random, 2) + "</b> " + phrase(random, 10) + " &eacute;t&eacute;.</p>\n";
            if (random() % 20 == 0)
                text += "<!-- " + phrase(random, 4) + " --><script>var a = \"" + phrase(random, 2) + "\";</script>\n";
        }
        text += "</body></html>\n";
        return text;
    }

    struct engine_holder
    {
        morvantel::engine engine{std::string(32, '\x42'), {}};
        engine_holder()
        {
            engine.set_terms({{"Jeanne Martin", "PERSON", false},
                              {"Paul Girard", "PERSON", false},
                              {"Projet Orion", "ORG", false},
                              {"Atelier Vega", "ORG", false},
                              {"Villeurbanne", "LOCATION", false},
                              {"Saint-Etienne", "LOCATION", false}});
        }
    };

    // Built at the first call and shared by all the benches, with the terms already set by the
    // constructor.
    engine_holder& holder()
    {
        static engine_holder h;
        return h;
    }

    // Megabytes are decimal: 10 asks for 10,000,000 bytes. The reference stays good while other
    // samples are added, since std::map does not move its elements.
    const std::string& sample(bool table, std::size_t megabytes)
    {
        static std::map<std::pair<bool, std::size_t>, std::string> samples;
        // A new key inserts an empty string, which marks a sample still to be made; both makers
        // return at least their header.
        auto& text = samples[{table, megabytes}];
        if (text.empty())
            text = table ? make_table(megabytes * 1000 * 1000) : make_page(megabytes * 1000 * 1000);
        return text;
    }

    std::string process(const std::string& input, bool table, bool restore)
    {
        auto& inner = holder().engine.implementation();
        // Built at each call, even for a restore that does not use it, so its cost is part of the
        // time measured. It is declared before the job, which receives its address, and so
        // outlives it.
        dlib::pii_detector detector(inner.make_detector_options(), dlib::tag_verifier_of(*inner.pseudonymizer));
        document_job job(*inner.pseudonymizer, restore ? nullptr : &detector);
        job.name = table ? "table.csv" : "page.html";
        document_report report;
        return job.process(input, table ? dlib::document_format::csv : dlib::document_format::xml, report, restore);
    }

    void run(benchmark::State& state, bool table, bool restore)
    {
        const std::string& input = sample(table, static_cast<std::size_t>(state.range(0)));
        // A restore needs protected input, which is made here, ahead of the timed loop.
        const std::string protected_form = restore ? process(input, table, false) : std::string();
        const std::string& source = restore ? protected_form : input;
        for (auto _ : state)
            benchmark::DoNotOptimize(process(source, table, restore));
        // For a restore these are the bytes of the protected form, not those of the generated
        // text.
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    }

    void BM_protect_table(benchmark::State& state) { run(state, true, false); }
    void BM_restore_table(benchmark::State& state) { run(state, true, true); }
    void BM_protect_html(benchmark::State& state) { run(state, false, false); }
    void BM_restore_html(benchmark::State& state) { run(state, false, true); }
}

// The argument is the sample size in megabytes, and one iteration means the document is processed
// once in the timed loop.
BENCHMARK(BM_protect_table)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_restore_table)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_protect_html)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_restore_html)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
