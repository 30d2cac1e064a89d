// "anonymize_text" through mvt_process on generated texts of about 10 MB:
// paragraphs of French and English prose holding imposed terms (names,
// projects, places) at a density of a few values per line, and the same text
// restored; a value-dense text in French, English and German with an IBAN,
// e-mail address, telephone number or date about every 140 bytes, on one
// and on eight threads sharing one engine; and that text through a whole
// process of its own (engine creation and exit included), at 10 and 50 MB,
// with the peak resident memory of that process; the prose text and a line of
// the dense one the same way. Throughput is reported in
// bytes per second of input.
//   bench_anonymize_text --dense-text FILE BYTES   writes the value-dense text
//   bench_anonymize_text --text FILE BYTES         writes the prose text
//   bench_anonymize_text --one-run FILE REQUEST    protects FILE once
// serve runs by hand under a profiler or heaptrack.
// MVT_MODEL_FILE names a tagger file the engine loads in place of the
// embedded one (tools/model_training), MVT_SPAN_MODEL_FILE a span model file
// in place of the embedded one; MVT_TAGGER_ONLY runs it without the span
// model, MVT_RULES_ONLY without models.
#include "engine/interface/morvantel_engine.h"
#include "tools/model_training/model_file.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace
{
    const char* const terms_json =
        "[{\"term\":\"Jeanne Martin\",\"type\":\"PERSON\"},{\"term\":\"Paul Girard\",\"type\":\"PERSON\"},"
        "{\"term\":\"Projet Orion\",\"type\":\"ORG\"},{\"term\":\"Atelier Vega\",\"type\":\"ORG\"},"
        "{\"term\":\"Banque du Rhone\",\"type\":\"ORG\"},{\"term\":\"Villeurbanne\",\"type\":\"LOCATION\"},"
        "{\"term\":\"Saint-Etienne\",\"type\":\"LOCATION\"},{\"term\":\"ACME-42\",\"type\":\"ID\"}]";

    const std::vector<std::string> values = {"Jeanne Martin", "Paul Girard",   "Projet Orion",
                                             "Atelier Vega",  "banque du Rhone", "Villeurbanne",
                                             "Saint-Etienne", "ACME-42"};

    const std::vector<std::string> words = {
        "le",       "rapport", "de",        "la",       "réunion", "du",       "comité",  "a",
        "été",      "envoyé",  "à",         "tous",     "les",     "membres",  "the",     "meeting",
        "was",      "held",    "on",        "Tuesday",  "and",     "minutes",  "follow",  "budget",
        "prévu",    "pour",    "l'année",   "suivante", "dossier", "numéro",   "projet",  "équipe",
        "contrat",  "signé",   "avec",      "client",   "délai",   "livraison", "semaine", "mois"};

    // About size bytes of text: lines of 8 to 20 words, one value in three
    // lines on average about two, paragraphs of 3 to 8 lines.
    std::string make_text(std::size_t size)
    {
        std::mt19937 random(12345);
        std::string text;
        text.reserve(size + 256);
        while (text.size() < size) {
            const int lines = 3 + static_cast<int>(random() % 6);
            for (int l = 0; l < lines; ++l) {
                const int count = 8 + static_cast<int>(random() % 13);
                for (int w = 0; w < count; ++w) {
                    if (w > 0)
                        text += ' ';
                    if (random() % 7 == 0)
                        text += values[random() % values.size()];
                    else
                        text += words[random() % words.size()];
                }
                text += ".\n";
            }
            text += '\n';
        }
        return text;
    }

    // Sentences of three languages, each with a value in it: one about
    // every 140 bytes of text.
    std::string make_dense_text(std::size_t size)
    {
        static const char* const sentences[][3] = {
            {"Merci de confirmer le virement sur le compte ", " avant la fin du mois, comme convenu.",
             "Veuillez nous écrire à "},
            {"Please confirm the transfer to the account ", " before the end of the month, as agreed.",
             "Kindly send your reply to "},
            {"Bitte bestätigen Sie die Überweisung auf das Konto ", " vor Ende des Monats, wie vereinbart.",
             "Schreiben Sie uns bitte an "},
        };
        static const char* const first[] = {"jeanne", "paul", "emily", "oliver", "hans", "sabine", "luc", "grace"};
        static const char* const last[] = {"martin", "girard", "turner", "hughes", "muller", "weber", "faure"};
        static const char* const ibans[] = {"FR76 3000 6000 0112 3456 7890 189", "DE89 3704 0044 0532 0130 00",
                                            "GB29 NWBK 6016 1331 9268 19", "FR1420041010050500013M02606"};
        std::mt19937 random(424242);
        std::string text;
        text.reserve(size + 256);
        char buffer[64];
        while (text.size() < size) {
            const auto& s = sentences[random() % 3];
            std::string value;
            switch (random() % 4) {
            case 0:
                value = ibans[random() % 4];
                break;
            case 1:
                value = std::string(first[random() % 8]) + "." + last[random() % 7] + "@example.org";
                break;
            case 2:
                std::snprintf(buffer, sizeof buffer, "+33 6 %02u %02u %02u %02u", unsigned(random() % 100),
                              unsigned(random() % 100), unsigned(random() % 100), unsigned(random() % 100));
                value = buffer;
                break;
            default:
                std::snprintf(buffer, sizeof buffer, "%02u/%02u/%u", unsigned(1 + random() % 28),
                              unsigned(1 + random() % 12), unsigned(1950 + random() % 70));
                value = buffer;
            }
            text += random() % 2 ? s[0] : s[2];
            text += value;
            text += s[1];
            text += random() % 5 == 0 ? "\n\n" : " ";
        }
        return text;
    }

    struct engine_holder
    {
        mvt_engine* engine = nullptr;
        engine_holder()
        {
            unsigned char key[32];
            for (int i = 0; i < 32; ++i)
                key[i] = static_cast<unsigned char>(i * 7 + 3);
            model_training::use_environment_model();
            engine = mvt_create(key, sizeof key, nullptr, nullptr);
            mvt_set_terms(engine, terms_json, std::char_traits<char>::length(terms_json), nullptr);
        }
        ~engine_holder() { mvt_destroy(engine); }
    };

    const std::string& sample()
    {
        static const std::string text = make_text(10 * 1000 * 1000);
        return text;
    }

    const std::string& dense_sample()
    {
        static const std::string text = make_dense_text(10 * 1000 * 1000);
        return text;
    }

    const std::string& large_dense_sample()
    {
        static const std::string text = make_dense_text(50 * 1000 * 1000);
        return text;
    }

    const std::string& large_sample()
    {
        static const std::string text = make_text(50 * 1000 * 1000);
        return text;
    }

    // A line of the dense text: the process's own memory, which the peaks
    // of the larger texts hold besides what grows with the text.
    const std::string& tiny_sample()
    {
        static const std::string text = dense_sample().substr(0, 200);
        return text;
    }

    bool run(mvt_engine* engine, const char* request, const std::string& input, std::string* output,
             std::string* result_text = nullptr)
    {
        mvt_buffer result{}, out{}, error{};
        const bool ok = mvt_process(engine, request, input.data(), input.size(), nullptr, nullptr, nullptr,
                                    &result, &out, &error) == 1;
        if (ok && output != nullptr)
            output->assign(reinterpret_cast<const char*>(out.data), out.size);
        if (ok && result_text != nullptr)
            result_text->assign(reinterpret_cast<const char*>(result.data), result.size);
        mvt_free(&result);
        mvt_free(&out);
        mvt_free(&error);
        return ok;
    }

    void anonymize_text(benchmark::State& state, const char* request, const std::string& text = sample())
    {
        engine_holder holder;
        for (auto _ : state)
            if (!run(holder.engine, request, text, nullptr))
                state.SkipWithError("the operation failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    void bm_dense_anonymize_text_tags(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\"}", dense_sample());
    }

    void bm_dense_anonymize_text_substitutes(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\",\"tags\":false}", dense_sample());
    }

    void bm_dense_detect(benchmark::State& state) { anonymize_text(state, "{\"operation\":\"detect\"}", dense_sample()); }

    // Threads of one process share one engine; each protects its own copy
    // of the dense text's first megabyte. The rate is of all threads
    // together, in real time.
    mvt_engine* shared_engine()
    {
        static engine_holder holder;
        return holder.engine;
    }

    const std::string& dense_megabyte()
    {
        static const std::string text = dense_sample().substr(0, 1000 * 1000);
        return text;
    }

    void bm_dense_threads(benchmark::State& state)
    {
        const std::string& text = dense_megabyte();
        mvt_engine* engine = shared_engine();
        for (auto _ : state)
            if (!run(engine, "{\"operation\":\"anonymize_text\"}", text, nullptr))
                state.SkipWithError("the operation failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    // The same with an engine of each thread's own: what the machine allows
    // when nothing is shared.
    void bm_dense_threads_own_engines(benchmark::State& state)
    {
        const std::string& text = dense_megabyte();
        engine_holder holder;
        for (auto _ : state)
            if (!run(holder.engine, "{\"operation\":\"anonymize_text\"}", text, nullptr))
                state.SkipWithError("the operation failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    }

    // One run of this program with --one-run FILE REQUEST: an engine made,
    // the file protected once, the engine destroyed. The file is read into
    // a string of its own size, so that the peak memory is the engine's.
    // The largest resident memory of this process so far, in KiB (0 when
    // unknown).
    long own_peak_kb()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

    // The file to which a run started by whole_process writes its peak.
    constexpr const char* peak_file_variable = "MVT_BENCH_PEAK_FILE";

    int one_run(const char* file, const char* request)
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        engine_holder holder;
        // With MVT_BENCH_OUTPUT_FILE set, the output goes to that file, and
        // with MVT_BENCH_RESULT_FILE the result (the report and its lists),
        // to compare two builds on a long document.
        const char* const output_file = std::getenv("MVT_BENCH_OUTPUT_FILE");
        const char* const result_file = std::getenv("MVT_BENCH_RESULT_FILE");
        std::string output, result;
        const bool ok = run(holder.engine, request, text, output_file != nullptr ? &output : nullptr,
                            result_file != nullptr ? &result : nullptr);
        if (output_file != nullptr)
            std::ofstream(output_file, std::ios::binary) << output;
        if (result_file != nullptr)
            std::ofstream(result_file, std::ios::binary) << result;
        if (const char* peak_file = std::getenv(peak_file_variable)) {
            std::ofstream(peak_file) << own_peak_kb() << "\n";
        }
        return ok ? 0 : 1;
    }

    // A text through a process of its own, timed from its start to its end;
    // peak_rss_MB is the largest resident memory of those runs (the engine,
    // its lists and the program included: tiny_whole_process gives that
    // part alone), as each run reads it itself: the peak that wait4 gives a
    // spawned child also counts this process's, which holds the texts.
    void whole_process(benchmark::State& state, const char* request, const std::string& text)
    {
        char path[] = "/tmp/mvt_bench_dense_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            state.SkipWithError("cannot write the text file");
            return;
        }
        close(fd);
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            state.SkipWithError("cannot find this program");
            unlink(path);
            return;
        }
        long peak_kb = 0;
        const std::string peak_path = std::string(path) + ".peak";
        setenv(peak_file_variable, peak_path.c_str(), 1);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            char one[] = "--one-run";
            char* argv[] = {self, one, path, const_cast<char*>(request), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) {
                state.SkipWithError("cannot start the process");
                break;
            }
            int status = 0;
            waitpid(pid, &status, 0);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(elapsed.count());
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("the process failed");
                break;
            }
            long run_peak_kb = 0;
            std::ifstream(peak_path) >> run_peak_kb;
            if (run_peak_kb <= 0) {
                state.SkipWithError("the process did not tell its peak memory");
                break;
            }
            peak_kb = std::max(peak_kb, run_peak_kb);
        }
        unsetenv(peak_file_variable);
        unlink(peak_path.c_str());
        unlink(path);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
        state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
    }

    void bm_dense_whole_process_tags(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\"}", dense_sample());
    }

    void bm_dense_whole_process_substitutes(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\",\"tags\":false}", dense_sample());
    }

    void bm_dense_50mb_whole_process_tags(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\"}", large_dense_sample());
    }

    void bm_dense_50mb_whole_process_substitutes(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\",\"tags\":false}", large_dense_sample());
    }

    void bm_tiny_whole_process_tags(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\"}", tiny_sample());
    }

    void bm_whole_process_tags(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\"}", sample());
    }

    void bm_whole_process_substitutes(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\",\"tags\":false}", sample());
    }

    void bm_50mb_whole_process_tags(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\"}", large_sample());
    }

    void bm_50mb_whole_process_substitutes(benchmark::State& state)
    {
        whole_process(state, "{\"operation\":\"anonymize_text\",\"tags\":false}", large_sample());
    }

    void bm_anonymize_text_tags(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\"}");
    }

    void bm_anonymize_text_substitutes(benchmark::State& state)
    {
        anonymize_text(state, "{\"operation\":\"anonymize_text\",\"tags\":false}");
    }

    // The detector alone (learning and finding, no replacement), for the
    // share of the detection in the figures above.
    void bm_detect(benchmark::State& state) { anonymize_text(state, "{\"operation\":\"detect\"}"); }

    void bm_restore_text(benchmark::State& state)
    {
        engine_holder holder;
        std::string protected_text;
        if (!run(holder.engine, "{\"operation\":\"anonymize_text\"}", sample(), &protected_text)) {
            state.SkipWithError("anonymize_text failed");
            return;
        }
        for (auto _ : state)
            if (!run(holder.engine, "{\"operation\":\"restore_text\"}", protected_text, nullptr))
                state.SkipWithError("restore_text failed");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * protected_text.size()));
    }
}

