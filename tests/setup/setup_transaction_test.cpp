/*
 * These tests check that a setup run which fails leaves the computer as it found it. They go from
 * the parts to the whole: folder_snapshot records which folders a run will create or fill,
 * registration_snapshot keeps the registry values and files a registration overwrites, and
 * run_setup_transaction is then made to fail at different points. Both snapshots have to be taken
 * before the change they undo, so the tests record, change, roll back and compare. Between them
 * stand the checks for paths within a folder and for the version section of the program files.
 */
#include "setup/setup_transaction.h"

#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/folder_validation.h"
#include "setup/product_registration.h"
#include "setup/service_control.h"
#include "setup/shell_verbs.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    namespace reg = platform::registry;
    constexpr reg::hive hklm = reg::hive::local_machine;

    TEST(folder_snapshot, a_new_folder_goes_as_a_tree_and_its_new_parents_only_when_empty)
    {
        morvantel::testing::sandbox box;
        std::string base = (box / "srv").string();
        ASSERT_TRUE(create_folders(base));
        folder_snapshot s;
        // Only srv exists, so three folders are missing. They are listed from the deepest up,
        // which lets the roll-back remove a child before it looks at its parent. The trailing
        // slash is dropped from the recorded path.
        s.record(base + "/a/b/Morvantel/");
        ASSERT_EQ(s.created.size(), 3u);
        EXPECT_EQ(s.created[0].path, base + "/a/b/Morvantel");
        EXPECT_TRUE(s.created[0].is_target);
        EXPECT_EQ(s.created[1].path, base + "/a/b");
        EXPECT_FALSE(s.created[1].is_target);
        EXPECT_EQ(s.created[2].path, base + "/a");
        EXPECT_TRUE(s.empty.empty());

        ASSERT_TRUE(create_folders(base + "/a/b/Morvantel/web"));
        ASSERT_TRUE(write_file_atomic(base + "/a/b/Morvantel/web/index.html", "x"));
        ASSERT_TRUE(write_file_atomic(base + "/a/someone-else", "x"));
        // The target goes with web/index.html in it, because it is removed as a tree. That leaves
        // a/b empty, so it goes too, while a still holds someone-else and stays. Removing parents
        // as trees would delete files that are not the installer's.
        s.roll_back();
        EXPECT_FALSE(file_exists(base + "/a/b"));
        EXPECT_TRUE(file_exists(base + "/a/someone-else")) << "a parent that holds more stays";

        // An existing empty folder is emptied and stays; one with content is not recorded.
        folder_snapshot t;
        std::string empty = base + "/empty", full = base + "/full";
        ASSERT_TRUE(create_folders(empty + "/") && create_folders(full));
        ASSERT_TRUE(write_file_atomic(full + "/kept", "x"));
        // The folder empty must be recorded while it is still empty, because that state is what
        // allows the roll-back to delete whatever is found in it later. The folder full gets no
        // record at all, so the roll-back has no ground to touch it.
        t.record(empty);
        t.record(full);
        EXPECT_EQ(t.empty, std::vector<std::string>{empty});
        EXPECT_TRUE(t.created.empty());
        ASSERT_TRUE(create_folders(empty + "/sub") && write_file_atomic(empty + "/sub/f", "x"));
        ASSERT_TRUE(write_file_atomic(empty + "/g", "x"));
        // The link points from the folder to be emptied into one that must survive. A removal that
        // followed it would delete full/kept.
        ASSERT_EQ(::symlink(full.c_str(), (empty + "/link").c_str()), 0);
        t.roll_back();
        EXPECT_TRUE(is_directory(empty));
        EXPECT_TRUE(list_folder(empty).empty());
        EXPECT_TRUE(file_exists(full + "/kept")) << "a link is removed as a link";
    }

    TEST(folder_snapshot, paths_within_a_folder)
    {
        morvantel::testing::sandbox box;
        std::string data = (box / "data").string();
        ASSERT_TRUE(create_folders(data + "/logs"));
        ASSERT_EQ(::symlink(data.c_str(), (box / "link").c_str()), 0);
        struct row
        {
            std::string path, folder;
            bool within;
        };
        // The path itself may be missing, but its parent must exist to be resolved, so
        // data/missing passes and data/missing/deeper does not. The row with data-other guards
        // against a plain comparison of prefixes, since that name also begins with the text of
        // data. A folder that does not exist contains nothing, and a parent is not within its
        // child.
        const row rows[] = {
            {data + "/logs", data, true},
            {data, data, true},
            {data + "/missing", data, true},            // the parent is resolved
            {(box / "link/logs").string(), data, true}, // through a link
            {data + "-other/logs", data, false},
            {data + "/missing/deeper", data, false},    // neither it nor its parent exists
            {data + "/logs", data + "/nothing", false},
            {box.root().string(), data, false},
        };
        for (const auto& r : rows) EXPECT_EQ(path_is_within(r.path, r.folder), r.within) << r.path << " in " << r.folder;
    }

    TEST(program_version, is_read_from_the_version_section_without_running_the_file)
    {
        // The sections are added with objcopy from binutils, so the test is skipped where that
        // tool is not installed.
        if (std::system("command -v objcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "objcopy is not installed";
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs));
        std::string plain = join_path(programs, "morvantel");
        // A copy of /bin/true serves as a real executable that has no version section.
        ASSERT_EQ(std::system(("cp /bin/true '" + plain + "'").c_str()), 0);
        EXPECT_EQ(program_version(plain), "") << "no version section";
        std::string error;
        EXPECT_TRUE(check_program_versions(programs, error)) << "a program without a version passes";

        struct row
        {
            const char* text;
            const char* version;
        };
        const row rows[] = {{"1.0.11", "1.0.11"}, {"1.0.11.7", "1.0.11"}, {"1.0.9\n", "1.0.9"}, {"x", ""}, {"1.2", ""}};
        for (const auto& r : rows)
        {
            std::string note = (box / "note").string();
            ASSERT_TRUE(write_file_atomic(note, r.text));
            std::string out = join_path(programs, "morvantel-service");
            // The note becomes the content of the section, byte for byte, and objcopy writes the
            // result over the program of the previous row. /bin/true itself is only read.
            std::string command = "objcopy --add-section .morvantel.version='" + note + "' /bin/true '" + out + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(program_version(out), r.version) << r.text;
        }
        std::string out = join_path(programs, "morvantel-service");
        // The loop ended with a text that gives no version, and such a program passes the check. A
        // readable version that differs has to be written before the check can fail.
        ASSERT_TRUE(write_file_atomic((box / "note").string(), "1.0.9"));
        ASSERT_EQ(std::system(("objcopy --add-section .morvantel.version='" + (box / "note").string() +
                               "' /bin/true '" + out + "'").c_str()), 0);
        EXPECT_FALSE(check_program_versions(programs, error));
        // The literal 1.0.11 is the version the check compares with, so this text has to follow
        // when that version changes.
        EXPECT_EQ(error, "morvantel-service of this installer is version 1.0.9, not 1.0.11: the installer was built "
                         "from other sources");
        // The file is replaced by plain text, so the reader meets something without ELF headers.
        // That and a missing file both give no version, and neither is reported as an error of its
        // own.
        ASSERT_TRUE(write_file_atomic(out, "not an ELF file"));
        EXPECT_EQ(program_version(out), "");
        EXPECT_EQ(program_version(join_path(programs, "missing")), "");
    }

    // A failed run puts back what its registration changed, whether it had
    // been there before (a re-installation) or not.
    TEST(registration_snapshot, writes_back_exactly_what_was_there)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        std::string old_programs = (box / "opt/Old").string();
        std::string error;
        // The snapshot is given only the programs folder, while the settings file it has to put
        // back lies in the data folder recorded here.
        ASSERT_TRUE(record_data_folder((box / "var/lib/Morvantel").string(), error));
        ASSERT_TRUE(create_folders((box / "var/lib/Morvantel").string()));
        // What an earlier installation left: its verbs, autostart and settings.
        ASSERT_TRUE(register_shell_verbs(old_programs, labels_from_text_table(), false));
        set_tray_autostart(old_programs, true);
        ASSERT_TRUE(write_file_atomic((box / "var/lib/Morvantel/settings.json").string(), "{\"port\": 9000}\n"));
        // The contents are kept as they stand on disk, so the later comparison is exact and does
        // not depend on how the files are built.
        std::string autostart_before, verbs_before;
        ASSERT_TRUE(read_file(tray_autostart_path(), autostart_before, 4096));
        ASSERT_TRUE(read_file(desktop_entry_path(), verbs_before, 1 << 20));
        reg::value label_before;
        // The first verb below the first extension's key stands for all of them in this test. Its
        // label differs between the two registrations: the earlier one writes the text, the later
        // one a reference into the program file.
        std::string sub = verb_keys().front() + "\\shell\\" + sub_verbs[0].key;
        ASSERT_TRUE(reg::read_value(hklm, sub, "MUIVerb", label_before));

        // The snapshot must come after the earlier installation is in place and before the next
        // registration, or it would keep the new state as the old one.
        registration_snapshot s = registration_snapshot::take(old_programs);
        // What a run then changes: new verbs, no autostart, new settings, a menu entry.
        ASSERT_TRUE(register_shell_verbs(programs, labels_from_text_table(), true));
        set_tray_autostart(programs, false);
        ASSERT_TRUE(write_file_atomic((box / "var/lib/Morvantel/settings.json").string(), "{}\n"));
        create_shortcuts(programs, false);
        // A key that neither registration writes. Putting the old values back over the new ones
        // would leave it behind, so its absence shows that the tree of the verb is cleared first.
        ASSERT_TRUE(reg::write_value(hklm, sub + "\\extra", "x", reg::value::text("y")));
        s.write_back();

        std::string text;
        ASSERT_TRUE(read_file(tray_autostart_path(), text, 4096));
        EXPECT_EQ(text, autostart_before);
        ASSERT_TRUE(read_file(desktop_entry_path(), text, 1 << 20));
        EXPECT_EQ(text, verbs_before);
        ASSERT_TRUE(read_file((box / "var/lib/Morvantel/settings.json").string(), text, 4096));
        EXPECT_EQ(text, "{\"port\": 9000}\n");
        EXPECT_FALSE(file_exists(start_menu_shortcut_path())) << "what was not there goes";
        reg::value label;
        ASSERT_TRUE(reg::read_value(hklm, sub, "MUIVerb", label));
        EXPECT_EQ(label, label_before);
        EXPECT_FALSE(reg::key_exists(hklm, sub + "\\extra"));
        struct stat st{};
        ASSERT_EQ(::stat(dolphin_service_menu_path().c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits as well, so the mode has to be
        // exactly 0755. Without the execute bit Dolphin would not run the service menu.
        EXPECT_EQ(st.st_mode & 07777, 0755u) << "the mode comes back too";

        // Taken where nothing was there, the write-back removes every verb.
        remove_shell_verbs(old_programs);
        set_tray_autostart(old_programs, false);
        // This snapshot records absence. The earlier verbs and autostart had to be removed first,
        // or it would hold them and write them back.
        registration_snapshot none = registration_snapshot::take(programs);
        ASSERT_TRUE(register_shell_verbs(programs, labels_from_text_table(), true));
        set_tray_autostart(programs, true);
        none.write_back();
        EXPECT_FALSE(reg::key_exists(hklm, context_menu_key));
        EXPECT_FALSE(file_exists(desktop_entry_path()));
        EXPECT_FALSE(tray_autostart_on());
    }
}

