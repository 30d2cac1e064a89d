// The built installer driven through its assistant by the recorder's script
// of user actions: an installation, an update and an uninstallation through
// the pages and the worker leave the same files, registry stand-in and
// setup-result.json as the silent modes.
#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "setup/service_control.h"
#include "tests/setup/installer_run.h"
#include "tests/support/free_port.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    using morvantel::testing::free_port;
    using morvantel::testing::run;
    using morvantel::testing::text_of;

    // What an installation leaves: every entry's kind, the registry
    // stand-in's values as they are, and the result file's members but its time.
    struct outcome
    {
        std::map<std::string, std::string> entries;
        json result;
        bool operator==(const outcome& other) const
        {
            return entries == other.entries && result.dump() == other.result.dump();
        }
    };

    bool volatile_entry(const std::string& rel)
    {
        // The test's own files, the service manager's run-time files, the
        // logs, and the database's transient files.
        for (const char* prefix : {"tmp", "output.txt", "ui.log", "run/", "var/lib/Morvantel/logs/"})
            if (rel.rfind(prefix, 0) == 0)
                return true;
        for (const char* suffix : {"-wal", "-shm", "-journal", ".lock"})
            if (rel.size() >= std::string(suffix).size() && rel.ends_with(suffix))
                return true;
        return false;
    }

    void list_below(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out)
    {
        for (const auto& name : list_folder(relative.empty() ? root : join_path(root, relative))) {
            const std::string rel = relative.empty() ? name : relative + "/" + name;
            if (volatile_entry(rel))
                continue;
            struct stat st{};
            if (::lstat(join_path(root, rel).c_str(), &st) != 0)
                continue;
            std::string kind = S_ISDIR(st.st_mode) ? "folder" : S_ISLNK(st.st_mode) ? "link" : "file";
            if (rel.rfind("etc/morvantel/registry", 0) == 0 && S_ISREG(st.st_mode))
                read_file(join_path(root, rel), kind, 1 << 20);
            out[rel] = kind;
            if (S_ISDIR(st.st_mode))
                list_below(root, rel, out);
        }
    }

    outcome outcome_of(const morvantel::testing::sandbox& box)
    {
        outcome o;
        list_below(box.root().string(), "", o.entries);
        std::string text;
        read_file((box / "var/lib/Morvantel/logs/setup-result.json").string(), text, 1 << 20);
        o.result = json::parse_or_null(text);
        if (o.result.is_object())
            o.result.erase("time");
        return o;
    }

    std::string differences(const outcome& a, const outcome& b)
    {
        std::string out;
        for (const auto& [path, kind] : a.entries) {
            const auto found = b.entries.find(path);
            if (found == b.entries.end())
                out += "only in the first: " + path + "\n";
            else if (found->second != kind)
                out += "differs: " + path + "\n" + kind + "\n---\n" + found->second + "\n";
        }
        for (const auto& [path, kind] : b.entries)
            if (!a.entries.count(path))
                out += "only in the second: " + path + "\n";
        if (a.result.dump() != b.result.dump())
            out += "results: " + a.result.dump() + " / " + b.result.dump() + "\n";
        return out;
    }

    bool wait_until_gone(const std::string& path)
    {
        for (int i = 0; i < 300 && file_exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return !file_exists(path);
    }

    // Waits for the hand-over copies of an uninstallation to have ended.
    void wait_for_hand_over(const morvantel::testing::sandbox& box)
    {
        for (int i = 0; i < 100; ++i) {
            bool left = false;
            for (const auto& name : list_folder((box / "tmp").string()))
                left = left || name.rfind("morvantel-uninstall-", 0) == 0;
            if (!left)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Runs the program with its assistant on the recorder and the script.
    morvantel::testing::run_result run_assistant(const std::string& program, const morvantel::testing::sandbox& box,
                                                 const std::vector<std::string>& script)
    {
        const std::string log = (box / "ui.log").string();
        std::string lines;
        for (const auto& line : script)
            lines += line + "\n";
        ::unlink(log.c_str());
        EXPECT_TRUE(write_file_atomic(log + ".events", lines));
        return run(program, {}, box, {"MORVANTEL_WINDOWING=record:" + log});
    }

    std::string key(const char* name) { return lookup_text(name); }

    TEST(wizard_program, installation_update_and_uninstallation_through_the_pages_end_as_the_silent_modes)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "registering the service needs root";
        if (!file_exists(std::string(MVT_BINARY_DIR) + "/service/morvantel-service"))
            GTEST_SKIP() << "the service program is not built";
        choose_language("en");
        morvantel::testing::sandbox box;
        ::chmod(box.root().c_str(), 0755);
        const std::string programs = (box / "opt/Morvantel").string();
        const std::string data = (box / "var/lib/Morvantel").string();
        const std::string port = std::to_string(free_port());
        const std::string& installer = morvantel::testing::built_installer;
        const std::string ui_log = (box / "ui.log").string();

        // The silent installation and its removal with the data.
        auto got = run(installer, {"/silent", "/port", port, "/drive", "none"}, box);
        ASSERT_EQ(got.code, 0) << got.output << text_of(data + "/logs/setup.log");
        const outcome silent_install = outcome_of(box);
        got = run(programs + "/morvantel-setup", {"/uninstall", "/silent", "/purge"}, box);
        ASSERT_EQ(got.code, 0) << got.output;
        ASSERT_TRUE(wait_until_gone(programs));
        wait_for_hand_over(box);
        const outcome silent_removal = outcome_of(box);

        // The same installation through the pages: licence accepted, the
        // folders as offered, no drive, the same port.
        got = run_assistant(installer, box,
                            {"wait 100 " + key("welcome_title"), "click 122", "toggle 105 1", "click 122",
                             "wait 100 " + key("folder_title"), "click 122", "wait 100 " + key("options_title"),
                             "select 128 0", "edit 115 0 " + port, "click 122", "wait 100 " + key("finish_title"),
                             "toggle 119 0", "click 122"});
        ASSERT_EQ(got.code, 0) << got.output << text_of(ui_log) << text_of(data + "/logs/setup.log");
        EXPECT_TRUE(service_is_running());
        const outcome wizard_install = outcome_of(box);
        EXPECT_EQ(wizard_install.result.member("operation").text, "installation");
        EXPECT_TRUE(wizard_install.result.member("ok").flag);
        EXPECT_TRUE(wizard_install == silent_install) << differences(silent_install, wizard_install);
        // The worker's steps reached the window: the log shows the script
        // went through page 4 to the finish page.
        EXPECT_NE(text_of(ui_log).find("script: click 122"), std::string::npos);

        // An update through the pages, then the silent update: the same.
        got = run_assistant(installer, box,
                            {"wait 100 " + key("update_title"), "click 122", "toggle 105 1", "click 122",
                             "wait 100 " + key("update_done_title"), "toggle 119 0", "click 122"});
        ASSERT_EQ(got.code, 0) << got.output << text_of(ui_log) << text_of(data + "/logs/setup.log");
        const outcome wizard_update = outcome_of(box);
        EXPECT_EQ(wizard_update.result.member("operation").text, "update");
        EXPECT_TRUE(wizard_update.result.member("ok").flag);
        got = run(installer, {"/update"}, box);
        ASSERT_EQ(got.code, 0) << got.output;
        const outcome silent_update = outcome_of(box);
        EXPECT_TRUE(wizard_update == silent_update) << differences(silent_update, wizard_update);
        EXPECT_TRUE(service_is_running());

        // The uninstaller kept in the programs folder, through its pages,
        // with the data: as the silent removal with /purge.
        got = run_assistant(programs + "/morvantel-setup", box,
                            {"wait 100 " + key("uninstall_title"), "toggle 120 0", "click 122",
                             "wait 101 " + key("uninstall_done"), "click 122"});
        ASSERT_EQ(got.code, 0) << got.output << text_of(ui_log);
        ASSERT_TRUE(wait_until_gone(programs));
        wait_for_hand_over(box);
        EXPECT_FALSE(file_exists(data));
        EXPECT_FALSE(service_exists());
        const outcome wizard_removal = outcome_of(box);
        EXPECT_TRUE(wizard_removal == silent_removal) << differences(silent_removal, wizard_removal);
    }
}