BENCHMARK(bm_anonymize_text_tags)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Eight callers at once, each on its own 10 MB (bytes per second summed).
BENCHMARK(bm_anonymize_text_tags)->Unit(benchmark::kMillisecond)->Threads(8)->UseRealTime();
BENCHMARK(bm_anonymize_text_substitutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_detect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_restore_text)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK(bm_dense_anonymize_text_tags)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_dense_anonymize_text_substitutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_dense_detect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_dense_threads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(bm_dense_threads_own_engines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(bm_tiny_whole_process_tags)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseManualTime();
BENCHMARK(bm_whole_process_tags)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(bm_whole_process_substitutes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(bm_50mb_whole_process_tags)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(bm_50mb_whole_process_substitutes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(bm_dense_whole_process_tags)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(bm_dense_whole_process_substitutes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(bm_dense_50mb_whole_process_tags)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(bm_dense_50mb_whole_process_substitutes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--one-run") == 0)
        return one_run(argv[2], argv[3]);
    if (argc == 4 && (std::strcmp(argv[1], "--dense-text") == 0 || std::strcmp(argv[1], "--text") == 0)) {
        const std::size_t size = std::strtoull(argv[3], nullptr, 10);
        const std::string text = std::strcmp(argv[1], "--text") == 0 ? make_text(size) : make_dense_text(size);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