namespace
{
    // The transaction reports its progress through this callback; the tests look only at the
    // outcome, so it drops every report.
    const setup_progress quiet = [](int, const std::string&, bool) {};

    // A run leaves its result as a file below the data folder, also after a roll-back, so a test
    // can compare it with the setup_outcome it got in memory.
    json setup_result_of(const std::string& data)
    {
        std::string text;
        read_file(join_path(data, "logs/setup-result.json"), text, 1 << 20);
        return json::parse_or_null(text);
    }

    // This test program carries no payload, so a run fails when it stages
    // the programs: after the stop, where the roll-back begins.
    TEST(setup_transaction, a_failed_fresh_installation_removes_what_it_created)
    {
        morvantel::testing::sandbox box;
        std::string base = (box / "srv").string();
        // Only srv exists beforehand. Both apps and apps/Morvantel are therefore new to the run,
        // and the roll-back has to remove the parent as well as the target.
        ASSERT_TRUE(create_folders(base));
        setup_options options;
        options.programs_folder = base + "/apps/Morvantel";
        options.data_folder = "";
        options.drive_letter = "";
        setup_outcome outcome;
        EXPECT_FALSE(run_setup_transaction(options, false, false, quiet, outcome));
        // The exact message shows that the run got as far as staging. An earlier refusal would
        // also return false, but it would not exercise the roll-back.
        EXPECT_EQ(outcome.error, "this program has no payload");
        EXPECT_TRUE(outcome.rolled_back);
        EXPECT_FALSE(file_exists(base + "/apps")) << "the new parent goes when empty";
        EXPECT_FALSE(file_exists(default_data_folder())) << "the default data folder was recorded and goes";
        // The whole key has to go, not only its value, since the run itself created it.
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel")) << "there was no DataDir before";
        EXPECT_FALSE(reg::key_exists(hklm, uninstall_key));
        EXPECT_FALSE(tray_autostart_on());
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
    }

