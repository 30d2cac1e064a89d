// The tray program itself over the recorder: one instance per user, the
// requests a second instance hands over, the results of the command
// program, the wait of a relaunched tray and SIGTERM as the window's close.
#include "clients/common/tray_message.h"
#include "platform/user_runtime.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        std::string read_all(const fs::path& path)
        {
            std::ifstream in(path, std::ios::binary);
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }

        // A tray program started with its own recorder log.
        class tray_run
        {
        public:
            tray_run(const fs::path& log, const std::vector<std::string>& args) : log_(log)
            {
                ::setenv("MORVANTEL_WINDOWING", ("record:" + log.string()).c_str(), 1);
                std::vector<std::string> argv{MVT_TRAY_PROGRAM};
                argv.insert(argv.end(), args.begin(), args.end());
                std::vector<char*> raw;
                for (std::string& a : argv)
                    raw.push_back(a.data());
                raw.push_back(nullptr);
                if (posix_spawn(&pid_, raw[0], nullptr, nullptr, raw.data(), environ) != 0)
                    pid_ = 0;
            }
            ~tray_run()
            {
                if (pid_ > 0) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                }
            }

            // The exit code, or -1 when it did not end within the wait.
            int wait_exit(std::chrono::milliseconds wait)
            {
                const auto end = std::chrono::steady_clock::now() + wait;
                while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
                    int status = 0;
                    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                        pid_ = 0;
                        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    }
                    std::this_thread::sleep_for(10ms);
                }
                return -1;
            }
            bool wait_log(const std::string& text, std::chrono::milliseconds wait) const
            {
                const auto end = std::chrono::steady_clock::now() + wait;
                while (std::chrono::steady_clock::now() < end) {
                    if (read_all(log_).find(text) != std::string::npos)
                        return true;
                    std::this_thread::sleep_for(20ms);
                }
                return false;
            }
            std::string log() const { return read_all(log_); }
            void signal(int number) const { ::kill(pid_, number); }

        private:
            fs::path log_;
            pid_t pid_ = 0;
        };

        class tray_program : public ::testing::Test
        {
        protected:
            tray_program()
            {
                ::unsetenv("XDG_RUNTIME_DIR");
                fs::create_directories(box_ / "tmp");
            }
            ~tray_program() override { ::unsetenv("MORVANTEL_WINDOWING"); }
            sandbox box_;
        };

        TEST_F(tray_program, one_instance_takes_the_requests_of_a_second_and_ends_on_sigterm)
        {
            tray_run first(box_ / "first.log", {});
            ASSERT_TRUE(first.wait_log("icon 24x24 \"Morvantel\"", 10s)) << first.log();
            const std::string socket = platform::local_socket_path(tray_socket_name);
            for (int i = 0; i < 200 && !fs::exists(socket); ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(fs::exists(socket));
            // The first poll has come back (no service in the sandbox).
            ASSERT_TRUE(first.wait_log("icon_tip \"Morvantel: the service does not answer\"", 10s)) << first.log();

            // Without a switch the second ends and the first hears nothing.
            const std::string before = first.log();
            tray_run idle(box_ / "idle.log", {});
            EXPECT_EQ(idle.wait_exit(5s), 0);
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(first.log().size(), before.size());

            // A switch inside a longer word still counts.
            tray_run about(box_ / "about.log", {"x--aboutx"});
            EXPECT_EQ(about.wait_exit(5s), 0);
            EXPECT_TRUE(first.wait_log("create window \"About Morvantel\"", 20s)) << first.log();
            EXPECT_FALSE(fs::exists(box_ / "about.log")) << "the second instance shows nothing itself";

            // Results of the command program, grouped into one balloon.
            file_outcome done;
            done.ok = true;
            done.text = u"letter \"1\".txt is protected: 3 values replaced.";
            done.name = "letter \"1\".txt";
            EXPECT_TRUE(notify_tray(done));
            EXPECT_TRUE(first.wait_log("balloon \"Morvantel\" information \"letter \\\"1\\\".txt is protected: 3 values replaced.\"", 20s))
                << first.log();
            // A message over 64 KiB is answered and dropped.
            file_outcome huge = done;
            huge.text = std::u16string(70000, u'x');
            EXPECT_TRUE(notify_tray(huge));
            std::this_thread::sleep_for(2s);
            EXPECT_EQ(first.log().find("xxxxxxxx"), std::string::npos);

            // A relaunched tray waits for the lock of the one that closes.
            tray_run relaunched(box_ / "relaunched.log", {"--relaunched"});
            std::this_thread::sleep_for(500ms);
            EXPECT_FALSE(fs::exists(box_ / "relaunched.log"));
            first.signal(SIGTERM);
            EXPECT_EQ(first.wait_exit(5s), 0);
            EXPECT_NE(first.log().find("icon_removed"), std::string::npos);
            EXPECT_TRUE(relaunched.wait_log("icon 24x24 \"Morvantel\"", 10s));
            relaunched.signal(SIGTERM);
            EXPECT_EQ(relaunched.wait_exit(5s), 0);
            EXPECT_FALSE(fs::exists(socket));
            EXPECT_FALSE(notify_tray(done)) << "no tray listens any more";
        }
    }
}
