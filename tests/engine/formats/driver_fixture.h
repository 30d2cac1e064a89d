// An engine and a document job for the tests of the document drivers: terms
// that the detector finds for certain, protection and restoration through
// document_job::process, the substitution list of a protection handed to
// its restoration, and the real tools that read the outputs.
#pragma once

#include "engine/detect/frame/tag_shield.h"
#include "engine/interface/document_job.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_impl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace driver_testing
{
    inline const std::string key32(32, '\x42');

    inline std::vector<validated_term> default_terms()
    {
        return {{"Dupont", "PERSON", false}, {"Martin", "PERSON", false}, {"Orion", "ORG", false}};
    }

    // The resolver of a substitution list: the tags recorded for a substitute.
    inline morvantel::resolver_function resolver_of(const std::vector<morvantel::substitution>& known)
    {
        return [known](std::string_view substitute) {
            std::vector<std::string> tags;
            for (const auto& s : known)
                if (s.substitute == substitute)
                    tags.push_back(s.tag);
            return tags;
        };
    }

    struct driver_fixture
    {
        morvantel::engine engine{key32, {}};

        explicit driver_fixture(const std::vector<validated_term>& terms = default_terms())
        {
            engine.set_terms(terms);
        }

        const dlib::pseudonymizer& pseudonymizer() const { return *engine.implementation().pseudonymizer; }

        std::unique_ptr<dlib::pii_detector> detector() const
        {
            return std::make_unique<dlib::pii_detector>(engine.implementation().make_detector_options(),
                                                        dlib::tag_verifier_of(pseudonymizer()));
        }

        // Protects data as a file of the format and name.
        std::string protect(std::string_view data, dlib::document_format format, const std::string& name,
                            document_report& report, bool substitutes = false,
                            const std::vector<imposed_column>& columns = {}) const
        {
            const auto d = detector();
            document_job job(pseudonymizer(), d.get());
            job.name = name;
            job.write_substitutes = substitutes;
            job.set_imposed_columns(columns);
            return job.process(data, format, report, false);
        }

        // Restores data, knowing the substitutes recorded in the report of
        // its protection.
        std::string restore(std::string_view data, dlib::document_format format, const std::string& name,
                            document_report& report, const std::vector<morvantel::substitution>& known = {},
                            const std::vector<imposed_column>& columns = {}) const
        {
            document_job job(pseudonymizer(), nullptr);
            job.name = name;
            job.set_imposed_columns(columns);
            if (!known.empty())
                job.substitution_resolver = resolver_of(known);
            return job.process(data, format, report, true);
        }
    };

    // A fresh folder for one test below the build's test folder.
    inline std::filesystem::path scratch_folder(const std::string& name)
    {
        const char* base = std::getenv("MVT_TEST_TMP");
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string templ = (parent / (name + "-XXXXXX")).string();
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }

    inline void write_file(const std::filesystem::path& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The status and standard output of a shell command.
    inline int run(const std::string& command, std::string* output = nullptr)
    {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            if (output != nullptr)
                output->append(buffer, n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    inline bool have_tool(const std::string& name)
    {
        return run("command -v " + name + " >/dev/null 2>&1") == 0;
    }
}
