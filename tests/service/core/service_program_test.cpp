// The service program itself under a sandbox root: --version, a console
// run that serves and stops cleanly on SIGTERM, a second run that keeps the
// keys and the token, and the program started, queried, stopped and
// restarted through the service manager.
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/service_manager.h"
#include "service/core/service_control.h"
#include "service/core/settings.h"
#include "service/records/master_key.h"
#include "service/records/vault_store.h"
#include "tests/service/core/file_contents.h"
#include "tests/service/records/records_fixture.h"
#include "tests/service/core/local_server.h"
#include "tests/service/core/service_program_sandbox.h"
#include "tests/support/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        // Each test gets its own install folder, data folder and port. The program runs either as
        // a direct child (spawn, stop_child) or under the service manager; both ways read the same
        // settings file and so serve on port_, which wait_serving polls.
        class service_program : public ::testing::Test
        {
        protected:
            service_program()
            {
                program_ = install_service_program(box_);
                // Asked in the body, when box_ already exists, because the data folder is found
                // under the sandbox root.
                data_ = morvantel::data_folder();
                fs::create_directories(data_);
                port_ = free_port();
                host_settings s;
                s.port = port_;
                s.drive_letter = "";
                s.check_updates = false;
                // Written before any start: the program is given no port on its command line and
                // learns it from this file.
                EXPECT_TRUE(write_settings_file(join_path(data_, "settings.json"), s));
            }

            ~service_program() override
            {
                // Only a real pid may reach kill: 0 would signal the whole process group of the
                // test, and -1, left by a failed fork, every process it may signal.
                if (child_ > 0)
                {
                    ::kill(child_, SIGKILL);
                    ::waitpid(child_, nullptr, 0);
                }
                // A failed ASSERT can leave the service running under the manager. Stopping one
                // that never ran succeeds, so no check is needed first. The sandbox is destroyed
                // after this body, when the program has let go of its files.
                std::string error;
                platform::stop_service(service_name, 10s, error);
            }

            // Returns void because ASSERT_GE needs it. A failure leaves this function only, not
            // the test that called it.
            void spawn(const char* argument)
            {
                child_ = spawn_quiet(program_, argument);
                ASSERT_GE(child_, 0);
            }

            bool wait_serving()
            {
                for (int i = 0; i < 300; ++i)
                {
                    // A 404 is an answer from the running server, while 0 means that nobody
                    // answers. 300 rounds with 20 ms of sleep give the start at least 6 seconds.
                    if (status_of_get(port_) == 404) return true;
                    std::this_thread::sleep_for(20ms);
                }
                return false;
            }

            int stop_child()
            {
                ::kill(child_, SIGTERM);
                int status = 0;
                ::waitpid(child_, &status, 0);
                // The pid has been reaped and may be given to another process, so the destructor
                // must not signal it.
                child_ = 0;
                // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives
                // 137. Comparing with 0 therefore accepts nothing but a normal exit with code 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }

            std::string read(const std::string& name) { return read_all(join_path(data_, name)); }

            // The key text the log names for the engine of each run.
            std::vector<std::string> logged_fingerprints()
            {
                std::vector<std::string> out;
                const std::string log = read("logs/service.log");
                // The mark is 7 characters long and the key runs from there to the end of the
                // line. With the mark at 20 and the newline at 31, the key is the 31 - 20 - 7 = 4
                // characters from 27 on. Searching again from at + 1 finds the mark of the next
                // run.
                for (std::size_t at = log.find("), key "); at != std::string::npos; at = log.find("), key ", at + 1))
                    out.push_back(log.substr(at + 7, log.find('\n', at) - at - 7));
                return out;
            }

            // Declared first, so it is built before the paths taken from it and destroyed after
            // them.
            sandbox box_;
            std::string program_;
            std::string data_;
            int port_ = 0;
            // 0 means that there is no child left to kill or to wait for.
            pid_t child_ = 0;
        };

        TEST_F(service_program, version_prints_one_line_and_touches_nothing)
        {
            // The output is what is tested here, so the child writes into a pipe; spawn_quiet
            // would throw it away.
            int pipe_fds[2];
            ASSERT_EQ(::pipe(pipe_fds), 0);
            const pid_t child = ::fork();
            if (child == 0)
            {
                ::dup2(pipe_fds[1], 1);
                ::execl(program_.c_str(), program_.c_str(), "--version", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(pipe_fds[1]);
            std::string out;
            char buffer[256];
            // read returns 0 only when no write end is open any more. That is why the parent
            // closed its own copy above; otherwise this loop would wait forever after the child's
            // exit.
            for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, n);
            ::close(pipe_fds[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_EQ(out, "Morvantel Lantern 1.0.11\n");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The fixture made the data folder and the settings file itself, so the missing logs
            // folder is the sign that the program wrote nothing.
            EXPECT_FALSE(fs::exists(fs::path(data_) / "logs"));
        }

        TEST_F(service_program, a_console_run_serves_stops_on_sigterm_and_the_next_run_keeps_keys_and_token)
        {
            spawn("console");
            ASSERT_TRUE(wait_serving());
            EXPECT_EQ(stop_child(), 0);
            const std::string token = read("admin.token");
            const std::string key_file = read("keys/master.key");
            EXPECT_EQ(token.size(), 48u);
            {
                // The block closes this connection before the second run opens the same database.
                raw_db raw(join_path(data_, "db/morvantel.db"));
                EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
            }
            // The vault opens under the keys of the master key kept.
            std::string master, error;
            // Starts as true, the wrong answer, so that the check below passes only if the call
            // itself reports an existing key.
            bool made = true;
            ASSERT_TRUE(load_or_create_master_key(join_path(data_, "keys"), master, made, error)) << error;
            EXPECT_FALSE(made);
            {
                const derived_keys keys = derive_keys(master);
                vault_store vault(join_path(data_, "vault"), keys.vault_encryption_key, keys.vault_authentication_key);
                EXPECT_TRUE(vault.list().empty());
            }

            // The mode is accepted with and without the dashes; the first run used the bare word.
            spawn("--console");
            ASSERT_TRUE(wait_serving());
            EXPECT_EQ(stop_child(), 0);
            EXPECT_EQ(read("admin.token"), token);
            EXPECT_EQ(read("keys/master.key"), key_file);
            const std::vector<std::string> keys = logged_fingerprints();
            // One key for each of the two runs. This has to be an ASSERT because the next line
            // indexes both.
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_EQ(keys[0], keys[1]);
            const std::string log = read("logs/service.log");
            // First and last position are equal when the line stands no more than once, so the
            // second run cannot have added another.
            EXPECT_EQ(log.find("keys: a new master key was made"), log.rfind("keys: a new master key was made"));
        }

        TEST_F(service_program, the_service_manager_starts_queries_stops_and_restarts_it)
        {
            std::string error;
            ASSERT_TRUE(platform::start_service(service_name, {program_}, error)) << error;
            ASSERT_TRUE(wait_serving());
            platform::service_status status;
            ASSERT_TRUE(platform::query_service(service_name, status));
            EXPECT_EQ(status.current_state, platform::service_running);
            EXPECT_EQ(status.controls_accepted, platform::accept_stop_and_preshutdown);
            // A running service is not started a second time; the call fails and the first run
            // goes on.
            EXPECT_FALSE(platform::start_service(service_name, {program_}, error));

            ASSERT_TRUE(platform::restart_service(service_name, 20s, error)) << error;
            // A restart that succeeded does not yet mean an open port, so the test waits for the
            // server again before going on.
            ASSERT_TRUE(wait_serving());
            ASSERT_TRUE(platform::stop_service(service_name, 20s, error)) << error;
            ASSERT_TRUE(platform::query_service(service_name, status));
            EXPECT_EQ(status.current_state, platform::service_stopped);
            EXPECT_EQ(status.win32_exit_code, 0u);
            // 0 is the answer when nothing listens: the stopped service has given its port back.
            EXPECT_EQ(status_of_get(port_), 0);

            // --restart-service starts a stopped service at once.
            spawn("--restart-service");
            int code = 0;
            ::waitpid(child_, &code, 0);
            // The child was only the command that asks for the restart, and it has ended. The
            // service runs apart from it and is stopped through the manager.
            child_ = 0;
            EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0);
            ASSERT_TRUE(wait_serving());
            ASSERT_TRUE(platform::stop_service(service_name, 20s, error)) << error;
            const std::string log = read("logs/service.log");
            // One stop from restart_service and one from each of the two stop_service calls. The
            // restart of the stopped service had nothing to stop and adds no line.
            EXPECT_EQ(occurrences(log, "service: stopped"), 3u);
        }

        TEST(service_manager, a_service_never_started_is_unknown_and_a_bad_program_does_not_start)
        {
            sandbox box;
            platform::service_status status;
            EXPECT_FALSE(platform::query_service("Morvantel", status));
            std::string error;
            // Unlike the query, stopping an unknown service succeeds, since it is not running
            // anyway. The destructor of the fixture above relies on this.
            EXPECT_TRUE(platform::stop_service("Morvantel", 1s, error));
            EXPECT_FALSE(platform::start_service("Morvantel", {}, error));
            EXPECT_EQ(error, "the service Morvantel has no program to start");
            EXPECT_FALSE(platform::start_service("Morvantel", {(box / "missing").string()}, error));
            EXPECT_THAT(error, ::testing::HasSubstr("cannot be started"));
            // /bin/true could be started, so the refusal can only come from the name, which would
            // lead out of a folder if used in a path.
            EXPECT_FALSE(platform::start_service("../x", {"/bin/true"}, error));
        }
    }
}
