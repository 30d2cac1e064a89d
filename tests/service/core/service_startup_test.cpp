// One run of the service in this process under a sandbox root: the folders
// and files a fresh start makes with their modes, serving over TLS, a stop,
// in-process restarts on the same port, the administration token as found,
// a stop while the port is still taken, and the run loop's retries.
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "service/core/engine_library.h"
#include "service/core/service.h"
#include "service/core/service_control.h"
#include "service/core/service_log.h"
#include "service/core/settings.h"
#include "service/records/master_key.h"
#include "tests/service/core/file_contents.h"
#include "tests/service/core/local_server.h"
#include "tests/support/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        mode_t mode_of(const fs::path& path)
        {
            struct stat info{};
            if (::lstat(path.c_str(), &info) != 0) return 0;
            return info.st_mode & 07777;
        }

        // A kept-alive connection that the server ends first, once it has
        // been idle for its second, so that the server's side lingers in
        // TIME_WAIT after it.
        void leave_server_socket_lingering(int port)
        {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            SSL_CTX* context = SSL_CTX_new(TLS_client_method());
            SSL* tls = SSL_new(context);
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && SSL_set_fd(tls, s) == 1 &&
                SSL_connect(tls) == 1)
            {
                const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
                SSL_write(tls, request.data(), static_cast<int>(request.size()));
                char buffer[4096];
                // The answer, then the end the server sends after its idle time.
                while (SSL_read(tls, buffer, sizeof(buffer)) > 0)
                {
                }
            }
            SSL_free(tls);
            SSL_CTX_free(context);
            ::close(s);
        }

        class service_startup : public ::testing::Test
        {
        protected:
            service_startup()
            {
                setenv(engine_choice_variable, "baseline", 1);
                fs::create_directories(box_ / "install");
                fs::copy_file(MVT_TEST_ENGINE, box_ / "install" / engine_baseline_file);
                data_ = morvantel::data_folder();
                port_ = free_port();
                fs::create_directories(data_);
                write_port(port_);
                shutdown_requested = false;
            }
            ~service_startup() override { unsetenv(engine_choice_variable); }

            void write_port(int port)
            {
                host_settings s;
                s.port = port;
                s.drive_letter = "";
                ASSERT_TRUE(write_settings_file(join_path(data_, "settings.json"), s));
            }

            std::unique_ptr<service> make()
            {
                auto made = std::make_unique<service>();
                made->set_install_folder((box_ / "install").string());
                return made;
            }

            // Runs the service on a thread until it answers over TLS.
            std::future<bool> start(service& owner, std::string& error)
            {
                auto running = std::async(std::launch::async, [&] { return owner.run(error); });
                for (int i = 0; i < 200 && status_of_get(port_) == 0; ++i)
                    if (running.wait_for(20ms) == std::future_status::ready) break;
                return running;
            }

            std::string read(const std::string& name) { return read_all(join_path(data_, name)); }

            sandbox box_;
            std::string data_;
            int port_ = 0;
        };

        TEST_F(service_startup, a_fresh_start_makes_its_folders_and_files_serves_and_stops)
        {
            auto owner = make();
            std::string error;
            auto running = start(*owner, error);
            ASSERT_EQ(status_of_get(port_), 404) << error;
            EXPECT_EQ(owner->port(), port_);

            const fs::path data(data_);
            // Everything belongs to the service's account.
            for (const auto& entry : fs::recursive_directory_iterator(data))
            {
                struct stat info{};
                ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
                EXPECT_EQ(info.st_uid, ::geteuid()) << entry.path();
                EXPECT_FALSE(S_ISLNK(info.st_mode)) << entry.path();
            }
            EXPECT_EQ(mode_of(data), 0755u);
            for (const char* folder : {"keys", "vault", "db", "logs"}) EXPECT_EQ(mode_of(data / folder), 0700u) << folder;
            EXPECT_EQ(mode_of(data / "keys/master.key"), 0600u);
            EXPECT_EQ(mode_of(data / "db/morvantel.db"), 0600u);
            EXPECT_EQ(mode_of(data / "certificates/morvantel-server.key.protected"), 0600u);
            // The token: the service writes it, the interactive users' group
            // reads it, nobody else.
            EXPECT_EQ(mode_of(data / "admin.token"), 0640u);
            const std::string token = read("admin.token");
            EXPECT_EQ(token.size(), admin_token_length);
            EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_EQ(owner->admin_token(), token);
            struct stat info{};
            ASSERT_EQ(::stat((data / "admin.token").c_str(), &info), 0);
            if (const group* users = ::getgrnam("users"); users && ::geteuid() == 0)
            {
                EXPECT_EQ(info.st_gid, users->gr_gid);
            }

            owner->stop();
            ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
            EXPECT_TRUE(running.get()) << error;
            const std::string log = read("logs/service.log");
            EXPECT_THAT(log, ::testing::HasSubstr("service: Morvantel Lantern 1.0.11 starts, data in " + data_));
            EXPECT_THAT(log, ::testing::HasSubstr("keys: a new master key was made"));
            EXPECT_THAT(log, ::testing::HasSubstr("server: https://localhost:" + std::to_string(port_) + "/"));
            EXPECT_THAT(log, ::testing::HasSubstr("service: stopped"));
            EXPECT_EQ(status_of_get(port_), 0);
        }

        // Each run's socket lingers after its connections were closed by
        // the server; the next run binds the same port all the same.
        TEST_F(service_startup, an_imported_key_is_kept_by_a_good_start_and_given_back_when_it_cannot_be_used)
        {
            const std::string keys = join_path(data_, "keys");
            std::string earlier, reason, loaded;
            bool created = false;
            ASSERT_TRUE(load_or_create_master_key(keys, earlier, created, reason)) << reason;
            const std::string imported(32, 'i');
            // One run that serves, then stops.
            const auto serve_once = [this] {
                auto owner = make();
                std::string error;
                auto running = start(*owner, error);
                EXPECT_EQ(status_of_get(port_), 404) << error;
                owner->stop();
                EXPECT_TRUE(running.get()) << error;
            };

            // A damaged imported key: the start puts the earlier one back.
            ASSERT_TRUE(replace_master_key(keys, imported, reason)) << reason;
            {
                std::ofstream damaged(master_key_path(keys), std::ios::binary | std::ios::trunc);
                damaged << "MVTK1 damaged";
            }
            serve_once();
            EXPECT_FALSE(has_previous_master_key(keys));
            ASSERT_TRUE(load_or_create_master_key(keys, loaded, created, reason)) << reason;
            EXPECT_EQ(loaded, earlier);
            EXPECT_NE(read("logs/service.log").find("the imported master key cannot be used, the earlier key is back"),
                      std::string::npos);

            // A good one: the start builds its chain from it and drops the earlier key.
            ASSERT_TRUE(replace_master_key(keys, imported, reason)) << reason;
            EXPECT_TRUE(has_previous_master_key(keys));
            serve_once();
            EXPECT_FALSE(has_previous_master_key(keys));
            ASSERT_TRUE(load_or_create_master_key(keys, loaded, created, reason)) << reason;
            EXPECT_EQ(loaded, imported);
        }

        TEST_F(service_startup, three_in_process_restarts_in_a_row_bind_again_and_keep_keys_and_token)
        {
            std::atomic<service*> current{nullptr};
            std::atomic<int> runs{0};
            std::vector<int> answers;
            std::string token, key;
            std::thread driver([&] {
                for (int restart = 0; restart <= 3; ++restart)
                {
                    service* s = nullptr;
                    int status = 0;
                    for (int i = 0; i < 500 && status != 404; ++i)
                    {
                        std::this_thread::sleep_for(10ms);
                        s = current.load();
                        if (s && runs.load() == restart + 1) status = status_of_get(port_);
                    }
                    answers.push_back(status);
                    if (restart < 3) leave_server_socket_lingering(port_);
                    if (restart == 0)
                    {
                        token = read("admin.token");
                        key = read("keys/master.key");
                    }
                    if (restart < 3) s->restart();
                    else request_stop();
                }
            });
            const int result = run_service_loop(
                false,
                [&] {
                    auto made = make();
                    current = made.get();
                    ++runs;
                    return made;
                },
                10ms);
            driver.join();
            EXPECT_EQ(result, 0);
            EXPECT_EQ(runs.load(), 4);
            EXPECT_THAT(answers, ::testing::ElementsAre(404, 404, 404, 404));
            EXPECT_EQ(read("admin.token"), token);
            EXPECT_EQ(read("keys/master.key"), key);
            const std::string log = read("logs/service.log");
            EXPECT_EQ(occurrences(log, "service: restart"), 3u);
        }

        TEST_F(service_startup, the_token_on_disk_is_kept_when_long_enough_and_replaced_otherwise)
        {
            const struct
            {
                std::string content;
                bool kept;
            } rows[] = {
                {std::string(31, 'a'), false},
                {"\n\n  " + std::string(40, 'b') + "\t\r\n\n", true},
                {std::string(5000, 'c'), false},
                {std::string(32, 'd'), true},
            };
            for (const auto& row : rows)
            {
                SCOPED_TRACE(row.content.size());
                write_all(join_path(data_, "admin.token"), row.content);
                auto owner = make();
                std::string error;
                auto running = start(*owner, error);
                owner->stop();
                ASSERT_TRUE(running.get()) << error;
                const std::string on_disk = read("admin.token");
                if (row.kept)
                {
                    EXPECT_EQ(on_disk, row.content);
                    EXPECT_EQ(owner->admin_token().size(), row.content.size() == 32 ? 32u : 40u);
                    EXPECT_EQ(owner->admin_token().find_first_of(" \t\r\n"), std::string::npos);
                }
                else
                {
                    EXPECT_EQ(on_disk.size(), admin_token_length);
                    EXPECT_EQ(owner->admin_token(), on_disk);
                }
            }
        }

        TEST_F(service_startup, a_stop_while_the_port_is_taken_ends_the_bind_at_once)
        {
            const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            ASSERT_EQ(::listen(taken, 1), 0);
            auto owner = make();
            std::string error;
            auto running = std::async(std::launch::async, [&] { return owner->run(error); });
            std::this_thread::sleep_for(1s);
            const auto stopped_at = std::chrono::steady_clock::now();
            owner->stop();
            ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
            EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
            EXPECT_FALSE(running.get());
            EXPECT_EQ(error, "the port " + std::to_string(port_) + " is in use or cannot be opened");
            ::close(taken);
        }

        TEST_F(service_startup, three_failed_starts_end_the_loop_with_1_and_a_stop_in_the_pause_with_0)
        {
            const auto no_engine = [&] {
                auto made = std::make_unique<service>();
                made->set_install_folder((box_ / "nothing").string());
                return made;
            };
            int made = 0;
            EXPECT_EQ(run_service_loop(
                          false,
                          [&] {
                              ++made;
                              return no_engine();
                          },
                          30ms),
                      1);
            EXPECT_EQ(made, 3);
            const std::string log = read("logs/service.log");
            EXPECT_THAT(log, ::testing::HasSubstr("[error] service: "));

            auto stopper = std::async(std::launch::async, [] {
                std::this_thread::sleep_for(300ms);
                request_stop();
            });
            const auto start_time = std::chrono::steady_clock::now();
            EXPECT_EQ(run_service_loop(false, no_engine, 60s), 0);
            EXPECT_LT(std::chrono::steady_clock::now() - start_time, 5s);
        }
    }
}
