// The drive of the service program under a sandbox root: files copied onto
// the drive are protected and their events read through GET /v1/events; a
// kill -9 in the middle and a restart finish the work without losing or
// doubling a file.
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "service/core/settings.h"
#include "service/records/digests.h"
#include "tests/service/core/file_contents.h"
#include "tests/service/core/local_server.h"
#include "tests/service/core/service_program_sandbox.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        constexpr int dropped_files = 60;

        class drive_program : public ::testing::Test
        {
        protected:
            drive_program()
            {
                program_ = install_service_program(box_);
                data_ = data_folder();
                fs::create_directories(data_);
                port_ = free_port();
                host_settings s;
                s.port = port_;
                s.drive_letter = "M";
                s.check_updates = false;
                EXPECT_TRUE(write_settings_file(join_path(data_, "settings.json"), s));
            }

            ~drive_program() override
            {
                if (child_ > 0)
                {
                    ::kill(child_, SIGKILL);
                    ::waitpid(child_, nullptr, 0);
                }
            }

            // Starts the service and waits for its server; the answer must
            // come from this child, not from a program that took the port.
            void spawn()
            {
                child_ = spawn_quiet(program_, "--console", (box_ / "console.txt").c_str());
                ASSERT_GE(child_, 0);
                for (int i = 0; i < 1500 && running() && status_of_get(port_) != 404; ++i)
                    std::this_thread::sleep_for(20ms);
                const auto answer = admin_get("/v1/events?since=0");
                ASSERT_TRUE(running() && answer && answer->status == 200) << diagnosis();
            }

            // Whether the child still runs; one that ended is reaped, its
            // status kept for the diagnosis.
            bool running()
            {
                if (child_ <= 0) return false;
                if (::waitpid(child_, &ended_, WNOHANG) != child_) return true;
                child_ = 0;
                return false;
            }

            // What a failure shows: whether the service runs, its log and
            // what it wrote to its console (a sanitizer's report included).
            std::string diagnosis()
            {
                std::string state = "the service runs";
                if (!running())
                    state = WIFSIGNALED(ended_) ? "the service ended on signal " + std::to_string(WTERMSIG(ended_))
                                                : "the service ended with " + std::to_string(WEXITSTATUS(ended_));
                return state + "\n--- service.log\n" + read_all(join_path(data_, "logs/service.log")) +
                       "\n--- console\n" + read_all((box_ / "console.txt").string());
            }

            void kill_child()
            {
                if (child_ <= 0) return;
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &ended_, 0);
                child_ = 0;
            }

            // GET of target with the service's admin token.
            httplib::Result admin_get(const std::string& target)
            {
                std::string token = read_all(join_path(data_, "admin.token"));
                while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
                httplib::SSLClient client("127.0.0.1", port_);
                client.enable_server_certificate_verification(false);
                client.set_connection_timeout(2, 0);
                return client.Get(target, httplib::Headers{{"X-Morvantel-Admin", token},
                                                           {"Host", "localhost:" + std::to_string(port_)}});
            }

            // The events of GET /v1/events, in the order answered.
            std::vector<json> events()
            {
                std::vector<json> out;
                for (std::int64_t since = 0;;)
                {
                    const auto answer = admin_get("/v1/events?since=" + std::to_string(since));
                    if (!answer || answer->status != 200) return out;
                    const json page = json::parse_or_null(answer->body);
                    const auto& items = page.member("events").items();
                    if (items.empty()) return out;
                    for (const json& e : items) out.push_back(e);
                    since = items.back().member("id").integer_or(0);
                }
            }

            // The records of the drive's files, through GET /v1/records.
            std::vector<json> drive_records()
            {
                const auto answer = admin_get("/v1/records?source=drive&limit=1000");
                if (!answer || answer->status != 200) return {};
                return json::parse_or_null(answer->body).member("records").items();
            }

            // Each file of the drive has exactly one record, the newest of
            // its content, still on the drive; and nothing else is recorded.
            void expect_one_record_per_file(const std::vector<fs::path>& files, const std::set<std::string>& names)
            {
                const std::vector<json> records = drive_records();
                EXPECT_EQ(records.size(), files.size());
                std::multiset<std::string> recorded, on_drive;
                std::set<std::string> originals;
                for (const json& r : records)
                {
                    recorded.insert(r.member("output_sha256").text);
                    EXPECT_TRUE(originals.insert(r.member("original_name").text).second)
                        << "two records of " << r.member("original_name").text;
                    EXPECT_EQ(r.member("removed").text, "") << r.member("original_name").text;
                }
                for (const fs::path& f : files) on_drive.insert(sha256_of_text(read_all(f)));
                EXPECT_EQ(recorded, on_drive);
                EXPECT_EQ(originals, names);
            }

            // Regular files of the drive, the drive's own temporaries left out.
            std::vector<fs::path> drive_files()
            {
                std::vector<fs::path> out;
                std::error_code ec;
                for (const auto& item : fs::recursive_directory_iterator(fs::path(data_) / "drive", ec))
                    if (item.is_regular_file() && !item.path().filename().string().starts_with(".morvantel-"))
                        out.push_back(item.path());
                return out;
            }

            bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit)
            {
                const auto end = std::chrono::steady_clock::now() + limit;
                while (std::chrono::steady_clock::now() < end)
                {
                    if (done()) return true;
                    std::this_thread::sleep_for(200ms);
                }
                return done();
            }

            sandbox box_;
            std::string program_;
            std::string data_;
            int port_ = 0;
            pid_t child_ = 0;
            int ended_ = 0;
        };

        // The drive's temporary outputs in the drop folder itself.
        std::vector<std::string> own_temporaries(const fs::path& folder)
        {
            std::vector<std::string> out;
            std::error_code ec;
            for (const auto& item : fs::directory_iterator(folder, ec))
            {
                const std::string name = item.path().filename().string();
                if (name.size() == 24 && name.starts_with(".morvantel-") && name.ends_with(".part") &&
                    item.is_regular_file() && !item.is_symlink())
                    out.push_back(name);
            }
            return out;
        }

        TEST_F(drive_program, temporaries_left_by_a_kill_are_removed_at_the_restart_and_nothing_else)
        {
            ASSERT_NO_FATAL_FAILURE(spawn());
            const fs::path drive = fs::path(data_) / "drive";
            ASSERT_TRUE(wait_until([&] { return fs::is_directory(drive); }, 10s));
            const std::string secret = "alice.martin@example.com";
            std::string big;
            // Large enough that writing the output takes a while, small
            // enough for the models to read it twice in the time allowed.
            for (int i = 0; big.size() < (3u << 19); ++i)
                big += "Write to " + secret + " about case " + std::to_string(i) + ".\n";
            // The service is killed as soon as it starts writing an output
            // beside the original; a kill that came too late is tried again.
            bool left = false;
            std::size_t dropped_big = 0;
            for (int attempt = 0; attempt < 3 && !left; ++attempt)
            {
                ++dropped_big;
                const int watch = ::inotify_init1(IN_CLOEXEC);
                ASSERT_GE(watch, 0);
                ASSERT_GE(::inotify_add_watch(watch, drive.c_str(), IN_CREATE), 0);
                const std::string name = "big" + std::to_string(attempt) + ".txt";
                std::ofstream(box_ / name) << big;
                fs::rename(box_ / name, drive / name);
                bool killed = false;
                const auto end = std::chrono::steady_clock::now() + 300s;
                while (!killed && std::chrono::steady_clock::now() < end)
                {
                    pollfd ready{watch, POLLIN, 0};
                    if (::poll(&ready, 1, 200) <= 0) continue;
                    alignas(inotify_event) char buffer[4096];
                    const ssize_t n = ::read(watch, buffer, sizeof buffer);
                    for (ssize_t at = 0; at < n;)
                    {
                        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                        if (e->len > 0 && std::string(e->name).starts_with(".morvantel-") && !killed)
                        {
                            kill_child();
                            killed = true;
                        }
                        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                    }
                }
                ::close(watch);
                ASSERT_TRUE(killed) << diagnosis();
                left = !own_temporaries(drive).empty();
                if (!left)
                {
                    ASSERT_NO_FATAL_FAILURE(spawn());
                }
            }
            ASSERT_TRUE(left) << "no kill came while an output was written";

            // With the service down: a temporary as a crash leaves it in a
            // folder, and names the drive must not touch: a user's file of
            // a like name, a link of the drive's form, a second name of a
            // user's file, and a temporary behind a linked folder.
            fs::create_directories(drive / "sub");
            std::ofstream(drive / "sub/.morvantel-3333aaaa.part") << "left by a crash";
            std::ofstream(drive / ".morvantel-notes.part") << "the user's";
            std::ofstream(box_ / "target.txt") << "the link's target";
            fs::create_symlink(box_ / "target.txt", drive / ".morvantel-11111111.part");
            std::ofstream(box_ / "hard.txt") << "a file with two names";
            fs::create_hard_link(box_ / "hard.txt", drive / ".morvantel-22222222.part");
            fs::create_directories(box_ / "outside");
            std::ofstream(box_ / "outside/.morvantel-00000000.part") << "behind a link";
            fs::create_directory_symlink(box_ / "outside", drive / "linked");
            const std::vector<std::string> killed_outputs = own_temporaries(drive);

            ASSERT_NO_FATAL_FAILURE(spawn());
            ASSERT_TRUE(wait_until(
                [&] {
                    return !fs::exists(drive / "sub/.morvantel-3333aaaa.part") &&
                           own_temporaries(drive).size() == 1;  // the hard link's name alone
                },
                60s))
                << ::testing::PrintToString(own_temporaries(drive)) << diagnosis();
            for (const std::string& name : killed_outputs)
                if (name != ".morvantel-22222222.part") EXPECT_FALSE(fs::exists(drive / name)) << name;
            EXPECT_EQ(read_all(drive / ".morvantel-notes.part"), "the user's");
            EXPECT_TRUE(fs::is_symlink(drive / ".morvantel-11111111.part"));
            EXPECT_EQ(read_all(box_ / "target.txt"), "the link's target");
            EXPECT_EQ(read_all(drive / ".morvantel-22222222.part"), "a file with two names");
            EXPECT_EQ(read_all(box_ / "outside/.morvantel-00000000.part"), "behind a link");
            // The file whose protection was killed is protected once.
            ASSERT_TRUE(wait_until(
                [&] {
                    std::size_t outputs = 0;
                    for (const fs::path& f : drive_files())
                    {
                        if (!f.filename().string().starts_with("big")) continue;
                        if (read_all(f).find(secret) != std::string::npos) return false;
                        ++outputs;
                    }
                    return outputs == dropped_big;
                },
                300s))
                << diagnosis();
            std::set<std::string> protected_paths, dropped_names;
            for (const json& e : events())
                if (e.member("kind").text == "protected")
                    EXPECT_TRUE(protected_paths.insert(e.member("path").text).second) << e.member("path").text;
            std::vector<fs::path> outputs, others;
            for (const fs::path& f : drive_files())
                (f.filename().string().starts_with("big") ? outputs : others).push_back(f);
            EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
            // One record and one event for each file dropped, none for the
            // names the drive leaves alone.
            std::set<std::string> output_paths;
            for (const fs::path& f : outputs) output_paths.insert("\\" + f.filename().string());
            for (std::size_t i = 0; i < dropped_big; ++i) dropped_names.insert("big" + std::to_string(i) + ".txt");
            EXPECT_EQ(protected_paths, output_paths);
            expect_one_record_per_file(outputs, dropped_names);
        }

        TEST_F(drive_program, dropped_files_survive_a_kill_and_are_protected_once)
        {
            ASSERT_NO_FATAL_FAILURE(spawn());
            const fs::path drive = fs::path(data_) / "drive";
            ASSERT_TRUE(wait_until([&] { return fs::is_directory(drive); }, 10s));
            const std::string secret = "alice.martin@example.com";
            fs::create_directories(box_ / "source/batch");
            for (int i = 0; i < dropped_files; ++i)
                std::ofstream(box_ / "source/batch" / ("note" + std::to_string(i) + ".txt"))
                    << "Write to " << secret << " about case " << i << ".\n";
            // Moved in one step, as a file manager's move does.
            fs::rename(box_ / "source/batch", drive / "batch");
            ASSERT_TRUE(wait_until([&] { return events().size() >= 5; }, 60s))
                << diagnosis();
            kill_child();
            ASSERT_NO_FATAL_FAILURE(spawn());
            // The files of the drive that still hold the secret.
            const auto unprotected = [&] {
                std::vector<fs::path> out;
                for (const fs::path& f : drive_files())
                    if (read_all(f).find(secret) != std::string::npos) out.push_back(f);
                return out;
            };
            ASSERT_TRUE(wait_until(
                [&] { return drive_files().size() == static_cast<std::size_t>(dropped_files) && unprotected().empty(); },
                120s))
                << "unprotected: " << ::testing::PrintToString(unprotected()) << "\n" << diagnosis();
            std::this_thread::sleep_for(3s);
            const auto files = drive_files();
            EXPECT_EQ(files.size(), static_cast<std::size_t>(dropped_files));
            for (const fs::path& f : files) EXPECT_EQ(read_all(f).find(secret), std::string::npos) << f;
            // Every event names a file of the drive, in increasing order, and
            // no file was protected twice.
            const std::vector<json> all = events();
            std::int64_t last = 0;
            std::set<std::string> protected_paths;
            for (const json& e : all)
            {
                EXPECT_GT(e.member("id").integer_or(0), last);
                last = e.member("id").integer_or(0);
                EXPECT_EQ(e.member("kind").text, "protected");
                EXPECT_TRUE(protected_paths.insert(e.member("path").text).second) << e.member("path").text;
            }
            // One event and one record for each file: the kill lost none and
            // doubled none.
            std::set<std::string> file_paths, names;
            for (const fs::path& f : files)
            {
                std::string shown = "\\" + fs::relative(f, drive).string();
                std::replace(shown.begin(), shown.end(), '/', '\\');
                file_paths.insert(shown);
            }
            for (int i = 0; i < dropped_files; ++i) names.insert("note" + std::to_string(i) + ".txt");
            EXPECT_EQ(protected_paths, file_paths);
            expect_one_record_per_file(files, names);
        }
    }
}