    // A re-installation over an installed product that fails gives back
    // exactly what was there: the autostart, the menu entry, the verbs, the
    // uninstall entry and the data folder's value of the installed copy.
    TEST(setup_transaction, a_failed_reinstallation_keeps_what_the_installed_copy_had)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        std::string data = (box / "srv/data").string();
        std::string error;
        ASSERT_TRUE(create_folders(programs) && create_folders(data + "/logs"));
        // The content marks the installed copy: the last checks read it back and so tell the old
        // file from a newly staged one.
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-service", "old service"));
        ASSERT_TRUE(write_file_atomic(data + "/settings.json", "{\"port\": 9001}\n"));
        ASSERT_TRUE(record_data_folder(data, error));
        ASSERT_TRUE(write_uninstall_entry(programs, 4096, error));
        // This must follow write_uninstall_entry, which writes the entry as a whole. The older
        // version set here is what the result file later names as previous, and what the roll-back
        // must give back in place of the installer's own.
        ASSERT_TRUE(reg::write_value(hklm, uninstall_key, "DisplayVersion", reg::value::text("1.0.9")));
        ASSERT_TRUE(register_shell_verbs(programs, labels_from_text_table(), true));
        set_tray_autostart(programs, true);
        create_shortcuts(programs, false);
        // The list of names shows values that were added or lost; the version is compared by
        // content as well, because an overwritten value would keep its name.
        std::vector<std::string> entry_before = reg::value_names(hklm, uninstall_key);

