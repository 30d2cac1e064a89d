/*
 * Runs the uninstaller's copy with /finish-removal from a hand-over folder inside a sandbox, then
 * checks its exit code and which files are left on disk. hand_over_folder lays out that folder and
 * removal_json writes the orders that go with the copy, so the cases differ mainly in that JSON
 * text or in who owns the folder. Refused hand-overs must exit with 1 and leave the program folder
 * alone, while accepted ones exit with 0. The last test starts no copy: it fills the shared
 * pending removal, calls hand_over_removal directly and changes TMPDIR around that call.
 */
#include "setup/removal_hand_over.h"

#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "tests/setup/installer_run.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using morvantel::testing::run;

    // A hand-over folder as the uninstaller leaves it: the copy and removal.json.
    std::string hand_over_folder(const morvantel::testing::sandbox& box, const std::string& removal)
    {
        // The name is fixed, so a second call in the same sandbox writes into the same folder.
        // What an earlier call left there stays unless it is overwritten.
        std::string folder = (box / "tmp/morvantel-uninstall-0000abcd").string();
        create_folders(folder);
        ::chmod(folder.c_str(), 0755);
        std::string copy = join_path(folder, "morvantel-setup");
        std::string text;
        read_file(morvantel::testing::bare_installer, text, 1u << 30);
        write_file_atomic(copy, text);
        ::chmod(copy.c_str(), 0755);
        // An empty text writes no removal.json at all, which is how a case asks for a hand-over
        // without orders.
        if (!removal.empty()) write_file_atomic(join_path(folder, "removal.json"), removal);
        return folder;
    }

    std::string removal_json(const std::string& dir, const std::string& uninstaller, bool all,
                             const std::vector<std::string>& keep)
    {
        json doc = json::empty_object();
        doc["program_dir"] = dir;
        doc["uninstaller"] = uninstaller;
        doc["all"] = all;
        // With nothing to keep, the member is still written, as an empty array.
        json k = json::empty_array();
        for (const auto& p : keep) k.push_back(json(p));
        doc["keep"] = std::move(k);
        doc["parent"] = std::int64_t(0);
        return doc.dump();
    }

    TEST(removal_hand_over, a_hand_over_file_that_names_no_uninstaller_of_its_folder_is_refused)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs));
        // This file is the witness of the test: each row must leave it in place.
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-service", "x"));
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-setup", "x"));
        std::string elsewhere = (box / "home/user").string();
        ASSERT_TRUE(create_folders(elsewhere));
        // A real file stands at the outside path, so the first row cannot be refused merely
        // because its uninstaller is missing.
        ASSERT_TRUE(write_file_atomic(elsewhere + "/morvantel-setup", "x"));
        struct row
        {
            const char* what;
            std::string removal;
        };
        // The third row guards against comparing paths as plain text:
        // .../Morvantel-x/morvantel-setup starts with .../Morvantel but lies in another folder.
        // The last row is 1048577 bytes long, one more than 1 MiB (1048576).
        const row rows[] = {
            {"an uninstaller outside its folder", removal_json(programs, elsewhere + "/morvantel-setup", true, {})},
            {"the folder itself", removal_json(programs, programs, true, {})},
            {"a folder beside it with the same start", removal_json(programs, programs + "-x/morvantel-setup", true, {})},
            {"no folder", removal_json("", programs + "/morvantel-setup", true, {})},
            {"a damaged file", "{\"program_dir\": "},
            {"no file", ""},
            {"a file above 1 MiB", std::string(1048577, ' ')},
        };
        for (const auto& r : rows)
        {
            // Each round uses the same folder, so the loop ends by deleting removal.json.
            // Otherwise the "no file" row would find the damaged text of the row before it.
            std::string folder = hand_over_folder(box, r.removal);
            auto got = run(join_path(folder, "morvantel-setup"), {"/finish-removal"}, box);
            EXPECT_EQ(got.code, 1) << r.what << ": " << got.output;
            EXPECT_TRUE(file_exists(programs + "/morvantel-service")) << r.what;
            EXPECT_TRUE(file_exists(join_path(folder, "morvantel-setup"))) << r.what << ": the copy stays";
            ::unlink(join_path(folder, "removal.json").c_str());
        }
    }

    TEST(removal_hand_over, a_hand_over_folder_of_another_account_is_refused)
    {
        // Only root may give a folder away with chown, so other accounts skip the test.
        if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs));
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-setup", "x"));
        // The orders themselves are valid here; the owner of the folder is the one thing that
        // differs from an accepted hand-over.
        std::string folder = hand_over_folder(box, removal_json(programs, programs + "/morvantel-setup", true, {}));
        // The owner is set by number, so no account with this id has to exist. The copy and
        // removal.json inside keep their owner.
        ASSERT_EQ(::chown(folder.c_str(), 54321, 54321), 0);
        auto got = run(join_path(folder, "morvantel-setup"), {"/finish-removal"}, box);
        EXPECT_EQ(got.code, 1) << got.output;
        EXPECT_TRUE(file_exists(programs + "/morvantel-setup"));
    }

    TEST(removal_hand_over, the_copy_removes_the_folder_but_what_is_kept_and_then_itself)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs + "/web/css") && create_folders(programs + "/data/logs"));
        for (const char* name : {"morvantel-setup", "morvantel-service", "web/css/a.css", "data/logs/setup.log",
                                 "morvantel-tray.old-0123abcd"})
            ASSERT_TRUE(write_file_atomic(join_path(programs, name), "x"));
        // Everything in the folder may go (all is true) except data, which is named by its full
        // path.
        std::string folder = hand_over_folder(
            box, removal_json(programs, programs + "/morvantel-setup", true, {programs + "/data"}));
        auto got = run(join_path(folder, "morvantel-setup"), {"/finish-removal"}, box);
        EXPECT_EQ(got.code, 0) << got.output;
        // A single name is left, so web went with its subfolder and so did the .old- file that an
        // earlier replacement could have left.
        EXPECT_EQ(list_folder(programs), std::vector<std::string>{"data"});
        EXPECT_TRUE(file_exists(programs + "/data/logs/setup.log"));
        EXPECT_FALSE(file_exists(folder)) << "the copy and its folder are gone";

        // Without a kept folder the programs folder goes whole.
        ASSERT_TRUE(write_file_atomic(programs + "/morvantel-setup", "x"));
        // The program folder still holds data from the first half. With an empty keep list that
        // goes too, and the hand-over folder, deleted by the first run, is made anew.
        folder = hand_over_folder(box, removal_json(programs, programs + "/morvantel-setup", true, {}));
        got = run(join_path(folder, "morvantel-setup"), {"/finish-removal"}, box);
        EXPECT_EQ(got.code, 0) << got.output;
        EXPECT_FALSE(file_exists(programs));
        EXPECT_FALSE(file_exists(folder));
    }

    TEST(removal_hand_over, a_folder_of_the_system_loses_only_the_product_files)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt").string();   // a folder of the system
        ASSERT_TRUE(create_folders(programs + "/web") && create_folders(programs + "/other"));
        for (const char* name : {"morvantel-setup", "morvantel-service", "web/index.html", "other/file", "tool"})
            ASSERT_TRUE(write_file_atomic(join_path(programs, name), "x"));
        // all is true as in the test before, yet here it must not reach the files that are not the
        // product's.
        std::string folder = hand_over_folder(box, removal_json(programs, programs + "/morvantel-setup", true, {}));
        auto got = run(join_path(folder, "morvantel-setup"), {"/finish-removal"}, box);
        // Leaving foreign files behind counts as success, not as a failed removal.
        EXPECT_EQ(got.code, 0) << got.output;
        EXPECT_TRUE(file_exists(programs + "/other/file"));
        EXPECT_TRUE(file_exists(programs + "/tool"));
        EXPECT_FALSE(file_exists(programs + "/morvantel-service"));
        // web held nothing but a product file, so the folder itself goes as well.
        EXPECT_FALSE(file_exists(programs + "/web"));
        EXPECT_FALSE(file_exists(programs + "/morvantel-setup"));
    }
}

