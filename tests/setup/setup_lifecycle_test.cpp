// The installer's whole life on a sandbox root, run as a newcomer would:
// install, update, a failed update, uninstall keeping the data, reinstall,
// uninstall with the data; nothing outside the product's folders touched.
#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "setup/product_registration.h"
#include "setup/service_control.h"
#include "setup/setup_transaction.h"
#include "setup/setup_options.h"
#include "setup/shell_verbs.h"
#include "tests/setup/installer_run.h"
#include "tests/support/free_port.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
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
    namespace reg = platform::registry;
    constexpr reg::hive hklm = reg::hive::local_machine;

    // What is compared of a file or folder before and after the product's life. Contents are not
    // read: a rewritten file shows by its modification time, even at the same size.
    struct entry_state
    {
        mode_t mode = 0;
        uid_t uid = 0;
        off_t size = 0;
        std::int64_t mtime_ns = 0;
        bool operator==(const entry_state&) const = default;
    };
    using listing = std::map<std::string, entry_state>;

    // Fills the map with paths relative to the root and without a leading slash, such as
    // "etc/hostname", and calls itself for each folder. An empty relative path stands for the root
    // itself.
    void list_below(const std::string& root, const std::string& relative, listing& out)
    {
        for (const auto& name : list_folder(relative.empty() ? root : join_path(root, relative)))
        {
            std::string rel = relative.empty() ? name : relative + "/" + name;
            // The whole relative path is compared, so only the entries directly below the root are
            // left out; a "tmp" deeper down is listed.
            if (rel == "tmp" || rel == "output.txt") continue;
            struct stat st{};
            // lstat describes a link itself, so a link to a folder is recorded but not entered,
            // and the walk cannot leave the sandbox or turn in circles. An entry that disappears
            // during the walk is skipped.
            if (::lstat(join_path(root, rel).c_str(), &st) != 0) continue;
            // Folders get time 0, because creating and deleting anything inside changes their time
            // even when all is put back. Size counts for regular files only. Seconds and
            // nanoseconds become one number: 5 s and 20 ns give 5000000020.
            entry_state e{st.st_mode, st.st_uid, S_ISREG(st.st_mode) ? st.st_size : 0,
                          S_ISDIR(st.st_mode) ? 0 : std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            out[rel] = e;
            if (S_ISDIR(st.st_mode)) list_below(root, rel, out);
        }
    }

    listing list_sandbox(const morvantel::testing::sandbox& box)
    {
        listing out;
        list_below(box.root().string(), "", out);
        return out;
    }

    // Has to be read again after a run whose outcome is checked, since the returned value
    // describes only the run that last wrote the file.
    json result_file(const std::string& data)
    {
        std::string text;
        read_file(join_path(data, "logs/setup-result.json"), text, 1 << 20);
        return json::parse_or_null(text);
    }

    bool wait_until_gone(const std::string& path, int seconds)
    {
        // Ten looks per second: 20 seconds allow 200 waits of 100 ms. The path is checked once
        // more after the last wait, so a removal during that wait still counts.
        for (int i = 0; i < seconds * 10 && file_exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return !file_exists(path);
    }

    // Looks for the temporary folder of the copy that finishes an uninstallation. The listings
    // leave out tmp, so a folder left there would not show in them.
    bool hand_over_folders_left(const morvantel::testing::sandbox& box)
    {
        for (const auto& name : list_folder((box / "tmp").string()))
            if (name.rfind("morvantel-uninstall-", 0) == 0) return true;
        return false;
    }

    std::map<std::string, std::string> files_of(const std::string& folder)
    {
        // Contents by file name, for one folder without its subfolders. What cannot be read, or
        // exceeds 16 MiB, is missing from the map rather than reported.
        std::map<std::string, std::string> out;
        for (const auto& name : list_folder(folder))
        {
            std::string text;
            if (read_file(join_path(folder, name), text, 1 << 24)) out[name] = text;
        }
        return out;
    }

    // One long test because each stage starts from what the previous one left. The runs that later
    // stages depend on are checked with ASSERT, and their failure ends the test.
    TEST(setup_lifecycle, install_update_fail_uninstall_reinstall_and_purge_leave_nothing_behind)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "registering the service needs root";
        if (!file_exists(std::string(MVT_BINARY_DIR) + "/service/morvantel-service"))
            GTEST_SKIP() << "the service program is not built";
        morvantel::testing::sandbox box;
        ::chmod(box.root().c_str(), 0755);
        // What lives on the machine besides the product.
        for (const char* rel : {"etc/hostname", "usr/share/applications/editor.desktop", "opt/Other/tool",
                                "var/lib/other/state", "home/user/letter.txt", "etc/xdg/autostart/clock.desktop"})
        {
            ASSERT_TRUE(create_folders(parent_folder((box / rel).string())));
            ASSERT_TRUE(write_file_atomic((box / rel).string(), "x"));
        }
        const listing before = list_sandbox(box);
        const std::string programs = (box / "opt/Morvantel").string();
        const std::string data = (box / "var/lib/Morvantel").string();
        const int port = free_port();
        const std::string port_text = std::to_string(port);

        // Installation.
        auto got = run(morvantel::testing::built_installer, {"/silent", "/port", port_text, "/drive", "none"}, box);
        // Prints both logs, as a run that fails early leaves its lines in the temporary folder and
        // a later failure may have them in the data folder.
        ASSERT_EQ(got.code, 0) << got.output << morvantel::testing::temp_log(box)
                               << morvantel::testing::text_of(data + "/logs/setup.log");
        EXPECT_TRUE(file_exists(programs + "/morvantel-service"));
        EXPECT_TRUE(file_exists(programs + "/morvantel-setup"));
        EXPECT_TRUE(file_exists(programs + "/morvantel-files.json"));
        // The version is put into the programs with objcopy, so it is checked only where that tool
        // is found.
        if (std::system("command -v objcopy >/dev/null 2>&1") == 0)
        {
            EXPECT_EQ(program_version(programs + "/morvantel-service"), installer_version) << "the build marks the programs";
        }
        EXPECT_TRUE(service_is_running());
        EXPECT_TRUE(tray_autostart_on());
        EXPECT_TRUE(file_exists(start_menu_shortcut_path()));
        EXPECT_TRUE(file_exists(desktop_entry_path()));
        EXPECT_TRUE(reg::key_exists(hklm, context_menu_key));
        json result = result_file(data);
        EXPECT_EQ(result.member("operation").text, "installation");
        EXPECT_TRUE(result.member("ok").flag);

        // Update.
        got = run(morvantel::testing::built_installer, {"/update"}, box);
        ASSERT_EQ(got.code, 0) << got.output << morvantel::testing::text_of(data + "/logs/setup.log");
        result = result_file(data);
        EXPECT_EQ(result.member("operation").text, "update");
        // The same installer runs twice, so the version replaced equals the one installed. An
        // update to the same version is thus carried out, not skipped.
        EXPECT_EQ(result.member("previous").text, installer_version);
        EXPECT_TRUE(result.member("ok").flag);
        EXPECT_TRUE(service_is_running());
        EXPECT_TRUE(tray_autostart_on());

        // An update that fails on purpose: the uninstaller's file cannot be
        // replaced (immutable), after the other programs were.
        const std::string uninstaller = programs + "/morvantel-setup";
        // Keeps the inode number of the installed service, by which the roll-back is judged
        // further down.
        struct stat service_before{};
        ASSERT_EQ(::stat((programs + "/morvantel-service").c_str(), &service_before), 0);
        // The immutable flag stops even root, which the file's permission bits would not. If the
        // file system does not support it, the test is marked as failed but the later stages still
        // run.
        if (std::system(("chattr +i '" + uninstaller + "' 2>/dev/null").c_str()) != 0)
        {
            ADD_FAILURE() << "chattr +i is not supported where the test runs: no failed update";
        }
        else
        {
            got = run(morvantel::testing::built_installer, {"/update"}, box);
            // Cleared before any check: while the flag is set, neither the later uninstallation
            // nor the clean-up of the sandbox could delete the file.
            std::system(("chattr -i '" + uninstaller + "'").c_str());
            EXPECT_EQ(got.code, 1) << got.output;
            result = result_file(data);
            EXPECT_EQ(result.member("operation").text, "update");
            EXPECT_FALSE(result.member("ok").flag);
            EXPECT_TRUE(result.member("rolled_back").flag);
            // The error must name the uninstaller's file, which proves that the update failed
            // where it was meant to and not earlier.
            EXPECT_NE(result.member("error").text.find(uninstaller), std::string::npos) << result.dump();
            std::string log = morvantel::testing::text_of(data + "/logs/setup.log");
            EXPECT_NE(log.find("version " + std::string(installer_version) + " is in place again"), std::string::npos);
            struct stat service_after{};
            ASSERT_EQ(::stat((programs + "/morvantel-service").c_str(), &service_after), 0);
            // The same inode means that the original file was moved back into place; a fresh copy
            // with equal contents would have another number.
            EXPECT_EQ(service_after.st_ino, service_before.st_ino) << "the previous program is back";
            EXPECT_TRUE(service_is_running()) << "the service that ran runs again";
            EXPECT_TRUE(tray_autostart_on()) << "the roll-back keeps the log-on start";
            EXPECT_TRUE(reg::key_exists(hklm, context_menu_key));
            EXPECT_TRUE(reg::key_exists(hklm, uninstall_key));
            // No half-placed program may remain under a ".new" name after the roll-back.
            for (const auto& name : list_folder(programs))
                EXPECT_EQ(name.find(".new"), std::string::npos) << name << " is left";
        }

        // Uninstallation from the programs folder, keeping the data: the
        // hand-over finishes the removal once the uninstaller has ended.
        const auto keys_before = files_of(data + "/keys");
        got = run(programs + "/morvantel-setup", {"/uninstall", "/silent"}, box);
        // The exit code arrives before the programs folder is gone, so the removal is awaited
        // separately below.
        EXPECT_EQ(got.code, 0) << got.output;
        EXPECT_TRUE(wait_until_gone(programs, 20)) << morvantel::testing::text_of(data + "/logs/setup.log");
        // Up to 50 waits of 100 ms, about 5 seconds, for the copy to delete its own folder after
        // the programs are gone.
        for (int i = 0; i < 50 && hand_over_folders_left(box); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(hand_over_folders_left(box)) << "the copy deletes itself";
        EXPECT_FALSE(service_exists());
        EXPECT_FALSE(reg::key_exists(hklm, uninstall_key));
        EXPECT_FALSE(tray_autostart_on());
        EXPECT_FALSE(file_exists(start_menu_shortcut_path()));
        EXPECT_FALSE(reg::key_exists(hklm, context_menu_key));
        EXPECT_TRUE(is_directory(data));
        // The administrator's token goes even though the rest of the data folder is kept.
        EXPECT_FALSE(file_exists(data + "/admin.token"));
        EXPECT_EQ(read_data_folder_value(), data) << "a later installation finds the kept data";

        // Reinstallation: the kept keys are those of the new run.
        got = run(morvantel::testing::built_installer, {"/silent", "/port", port_text, "/drive", "none"}, box);
        ASSERT_EQ(got.code, 0) << got.output << morvantel::testing::text_of(data + "/logs/setup.log");
        // Without this, two empty maps would be equal and the next check would pass with no keys
        // at all.
        EXPECT_FALSE(keys_before.empty());
        EXPECT_EQ(files_of(data + "/keys"), keys_before) << "the old keys restore the old protected files";
        EXPECT_TRUE(service_is_running());

        // Uninstallation with the data.
        got = run(programs + "/morvantel-setup", {"/uninstall", "/silent", "/purge"}, box);
        EXPECT_EQ(got.code, 0) << got.output;
        EXPECT_TRUE(wait_until_gone(programs, 20));
        EXPECT_FALSE(file_exists(data));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
        // Only waits, so that the copy has time to finish before the sandbox is listed.
        for (int i = 0; i < 50 && hand_over_folders_left(box); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));

        // Nothing outside the product's folders was touched, and of the
        // product only the stand-ins' own stores are left.
        const listing after = list_sandbox(box);
        // Foreign folders only have to exist still; files must keep mode, owner, size and time.
        // The ASSERT guards the iterator, which is used right after it.
        for (const auto& [path, state] : before)
        {
            auto it = after.find(path);
            ASSERT_NE(it, after.end()) << path << " is gone";
            if (!S_ISDIR(state.mode))
            {
                EXPECT_TRUE(it->second == state) << path << " was changed";
            }
        }
        for (const auto& [path, state] : after)
        {
            if (before.count(path)) continue;
            bool store = path.rfind("etc/morvantel", 0) == 0 || path.rfind("run/morvantel", 0) == 0 ||
                         path.rfind("var/lib/morvantel", 0) == 0;
            // Shared folders that may appear on the way to the product's files. The paths are
            // exact and must be folders, so a file left inside one of them still fails.
            bool folder_of_the_system = S_ISDIR(state.mode) &&
                                        (path == "usr/share/kio" || path == "usr/share/kio/servicemenus" ||
                                         path == "usr/local" || path == "usr/local/share" ||
                                         path == "usr/local/share/ca-certificates" || path == "run" ||
                                         path == "run/user" || path == "var/lib");
            EXPECT_TRUE(store || folder_of_the_system) << path << " is left";
        }
        // The registry stand-in keeps no value of the product.
        for (const char* key : {uninstall_key, "Software\\Morvantel", context_menu_key,
                                "Software\\Classes\\Directory\\shell\\Morvantel"})
            EXPECT_FALSE(reg::key_exists(hklm, key)) << key;
    }

    // An installer whose programs were built from other sources (another
    // version) is refused after the copy, and the fresh installation is undone.
    TEST(setup_lifecycle, programs_of_another_version_are_refused_and_the_installation_undone)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "registering the service needs root";
        if (std::system("command -v objcopy >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "objcopy and python3 are needed";
        morvantel::testing::sandbox box;
        std::string other = (box / "other-setup").string();
        // Appends a payload to the bare program, with /bin/true in the role of the service and
        // marked 1.0.9. The installer keeps its own version, so the two disagree.
        std::string command = "python3 '" + std::string(MVT_SOURCE_DIR) + "/tools/payload/append_payload.py' --program '" +
                              morvantel::testing::bare_installer + "' --output '" + other +
                              "' --file morvantel-service=/bin/true --version 1.0.9 --objcopy objcopy";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Taken after the second installer is written into the sandbox, so that file does not
        // count as left behind.
        const listing before = list_sandbox(box);
        auto got = run(other, {"/silent", "/drive", "none", "/port", std::to_string(free_port())}, box);
        EXPECT_EQ(got.code, 1);
        // The log is looked for in the temporary folder, since the data folder is removed along
        // with the failed installation.
        std::string log = morvantel::testing::temp_log(box);
        // The installer's version stands here as plain text, so this line has to change together
        // with installer_version.
        EXPECT_NE(log.find("installation failed: morvantel-service of this installer is version 1.0.9, not 1.0.11: "
                           "the installer was built from other sources"),
                  std::string::npos) << log;
        EXPECT_NE(log.find("the files copied are removed"), std::string::npos);
        EXPECT_FALSE(file_exists((box / "opt/Morvantel").string()));
        EXPECT_FALSE(file_exists((box / "var/lib/Morvantel").string()));
        EXPECT_FALSE(reg::key_exists(hklm, uninstall_key));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
        EXPECT_FALSE(service_exists());
        for (const auto& [path, state] : list_sandbox(box))
        {
            if (before.count(path)) continue;
            // This sandbox started without the usual system folders, so empty parents such as
            // "opt" may remain. The comparison is exact: "opt/Morvantel" would fail.
            EXPECT_TRUE(path.rfind("etc/morvantel", 0) == 0 || path.rfind("run/morvantel", 0) == 0 ||
                        (S_ISDIR(state.mode) &&
                         (path == "opt" || path == "var" || path == "var/lib" || path == "run" || path == "etc")))
                << path << " is left";
        }
    }
}
