#include "setup/process_ending.h"

#include "foundation/paths.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;
    using namespace morvantel::setup;

    // A copy of sleep under the given name, started with SIGTERM ignored or not.
    pid_t start_copy(const fs::path& program, bool ignore_term)
    {
        fs::create_directories(program.parent_path());
        if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
        pid_t pid = ::fork();
        if (pid == 0)
        {
            if (ignore_term) ::signal(SIGTERM, SIG_IGN);
            std::string path = program.string();
            ::execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the child runs the copy, not this test program.
        for (int i = 0; i < 200; ++i)
        {
            char buffer[4096];
            ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
            if (n > 0 && std::string(buffer, std::size_t(n)) == fs::canonical(program).string()) break;
            ::usleep(10000);
        }
        return pid;
    }

    // The exit signal of a child that ended, or 0 while it runs.
    int ended_by(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 300; ++i)
        {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            ::usleep(10000);
        }
        return 0;
    }

    bool runs(pid_t pid)
    {
        return ::waitpid(pid, nullptr, WNOHANG) == 0;
    }

    void stop(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    TEST(process_ending, only_programs_of_the_folder_are_listed_and_ended)
    {
        morvantel::testing::sandbox box;
        fs::path programs = box / "opt/Morvantel";
        pid_t service = start_copy(programs / "morvantel-service", false);
        pid_t command = start_copy(programs / "morvantel", false);
        pid_t nested = start_copy(programs / "web/helper", false);
        pid_t sibling = start_copy(box / "opt/Morvantel2/morvantel-service", false);   // the same letters, another folder
        pid_t decoy = start_copy(box / "elsewhere/morvantel-service", false);           // the same name elsewhere

        std::string folder = fs::canonical(programs).string();
        auto named = processes_in_folder(folder, "morvantel-service");
        EXPECT_EQ(named, std::vector<pid_t>{service});
        auto all = processes_in_folder(folder, "");
        std::sort(all.begin(), all.end());
        std::vector<pid_t> wanted = {service, command, nested};
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(all, wanted);

        EXPECT_TRUE(end_folder_processes(programs.string(), 300, "morvantel-service"));
        EXPECT_EQ(ended_by(service), SIGKILL);
        EXPECT_NE(pending_setup_log().find("the process " + std::to_string(service) + " of " + folder + " is ended"),
                  std::string::npos);
        EXPECT_EQ(processes_in_folder(folder, "morvantel").size(), 1u);   // another program of the folder stays

        EXPECT_TRUE(end_folder_processes(programs.string(), 200, ""));
        EXPECT_EQ(ended_by(command), SIGKILL);
        EXPECT_EQ(ended_by(nested), SIGKILL);
        EXPECT_TRUE(runs(sibling));
        EXPECT_TRUE(runs(decoy));
        stop(sibling);
        stop(decoy);
    }

    TEST(process_ending, the_tray_is_asked_to_close_and_ended_when_it_does_not)
    {
        morvantel::testing::sandbox box;
        fs::path programs = box / "opt/Morvantel";
        EXPECT_FALSE(close_tray(programs.string(), 100));
        pid_t polite = start_copy(programs / "morvantel-tray", false);
        EXPECT_TRUE(close_tray(programs.string(), 2000));
        EXPECT_EQ(ended_by(polite), SIGTERM);
        pid_t stubborn = start_copy(programs / "morvantel-tray", true);
        EXPECT_TRUE(close_tray(programs.string(), 200));
        EXPECT_EQ(ended_by(stubborn), SIGKILL);
    }
}