        setup_options options;
        options.programs_folder = programs;
        options.data_folder = data;
        options.drive_letter = "";
        setup_outcome outcome;
        EXPECT_FALSE(run_setup_transaction(options, false, false, quiet, outcome));
        EXPECT_TRUE(outcome.rolled_back);
        EXPECT_TRUE(tray_autostart_on());
        EXPECT_TRUE(file_exists(start_menu_shortcut_path()));
        EXPECT_TRUE(reg::key_exists(hklm, context_menu_key));
        EXPECT_TRUE(file_exists(desktop_entry_path()));
        EXPECT_EQ(reg::value_names(hklm, uninstall_key), entry_before);
        reg::value version;
        ASSERT_TRUE(reg::read_value(hklm, uninstall_key, "DisplayVersion", version));
        EXPECT_EQ(version.data, "1.0.9");
        EXPECT_EQ(read_data_folder_value(), data);
        std::string text;
        ASSERT_TRUE(read_file(data + "/settings.json", text, 64));
        EXPECT_EQ(text, "{\"port\": 9001}\n");
        ASSERT_TRUE(read_file(programs + "/morvantel-service", text, 64));
        EXPECT_EQ(text, "old service");
        // The result file lies in the logs folder of the data folder, which existed before the
        // run, so the roll-back leaves it there to be read.
        json result = setup_result_of(data);
        EXPECT_EQ(result.member("operation").text, "installation");
        EXPECT_EQ(result.member("previous").text, "1.0.9");
        EXPECT_FALSE(result.member("ok").flag);
        EXPECT_TRUE(result.member("rolled_back").flag);
        EXPECT_EQ(result.member("error").text, "this program has no payload");
    }

    TEST(setup_transaction, failures_before_the_stop_change_nothing_and_roll_nothing_back)
    {
        morvantel::testing::sandbox box;
        std::string data = (box / "srv/data").string();
        ASSERT_TRUE(create_folders(data));
        // A file that does not belong to the product makes the run refuse the data folder. In the
        // test before, a recorded data folder with settings.json and logs passed the same check.
        ASSERT_TRUE(write_file_atomic(data + "/somebody's", "x"));
        setup_options options;
        options.programs_folder = (box / "srv/apps/Morvantel").string();
        options.data_folder = data;
        setup_outcome outcome;
        EXPECT_FALSE(run_setup_transaction(options, false, false, quiet, outcome));
        EXPECT_EQ(outcome.error, folder_message("folder_not_empty", data));
        // The refusal comes before anything is changed, so there is nothing to undo and
        // rolled_back stays false. The caller can tell from it whether the computer was touched.
        EXPECT_FALSE(outcome.rolled_back);
        EXPECT_TRUE(file_exists(data + "/somebody's")) << "a data folder that existed with content is left";
        // Not even the parent of the programs folder was made, so the folders are checked before
        // the first one is created.
        EXPECT_FALSE(file_exists((box / "srv/apps").string()));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
    }
}
