/*
 * These tests check whose session the installer starts the tray in. desktop_user finds that user
 * from SUDO_UID or, when no variable names one, from the owners of the folders below run/user;
 * start_tray then launches the program under that uid with the matching runtime folder. The
 * environment is changed only through environment_variable, which restores it when its block ends.
 * Both tests need root, because they give folders to other uids, and they are skipped otherwise.
 */
#include "setup/tray_start.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;

    // The same number appears as text in SUDO_UID and in the names below run/user, so all of them
    // have to change together.
    constexpr uid_t desktop_uid = 54321;

    // Sets a variable for the length of a block, or removes it when the value is null. The flag
    // had tells a variable that was unset from one that was empty, so the destructor restores
    // either state exactly.
    struct environment_variable
    {
        std::string name;
        std::string old;
        bool had = false;
        environment_variable(const char* n, const char* value) : name(n)
        {
            // The old value has to be copied before setenv, which may invalidate the pointer that
            // getenv returned.
            if (const char* v = std::getenv(n)) old = v, had = true;
            if (value) setenv(n, value, 1);
            else unsetenv(n);
        }
        ~environment_variable()
        {
            if (had) setenv(name.c_str(), old.c_str(), 1);
            else unsetenv(name.c_str());
        }
    };

    // Waits for at most 200 * 25 ms = 5 s. The shell creates the file when it opens the
    // redirection, before printf has written to it, so a further 50 ms leave time for the content.
    bool wait_for(const std::string& path)
    {
        for (int i = 0; i < 200 && !file_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return file_exists(path);
    }

    // The tray is started as the user who raised the installer, with that
    // user's runtime folder, never as root.
    TEST(tray_start, runs_the_tray_as_the_desktop_user)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "starting a program as another user needs root";
        morvantel::testing::sandbox box;
        // The other user must reach the program and the marker's folder.
        for (std::string p = parent_folder(box.root().string()); p.size() > 1; p = parent_folder(p))
        {
            struct stat st{};
            // The bit 0001 is the right of others to pass through a folder. One parent without it
            // would keep the started program from its files, and the test would fail for a reason
            // outside the code it checks.
            if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 0001) == 0)
                GTEST_SKIP() << p << " cannot be traversed by other users";
        }
        ::chmod(box.root().c_str(), 0755);
        std::string out = (box / "out").string();
        ASSERT_TRUE(create_folders(out));
        ::chmod(out.c_str(), 0777);
        std::string program = (box / "tray").string();
        // The script writes uid before env, so once env has appeared uid is complete, and waiting
        // for the one file is enough.
        ASSERT_TRUE(write_file_atomic(program, "#!/bin/sh\nid -u > \"" + out + "/uid\"\n"
                                              "printf '%s %s %s' \"$XDG_RUNTIME_DIR\" \"$HOME\" \"$1\" > \"" + out + "/env\"\n"));
        ::chmod(program.c_str(), 0755);
        std::string runtime = (box / "run/user/54321").string();
        ASSERT_TRUE(create_folders(runtime));
        ASSERT_EQ(::chown(runtime.c_str(), desktop_uid, desktop_uid), 0);

        {
            // PKEXEC_UID is cleared so that a value from the environment of the test run cannot
            // name another user.
            environment_variable sudo("SUDO_UID", "54321"), pkexec("PKEXEC_UID", nullptr);
            uid_t uid = 0;
            ASSERT_TRUE(desktop_user(uid));
            EXPECT_EQ(uid, desktop_uid);
            ASSERT_TRUE(start_tray(program, {"--setup-result"}));
            ASSERT_TRUE(wait_for(out + "/env"));
        }
        std::string uid_text, env_text;
        ASSERT_TRUE(read_file(out + "/uid", uid_text, 64));
        EXPECT_EQ(uid_text, "54321\n");
        ASSERT_TRUE(read_file(out + "/env", env_text, 4096));
        // The script prints the runtime folder first, with a space behind it. Comparing that space
        // too excludes a longer path with the same beginning. HOME, in the middle, is not
        // compared.
        EXPECT_EQ(env_text.substr(0, runtime.size() + 1), runtime + " ");
        EXPECT_NE(env_text.find(" --setup-result"), std::string::npos) << env_text;

        // Without a user of its own the tray is not started at all.
        ::unlink((out + "/uid").c_str());
        {
            environment_variable sudo("SUDO_UID", "0"), pkexec("PKEXEC_UID", nullptr);
            EXPECT_FALSE(start_tray(program, {}));
        }
        {
            // A runtime folder of the wrong owner is no session of that user.
            environment_variable sudo("SUDO_UID", "54322"), pkexec("PKEXEC_UID", nullptr);
            // The test runs as root, so the new folder belongs to root although its name says
            // 54322.
            ASSERT_TRUE(create_folders((box / "run/user/54322").string()));
            EXPECT_FALSE(start_tray(program, {}));
        }
        // A file that must not appear cannot be waited for, so a tray started by mistake gets 200
        // ms to leave its mark.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(file_exists(out + "/uid")) << "nothing was started";
        EXPECT_NE(pending_setup_log().find("the shell of the desktop did not start " + program), std::string::npos);
    }

    TEST(tray_start, the_desktop_user_without_a_raising_user_is_the_one_session)
    {
        if (::geteuid() != 0) GTEST_SKIP() << "the session owners are only looked for as root";
        morvantel::testing::sandbox box;
        environment_variable sudo("SUDO_UID", nullptr), pkexec("PKEXEC_UID", nullptr);
        uid_t uid = 0;
        EXPECT_FALSE(desktop_user(uid)) << "no session";
        std::string a = (box / "run/user/54321").string(), b = (box / "run/user/54322").string();
        // All three folders belong to root at first. Handing over a gives exactly one whose owner
        // matches its name; handing over b later makes a second, and the choice is no longer
        // clear.
        ASSERT_TRUE(create_folders(a) && create_folders(b) && create_folders((box / "run/user/0").string()));
        ASSERT_EQ(::chown(a.c_str(), 54321, 54321), 0);
        ASSERT_TRUE(desktop_user(uid));
        EXPECT_EQ(uid, 54321u) << "root's folder and a folder of another owner do not count";
        ASSERT_EQ(::chown(b.c_str(), 54322, 54322), 0);
        EXPECT_FALSE(desktop_user(uid)) << "two sessions: none is the desktop's";
    }
}
