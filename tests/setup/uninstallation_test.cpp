/*
 * Runs the uninstallation against folders and registry records built inside a sandbox, then checks
 * what is left on disk, in the registry and in the outcome's notes. Each test that expects a
 * removal first creates the program and data files, then writes the records an installation
 * leaves, and then calls uninstall_product with the choice to keep the data or not. The records
 * must come before the call: without them the uninstallation reports that the product is not
 * installed.
 */
#include "setup/uninstallation.h"

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/product_registration.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "setup/shell_verbs.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    namespace reg = platform::registry;
    constexpr reg::hive hklm = reg::hive::local_machine;

    const setup_progress quiet = [](int, const std::string&, bool) {};

    // The names may hold subfolders, so the parent of each is created first. The content is a
    // single "x" because the tests look at whether a file exists, not at what it holds.
    void make_files(const std::string& folder, const std::vector<std::string>& names)
    {
        for (const auto& n : names)
        {
            create_folders(parent_folder(join_path(folder, n)));
            write_file_atomic(join_path(folder, n), "x");
        }
    }

    // Uses the setup's own functions rather than hand-written registry values, so the
    // uninstallation meets its records in the form an installation writes them.
    void install_records(const std::string& programs, const std::string& data)
    {
        std::string error;
        write_uninstall_entry(programs, 4096, error);
        record_data_folder(data, error);
        register_shell_verbs(programs, labels_from_text_table(), false);
        set_tray_autostart(programs, true);
        create_shortcuts(programs, false);
    }

    TEST(uninstallation, without_an_installation_it_says_so_and_removes_nothing)
    {
        morvantel::testing::sandbox box;
        setup_outcome outcome;
        EXPECT_FALSE(uninstall_product(true, quiet, outcome));
        EXPECT_EQ(outcome.error, lookup_text("not_installed"));
    }

    // The data folder kept inside the programs folder: the programs folder
    // stays with it alone, the token and the downloads go.
    TEST(uninstallation, keeping_data_inside_the_programs_folder)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "srv/Morvantel").string();
        std::string data = programs + "/data";
        make_files(programs, {"morvantel-service", "morvantel-tray", "libmorvantel-engine.so", "web/index.html",
                              "licenses/zlib.txt", "extra.txt", "morvantel-tray.old-0123abcd"});
        make_files(data, {"settings.json", "admin.token", "updates/morvantel-setup-1.0.12", "keys/master.key"});
        make_files(box.root().string(), {"srv/outside"});
        // From srv/Morvantel the entry "../outside" resolves to srv/outside, the file made just
        // above, so following it would delete that file. extra.txt is not in this list, yet it
        // must go too: the folder listing below expects "data" alone.
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-files.json",
                                      "{\"files\": [\"morvantel-service\", \"../outside\", \"/srv/outside\", "
                                      "\"web/index.html\"]}\n"));
        install_records(programs, data);
        setup_outcome outcome;
        // A note already present shows that the uninstallation puts its own text in front, with a
        // blank line between, instead of replacing it.
        outcome.notes = "earlier";
        ASSERT_TRUE(uninstall_product(true, quiet, outcome)) << outcome.error;
        EXPECT_EQ(list_folder(programs), std::vector<std::string>{"data"});
        std::string kept = lookup_text("uninstall_kept");
        fill_placeholders(kept, "d", programs);
        EXPECT_EQ(outcome.notes, kept + "\n\nearlier");
        EXPECT_TRUE(file_exists(box.root().string() + "/srv/outside")) << "a listed path out of the folder is ignored";
        EXPECT_FALSE(file_exists(data + "/admin.token"));
        EXPECT_FALSE(file_exists(data + "/updates"));
        EXPECT_TRUE(file_exists(data + "/settings.json"));
        EXPECT_TRUE(file_exists(data + "/keys/master.key"));
        EXPECT_EQ(read_data_folder_value(), data) << "a later installation finds the data again";
        EXPECT_FALSE(reg::key_exists(hklm, uninstall_key));
        EXPECT_FALSE(reg::key_exists(hklm, context_menu_key));
        EXPECT_FALSE(tray_autostart_on());
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
        EXPECT_FALSE(file_exists(desktop_entry_path()));
        EXPECT_FALSE(the_pending_removal().pending) << "this program does not run from the folder";

        // The uninstall entry went with the first run, so a second one finds no installation, even
        // though the data folder and its registry value are still there.
        setup_outcome again;
        EXPECT_FALSE(uninstall_product(true, quiet, again));
        EXPECT_EQ(again.error, lookup_text("not_installed"));
    }

    // A programs folder that is a folder of the system loses only the
    // product's files; a data folder of the system stays, its key goes.
    TEST(uninstallation, folders_of_the_system_keep_what_is_not_the_products)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt").string();
        std::string data = (box / "var/lib").string();
        // No morvantel-files.json is written here, so the product's files have to be recognised
        // without a list. The nautilus-scripts folder held just the product's script and is
        // expected to disappear with it.
        make_files(programs, {"morvantel-service", "morvantel", "web/app.js", "licenses/a.txt", "Other/tool",
                              "notes.txt", "nautilus-scripts/Morvantel/Restore"});
        make_files(data, {"other-program/state"});
        install_records(programs, data);
        setup_outcome outcome;
        ASSERT_TRUE(uninstall_product(false, quiet, outcome)) << outcome.error;
        std::vector<std::string> left = list_folder(programs);
        // Sorted so that the comparison does not depend on the order in which the folder is
        // listed.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"Other", "notes.txt"}));
        EXPECT_TRUE(file_exists(data + "/other-program/state"));
        // The line may still be pending in memory or already be in the log file of the data
        // folder, so both texts are searched together.
        std::string log;
        read_file(data + "/logs/setup.log", log, 1 << 20);
        EXPECT_NE((pending_setup_log() + log).find("the data folder " + data + " is a folder of the system: it stays"),
                  std::string::npos);
        // Unlike the test that keeps the data, the whole product key goes here, although the data
        // folder itself stays.
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
    }

    TEST(uninstallation, without_the_data_the_data_folder_goes)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "srv/Morvantel").string();
        std::string data = (box / "srv/MorvantelData").string();
        make_files(programs, {"morvantel-service", "morvantel-setup"});
        // The setup log lies inside the folder to be removed, so a log line written there after
        // the removal would bring the folder back and fail the check below.
        make_files(data, {"settings.json", "logs/setup.log", "keys/master.key"});
        install_records(programs, data);
        setup_outcome outcome;
        ASSERT_TRUE(uninstall_product(false, quiet, outcome)) << outcome.error;
        EXPECT_FALSE(file_exists(programs));
        EXPECT_FALSE(file_exists(data));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
        EXPECT_EQ(outcome.notes, "");
    }
}
