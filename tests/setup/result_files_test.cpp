/*
 * Checks the three JSON files that setup writes: the result of a run, the list of installed files
 * and the settings. Each test works on real files in a sandbox and reads them back, either as raw
 * text where the layout counts or through the parser where only the members do. The steps inside a
 * test build on each other, because every write meets the file that the step before it left.
 */
#include "setup/result_files.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;
    using namespace morvantel::setup;

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::string slurp(const fs::path& p)
    {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    TEST(result_files, the_setup_result_holds_its_members_in_order)
    {
        morvantel::testing::sandbox box;
        std::string logs = join_path(data_folder(), "logs");
        setup_outcome outcome;
        // The error is set even for the successful runs below, to show that it is left out of
        // their result.
        outcome.error = "cannot install x";
        setup_result("installation", "", true, false, outcome);
        EXPECT_FALSE(fs::exists(fs::path(logs) / setup_result_name));   // no logs folder: nothing written

        create_folders(logs);
        setup_result("installation", "", true, false, outcome);
        std::string ok = slurp(fs::path(logs) / setup_result_name);
        json doc = json::parse_or_null(ok);
        std::vector<std::string> names;
        for (const auto& m : doc.members()) names.push_back(m.name);
        // Names are compared in file order. rolled_back and error are absent because the run was
        // ok and nothing was rolled back.
        EXPECT_EQ(names, (std::vector<std::string>{"time", "operation", "version", "previous", "ok"}));
        // The member is written even when there is no previous version; its text is then empty.
        EXPECT_EQ(doc.member("previous").text, "");
        EXPECT_EQ(doc.member("version").text, "1.0.11");
        // The raw text is checked for an indent of two spaces and a final line break, which
        // parsing would not show.
        EXPECT_EQ(ok.substr(0, 4), "{\n  ");
        EXPECT_EQ(ok.back(), '\n');

        setup_result("update", "1.0.10", false, true, outcome);
        doc = json::parse_or_null(slurp(fs::path(logs) / setup_result_name));
        // names still holds the five members of the first result and must be emptied before it is
        // filled again.
        names.clear();
        for (const auto& m : doc.members()) names.push_back(m.name);
        EXPECT_EQ(names, (std::vector<std::string>{"time", "operation", "version", "previous", "ok", "rolled_back", "error"}));
        EXPECT_TRUE(doc.member("rolled_back").flag);
        EXPECT_EQ(doc.member("error").text, "cannot install x");
    }

    TEST(result_files, the_list_of_installed_files_keeps_only_paths_inside_the_folder)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        fs::create_directories(fs::path(programs) / "web/js");
        for (const char* f : {"morvantel-service", "web/js/app.js", "web/index.html", "old-tool"})
            std::ofstream(fs::path(programs) / f) << "x";
        // No list yet: the product files present are the earlier list (old-tool is no product file).
        write_installed_files(programs, {programs + "/morvantel-service", programs + "/web/js/app.js",
                                         (box / "elsewhere/x").string(), programs + "2/y", programs + "/"});
        // Three of the five paths given are dropped: one lies elsewhere, programs + "2/y" only
        // shares the start of the name, and programs + "/" leaves nothing after the folder.
        auto list = read_installed_files(programs);
        EXPECT_TRUE(list.found);
        // web/index.html was not passed in; it comes from the files found on disk. Paths are
        // relative to the folder and sorted.
        EXPECT_EQ(list.paths, (std::vector<std::string>{"morvantel-service", "web/index.html", "web/js/app.js"}));
        std::string first = slurp(fs::path(programs) / installed_files_name);
        write_installed_files(programs, {programs + "/morvantel-service", programs + "/web/js/app.js"});
        // Writing merges with the list already there, so repeated paths add no second entry and
        // the bytes stay the same.
        EXPECT_EQ(slurp(fs::path(programs) / installed_files_name), first);   // written twice, identical

        // A file removed by hand leaves the list.
        fs::remove(fs::path(programs) / "web/index.html");
        // No new paths are given, so this write only merges the old list and drops what is no
        // longer on disk.
        write_installed_files(programs, {});
        EXPECT_EQ(read_installed_files(programs).paths, (std::vector<std::string>{"morvantel-service", "web/js/app.js"}));

        // Entries that could leave the folder are never taken.
        std::ofstream(fs::path(programs) / installed_files_name)
            << R"({"files": ["ok", "", "/etc/passwd", "\\x", "a/../../b", "c:d", 7, "web/x"]})";
        // Of eight entries two survive. The others are empty, absolute, start with a backslash,
        // climb with "..", hold a colon or are no string. Neither survivor exists on disk: reading
        // does not check that, only writing does.
        EXPECT_EQ(read_installed_files(programs).paths, (std::vector<std::string>{"ok", "web/x"}));
        std::ofstream(fs::path(programs) / installed_files_name) << "{damaged";
        list = read_installed_files(programs);
        // A damaged list counts as found but empty, while a missing one is not found. Callers can
        // tell the two apart.
        EXPECT_TRUE(list.found);
        EXPECT_TRUE(list.paths.empty());
        fs::remove(fs::path(programs) / installed_files_name);
        EXPECT_FALSE(read_installed_files(programs).found);
    }

    TEST(result_files, settings_keep_the_other_members_and_a_damaged_file_is_kept_aside)
    {
        morvantel::testing::sandbox box;
        std::string path = join_path(data_folder(), "settings.json");
        create_folders(data_folder());
        setup_options options;
        options.port = 8500;
        options.drive_letter = "";
        options.language = "auto";
        options.trust_authority = true;
        std::string error;

        std::ofstream(path) << R"({"date_order": "mdy", "port": 9000})";
        ASSERT_TRUE(write_settings(options, error)) << error;
        // A member that exists keeps its place and gets the new value, so port goes from 9000 to
        // 8500 in second position. Missing members are appended after it, and date_order is
        // untouched.
        EXPECT_EQ(slurp(path), "{\n  \"date_order\": \"mdy\",\n  \"port\": 8500,\n  \"drive_letter\": \"\",\n"
                               "  \"language\": \"auto\",\n  \"trust_authority\": true\n}\n");

        // The first and last texts are valid JSON but no object; the middle one breaks off. All
        // three must be treated as damaged.
        for (const char* bad : {"[1, 2]", "{\"port\": 9000, ", "\"text\""})
        {
            std::ofstream(path) << bad;
            ASSERT_TRUE(write_settings(options, error)) << error;
            // The four members are the ones taken from options; nothing is carried over from the
            // damaged text.
            EXPECT_EQ(json::parse_or_null(slurp(path)).members().size(), 4u) << bad;
            // Each round replaces the .invalid file of the round before.
            EXPECT_EQ(slurp(path + ".invalid"), bad);   // nothing the user wrote is lost
        }
        EXPECT_NE(pending_setup_log().find("kept as settings.json.invalid"), std::string::npos);

        fs::remove(path);
        // The last round's .invalid file must go first, or the check below would find it.
        fs::remove(path + ".invalid");
        ASSERT_TRUE(write_settings(options, error));
        EXPECT_FALSE(fs::exists(path + ".invalid"));
    }
}
