// The held-back Office set (bench/office_evaluation/make_office_evaluation.py:
// letters, CVs, invoices, HR records, client lists and slide decks in five
// languages, made by LibreOffice) protected with tags and restored through
// mvt_process. The figures are counters: of the planted values, how many
// are left in the text that LibreOffice and pdftotext extract from the
// protected documents; of the documents, how many LibreOffice opens once
// protected and how many restore to the extracted text of the original.
// The time is that of the protections and restorations alone. Needs
// soffice, pdftotext and /usr/bin/python3; MVT_OFFICE_EVALUATION_FOLDER
// keeps the files in a folder of one's choice.
#include "engine/interface/morvantel_engine.h"
#include "tests/engine/formats/driver_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using driver_testing::run;
using driver_testing::write_file;

namespace
{
    std::string read_file(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

    // The pdftotext text of each document, converted by one LibreOffice run.
    std::map<std::string, std::string> extracted_texts(const fs::path& folder, const std::vector<std::string>& names,
                                                       const std::string& prefix)
    {
        std::string list;
        for (const std::string& name : names)
            list += " " + quoted(folder / (prefix + name));
        run("soffice -env:UserInstallation=file://" + (folder / "lo-profile").string() +
            " --headless --norestore --convert-to pdf --outdir " + quoted(folder) + list + " >/dev/null 2>&1");
        std::map<std::string, std::string> out;
        for (const std::string& name : names) {
            const fs::path pdf = folder / (prefix + name.substr(0, name.rfind('.')) + ".pdf");
            std::string text;
            if (fs::exists(pdf) && run("pdftotext -q " + quoted(pdf) + " -", &text) == 0)
                out[name] = text;
        }
        return out;
    }

    void bm_office_evaluation(benchmark::State& state)
    {
        const char* chosen = std::getenv("MVT_OFFICE_EVALUATION_FOLDER");
        const fs::path folder = chosen && *chosen ? fs::path(chosen) : fs::temp_directory_path() / "mvt-office-evaluation";
        fs::create_directories(folder);
        if (run("/usr/bin/python3 " MVT_SOURCE_DIR "/bench/office_evaluation/make_office_evaluation.py " + quoted(folder)) != 0) {
            state.SkipWithError("the evaluation set could not be made (soffice or python3 missing)");
            return;
        }
        std::map<std::string, std::vector<std::string>> planted;
        std::istringstream lines(read_file(folder / "planted.txt"));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos)
                planted[line.substr(0, tab)].push_back(line.substr(tab + 1));
        }
        std::vector<std::string> names;
        for (const auto& [name, values] : planted)
            names.push_back(name);

        const std::string key(32, '\x27');
        mvt_engine* engine = mvt_create(key.data(), key.size(), nullptr, nullptr);
        double seconds = 0;
        std::size_t refused = 0;
        for (auto _ : state) {
            for (const std::string& name : names) {
                const std::string input = read_file(folder / name);
                const auto call = [&](const std::string& request, const std::string& data, std::string& out) {
                    mvt_buffer result{}, output{}, error{};
                    const auto start = std::chrono::steady_clock::now();
                    const std::int32_t ok = mvt_process(engine, request.c_str(), data.data(), data.size(), nullptr,
                                                        nullptr, nullptr, &result, &output, &error);
                    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    if (ok == 1)
                        out.assign(reinterpret_cast<const char*>(output.data), output.size);
                    mvt_free(&result);
                    mvt_free(&output);
                    mvt_free(&error);
                    return ok == 1;
                };
                std::string protected_bytes, restored_bytes;
                if (!call("{\"operation\":\"anonymize\",\"name\":\"" + name + "\"}", input, protected_bytes) ||
                    !call("{\"operation\":\"restore\",\"name\":\"" + name + "\"}", protected_bytes, restored_bytes)) {
                    ++refused;
                    continue;
                }
                write_file(folder / ("protected-" + name), protected_bytes);
                write_file(folder / ("restored-" + name), restored_bytes);
            }
        }
        mvt_destroy(engine);
        state.SetIterationTime(seconds);

        const auto original = extracted_texts(folder, names, "");
        const auto protected_texts = extracted_texts(folder, names, "protected-");
        const auto restored = extracted_texts(folder, names, "restored-");
        std::size_t values = 0, left = 0, opened = 0, same = 0;
        for (const std::string& name : names) {
            const auto p = protected_texts.find(name);
            if (p != protected_texts.end())
                ++opened;
            for (const std::string& value : planted[name]) {
                ++values;
                if (p == protected_texts.end() || p->second.find(value) != std::string::npos) {
                    ++left;
                    std::fprintf(stderr, "left in %s: %s\n", name.c_str(), value.c_str());
                }
            }
            const auto o = original.find(name);
            const auto r = restored.find(name);
            if (o != original.end() && r != restored.end() && o->second == r->second)
                ++same;
            else
                std::fprintf(stderr, "%s does not restore to its extracted text\n", name.c_str());
        }
        state.counters["documents"] = static_cast<double>(names.size());
        state.counters["refused"] = static_cast<double>(refused);
        state.counters["opened_protected"] = static_cast<double>(opened);
        state.counters["planted_values"] = static_cast<double>(values);
        state.counters["values_left"] = static_cast<double>(left);
        state.counters["restored_same_text"] = static_cast<double>(same);
    }
}

BENCHMARK(bm_office_evaluation)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
