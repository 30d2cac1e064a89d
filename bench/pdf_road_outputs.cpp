// Writes what "anonymize" (with tags and with substitutes) and "restore"
// of each protected file answer through mvt_process for PDF files: the
// output bytes and the result of each call, into one folder. Two builds of
// the engine write the same folder byte for byte when the PDF road's
// outputs are the same.
//
//   pdf_road_outputs FOLDER [FILE...]
//
// The benchmark's 100-page report is written first, as report.pdf; each
// FILE follows under its own name.
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include "bench/fixed_random.h"
#include "bench/pdf_bench_document.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace
{
    const char* const terms = R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"},)"
                              R"({"term":"Villeneuve-sur-Lot","type":"LOCATION"}])";

    void write(const std::filesystem::path& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // The reply of one call: its output and its result, or its error.
    void keep(const std::filesystem::path& folder, const std::string& stem, const morvantel::testing::engine_reply& r)
    {
        write(folder / (stem + ".pdf"), r.output);
        write(folder / (stem + ".json"), r.ok ? r.result.dump() : "error: " + r.error);
    }

    void outputs_of(mvt_engine* engine, const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
    {
        for (const bool tags : {true, false}) {
            morvantel::testing::file_host host;
            host.description = "Jean Dupont devant un mur gris";
            const std::string stem = name + (tags ? ".tags" : ".substitutes");
            const morvantel::testing::engine_reply p = host.file(engine, "anonymize", name, bytes, tags);
            keep(folder, stem, p);
            if (!p.ok) continue;
            morvantel::json request = morvantel::json::empty_object();
            request["operation"] = morvantel::json("restore");
            request["name"] = p.result.member("name");
            request["substitutions"] = p.result.member("substitutions");
            keep(folder, stem + ".restored", host.call(engine, request, p.output));
        }
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: pdf_road_outputs FOLDER [FILE...]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    morvantel::testing::engine_with_terms e(std::string(32, '\x37'), terms);
    outputs_of(e.engine, folder, "report.pdf", pdf_bench::report_document());
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        outputs_of(e.engine, folder, std::filesystem::path(argv[i]).filename().string(), bytes);
    }
    return 0;
}