#include "platform/pending_removals.h"
#include "setup/setup_log.h"
#include "setup/uninstallation.h"

namespace
{
    // Without a temporary folder to hand over to, what can go goes now and
    // the rest waits for the next run.
    TEST(removal_hand_over, without_a_temporary_folder_the_removal_happens_at_once)
    {
        morvantel::testing::sandbox box;
        std::string programs = (box / "srv/Morvantel").string();
        ASSERT_TRUE(create_folders(programs + "/web"));
        for (const char* name : {"morvantel-setup", "morvantel-service", "web/index.html", "notes.txt"})
            ASSERT_TRUE(write_file_atomic(join_path(programs, name), "x"));
        // A plain file takes the place of the temporary folder. Nothing can be created beneath a
        // file, not even by root, whereas root would ignore a read-only mode.
        std::string not_a_folder = (box / "tmp-file").string();
        ASSERT_TRUE(write_file_atomic(not_a_folder, "x"));
        const char* old = std::getenv("TMPDIR");
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        // Afterwards old only tells whether the variable was set at all.
        std::string saved = old ? old : "";
        setenv("TMPDIR", not_a_folder.c_str(), 1);
        // The values follow the order used by removal_json: folder, uninstaller, all, keep. The
        // last one marks the removal as pending, and the call below must clear it.
        setup::the_pending_removal() = {programs, programs + "/morvantel-setup", false, {}, true};
        setup::hand_over_removal();
        // TMPDIR is restored before the checks, so that the rest of this process does not inherit
        // the unusable path. A variable that was unset is unset again rather than left empty.
        if (old) setenv("TMPDIR", saved.c_str(), 1);
        else unsetenv("TMPDIR");
        EXPECT_FALSE(setup::the_pending_removal().pending);
        EXPECT_FALSE(file_exists(programs + "/morvantel-service"));
        EXPECT_FALSE(file_exists(programs + "/web"));
        EXPECT_TRUE(file_exists(programs + "/notes.txt")) << "only the product's files may go";
        EXPECT_TRUE(file_exists(programs + "/morvantel-setup")) << "the uninstaller waits for the next run";
        auto waiting = platform::pending_removals();
        // The order matters: the uninstaller comes before its folder, since a folder can be
        // deleted only after what is in it.
        EXPECT_EQ(waiting, (std::vector<std::string>{programs + "/morvantel-setup", programs}));
        EXPECT_NE(setup::pending_setup_log().find("the removal of " + programs + " ends at the next restart of Windows"),
                  std::string::npos);
    }
}
