#include "service/outbound/updater.h"

#include "foundation/paths.h"
#include "service/outbound/http_client.h"
#include "service/outbound/proxy_selection.h"
#include "service/records/digests.h"
#include "tests/service/outbound/local_servers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace morvantel
{
    namespace
    {
        using namespace outbound_test;
        namespace fs = std::filesystem;

        void write_text(const fs::path& path, const std::string& text)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }

        std::string read_text(const fs::path& path) { return textfmt_test::read_file(path); }

        // A feed server on 127.0.0.1 over HTTPS with a test authority that
        // SSL_CERT_FILE makes the trusted root, and a feed key pair made
        // with openssl; the private key never leaves the test folder.
        class updater_test : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                if (!have_tool("openssl")) GTEST_SKIP() << "openssl is not installed";
                reset_downloads();
                set_proxy_setting("");
                pki_ = sandbox_ / "pki";
                fs::create_directories(pki_);
                ASSERT_TRUE(make_openssl_authority(pki_));
                ASSERT_TRUE(make_openssl_leaf(pki_, "feed", "IP:127.0.0.1"));
                bool ok;
                run_command("cd '" + pki_.string() +
                                "' && openssl ecparam -name prime256v1 -genkey -noout -out sign.key 2>/dev/null &&"
                                " openssl ec -in sign.key -pubout -out sign.pub 2>/dev/null",
                            ok);
                ASSERT_TRUE(ok);
                public_key_ = read_text(pki_ / "sign.pub");
                setenv("SSL_CERT_FILE", (pki_ / "ca.crt").c_str(), 1);
                for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "NO_PROXY", "no_proxy"})
                    unsetenv(name);
                server_ = std::make_unique<library_server>((pki_ / "feed.crt").string(),
                                                           (pki_ / "feed.key").string());
                server_->routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
                    if (req.matches[1].str() == "slow.exe" && slow_) return slow_(res);
                    std::lock_guard<std::mutex> lock(mutex_);
                    const auto found = files_.find(req.matches[1].str());
                    if (found == files_.end()) res.status = 404;
                    else res.set_content(found->second, "application/octet-stream");
                });
                server_->start();
                folder_ = (sandbox_ / "data" / "updates").string();
                marker_ = sandbox_ / "ran";
            }
            void TearDown() override
            {
                if (server_) server_->stop();
                unsetenv("SSL_CERT_FILE");
                reset_downloads();
            }

            std::string base() const { return "https://127.0.0.1:" + std::to_string(server_->port()) + "/"; }
            std::string feed_url() const { return base() + "feed.json"; }
            void serve(const std::string& name, const std::string& body)
            {
                std::lock_guard<std::mutex> lock(mutex_);
                files_[name] = body;
            }

            // The signature of the text with the test key, made by openssl.
            std::string sign(const std::string& text)
            {
                write_text(pki_ / "to-sign", text);
                bool ok;
                const std::string sig = run_command("cd '" + pki_.string() +
                                                        "' && openssl dgst -sha256 -sign sign.key to-sign | base64",
                                                    ok);
                EXPECT_TRUE(ok);
                return sig;
            }

            std::string installer_script(const std::string& word) const
            {
                return "#!/bin/sh\necho " + word + " \"$@\" > '" + marker_.string() + "'\n";
            }

            std::string feed_of(const std::string& version, const std::string& installer,
                                const std::string& extra = "")
            {
                return "{\"channels\":{\"stable\":{\"version\":\"" + version +
                       "\",\"notes\":{\"en\":\"fixes\"},\"installer\":{\"file\":\"setup.exe\",\"sha256\":\"" +
                       sha256_of_text(installer) + "\",\"size\":" + std::to_string(installer.size()) + extra +
                       "}}}}";
            }

            // Publishes a signed feed of version with installer, the server
            // sending served in its place when given.
            void publish(const std::string& version, const std::string& installer, const std::string* served = nullptr)
            {
                const std::string feed = feed_of(version, installer);
                serve("feed.json", feed);
                serve("feed.json.sig", sign(feed));
                serve("setup.exe", served ? *served : installer);
            }

            void publish_raw(const std::string& feed)
            {
                serve("feed.json", feed);
                serve("feed.json.sig", sign(feed));
            }

            std::unique_ptr<updater> make()
            {
                return std::make_unique<updater>(feed_url(), folder_, public_key_,
                                                 [this](outbound_log_level, const std::string& line) {
                                                     std::lock_guard<std::mutex> lock(mutex_);
                                                     log_.push_back(line);
                                                 });
            }

            // Runs one check and waits for its end.
            json check(updater& u)
            {
                u.start_check();
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (u.checking() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return u.status();
            }

            bool logged(const std::string& line)
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const std::string& l : log_)
                    if (l == line) return true;
                return false;
            }

            std::string wait_for_marker()
            {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (std::chrono::steady_clock::now() < end)
                {
                    const std::string text = read_text(marker_);
                    if (!text.empty() && text.back() == '\n') return text;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return read_text(marker_);
            }

            testing::sandbox sandbox_;
            fs::path pki_, marker_;
            std::string folder_, public_key_;
            std::unique_ptr<library_server> server_;
            std::mutex mutex_;
            std::map<std::string, std::string> files_;
            std::vector<std::string> log_;
            std::function<void(httplib::Response&)> slow_;
        };

        TEST(updater_texts, versions_and_installer_addresses)
        {
            EXPECT_TRUE(valid_version_text("1.0.12"));
            EXPECT_TRUE(valid_version_text("1..2."));
            EXPECT_FALSE(valid_version_text(""));
            EXPECT_FALSE(valid_version_text(".1"));
            EXPECT_FALSE(valid_version_text("1.0-rc"));
            EXPECT_FALSE(valid_version_text(std::string(33, '1')));
            EXPECT_EQ(installer_url("https://h/a/feed.json?x=/y#z", "s.exe"), "https://h/a/s.exe");
            EXPECT_EQ(installer_url("feed.json", "s.exe"), "");
        }

        TEST_F(updater_test, newer_signed_feed_is_downloaded_staged_and_started_at_the_next_start)
        {
            const std::string installer = installer_script("original");
            publish("1.0.12", installer);
            {
                auto u = make();
                const json s = check(*u);
                EXPECT_EQ(json_text(s.member("state")), "ready") << s.dump();
                EXPECT_EQ(json_text(s.member("latest")), "1.0.12");
                EXPECT_EQ(s.member("received").integer_or(0), static_cast<std::int64_t>(installer.size()));
                EXPECT_FALSE(s.has_member("error"));
                EXPECT_TRUE(logged("updates: version 1.0.12 downloaded, applied at the next restart"));
                EXPECT_EQ(read_text(u->installer_path("1.0.12")), installer);
                EXPECT_FALSE(file_exists(u->installer_path("1.0.12") + ".partial"));
                const json staged = json::parse_or_null(read_text(join_path(u->folder(), "staged.json")));
                EXPECT_EQ(staged.dump(), "{\"version\":\"1.0.12\",\"file\":\"" + u->installer_path("1.0.12") +
                                             "\",\"sha256\":\"" + sha256_of_text(installer) +
                                             "\",\"notes\":{\"en\":\"fixes\"}}");
                EXPECT_EQ(read_text(u->feed_copy_path("1.0.12")), feed_of("1.0.12", installer));
            }
            auto next = make();
            EXPECT_EQ(json_text(next->status().member("state")), "ready");
            user_error error;
            ASSERT_FALSE(next->staged_file().empty());
            ASSERT_TRUE(next->ready_to_apply(error));
            ASSERT_TRUE(next->apply(error)) << error.message;
            EXPECT_EQ(wait_for_marker(), "original /update /silent\n");
            EXPECT_FALSE(file_exists(join_path(next->folder(), "staged.json")));
            EXPECT_TRUE(file_exists(next->feed_copy_path("1.0.12")));
            EXPECT_TRUE(logged("updates: installer started: " + next->installer_path("1.0.12")));
        }

        // Each refusal of a check: its code, and no staged update.
        TEST_F(updater_test, refused_feeds_and_downloads)
        {
            const std::string installer = installer_script("original");
            const std::string truncated = installer.substr(0, installer.size() - 3);
            const std::string longer = installer + "extra";
            const std::string changed = "X" + installer.substr(1);
            struct refusal
            {
                const char* name;
                std::function<void()> arrange;
                const char* state;
                const char* code;
                const char* log_line;
            };
            const std::vector<refusal> cases = {
                {"signature over other bytes",
                 [&] {
                     serve("feed.json", feed_of("1.0.12", installer));
                     serve("feed.json.sig", sign(feed_of("1.0.13", installer)));
                     serve("setup.exe", installer);
                 },
                 "error", "update_signature", "updates: the signature of the feed is not valid, feed ignored"},
                {"truncated download", [&] { publish("1.0.12", installer, &truncated); }, "error",
                 "update_installer_mismatch",
                 "updates: download of 1.0.12 failed: the downloaded installer does not match the feed"},
                {"longer download", [&] { publish("1.0.12", installer, &longer); }, "error",
                 "update_installer_mismatch", nullptr},
                {"other bytes of the right size", [&] { publish("1.0.12", installer, &changed); }, "error",
                 "update_installer_mismatch", nullptr},
                {"older version", [&] { publish("1.0.9", installer); }, "up_to_date", "",
                 "updates: the update feed names the older version 1.0.9, not taken"},
                {"same version written longer", [&] { publish("1.0.11.0", installer); }, "up_to_date", "",
                 nullptr},
                {"feed over its limit",
                 [&] {
                     const std::string feed = std::string(update_feed_limit + 1, ' ');
                     serve("feed.json", feed);
                     serve("feed.json.sig", sign(feed));
                 },
                 "error", "update_check", nullptr},
                {"installer name with a slash",
                 [&] {
                     std::string feed = feed_of("1.0.12", installer);
                     feed.replace(feed.find("setup.exe"), 9, "a/setup.exe");
                     publish_raw(feed);
                 },
                 "error", "update_feed_invalid", nullptr},
                {"installer address without https",
                 [&] {
                     std::string feed = feed_of("1.0.12", installer);
                     feed.replace(feed.find("\"file\":\"setup.exe\""), 18, "\"url\":\"http://127.0.0.1/s\"");
                     publish_raw(feed);
                 },
                 "error", "update_feed_invalid", nullptr},
                {"size 0",
                 [&] {
                     std::string feed = feed_of("1.0.12", installer);
                     feed.replace(feed.find("\"size\":"), 7 + std::to_string(installer.size()).size(), "\"size\":0");
                     publish_raw(feed);
                 },
                 "error", "update_feed_invalid", nullptr},
                {"signature over its limit",
                 [&] {
                     publish("1.0.12", installer);
                     serve("feed.json.sig", std::string(update_signature_limit + 1, 'A'));
                 },
                 "error", "update_check", nullptr},
                {"version with a letter",
                 [&] {
                     const std::string feed = feed_of("1.0.12a", installer);
                     serve("feed.json", feed);
                     serve("feed.json.sig", sign(feed));
                 },
                 "error", "update_feed_invalid", "updates: the update feed names no version"},
            };
            for (const refusal& c : cases)
            {
                SCOPED_TRACE(c.name);
                fs::remove_all(sandbox_ / "data");
                c.arrange();
                auto u = make();
                const json s = check(*u);
                EXPECT_EQ(json_text(s.member("state")), c.state) << s.dump();
                EXPECT_EQ(json_text(s.member("code")), c.code);
                if (c.log_line) { EXPECT_TRUE(logged(c.log_line)); }
                if (std::string(c.code) == "update_feed_invalid" && !c.log_line)
                {
                    EXPECT_EQ(json_text(s.member("error")), "the update feed is incomplete");
                }
                EXPECT_TRUE(u->staged_file().empty());
                EXPECT_FALSE(file_exists(join_path(u->folder(), "staged.json")));
                EXPECT_FALSE(file_exists(u->installer_path("1.0.12")));
                EXPECT_FALSE(file_exists(u->installer_path("1.0.12") + ".partial"));
            }
        }

        TEST_F(updater_test, changed_staged_installer_is_refused_at_start_and_at_apply)
        {
            const std::string installer = installer_script("original");
            publish("1.0.12", installer);
            std::string target;
            {
                auto u = make();
                ASSERT_EQ(json_text(check(*u).member("state")), "ready");
                target = u->installer_path("1.0.12");
            }
            // Changed before the start: not loaded, left on disk.
            write_text(target, installer_script("changed!"));
            {
                auto u = make();
                EXPECT_EQ(json_text(u->status().member("state")), "idle");
                EXPECT_TRUE(u->staged_file().empty());
                EXPECT_TRUE(logged("updates: the installer of version 1.0.12 does not match its signed feed, the "
                                   "update waits for the next check"));
                EXPECT_TRUE(file_exists(join_path(u->folder(), "staged.json")));
            }
            // Writable by others at the apply: not started, though its
            // bytes are right.
            write_text(target, installer);
            {
                auto u = make();
                ASSERT_EQ(json_text(u->status().member("state")), "ready");
                fs::permissions(target, fs::perms(0666));
                user_error error;
                EXPECT_FALSE(u->apply(error));
                EXPECT_EQ(error.code, "update_installer_mismatch");
                EXPECT_FALSE(fs::exists(marker_));
                fs::permissions(target, fs::perms(0644));
                // The rejection deleted staged.json: stage it again.
                publish("1.0.12", installer);
                ASSERT_EQ(json_text(check(*u).member("state")), "ready");
            }
            // Changed after the start, before the apply: rejected.
            write_text(target, installer);
            auto u = make();
            ASSERT_EQ(json_text(u->status().member("state")), "ready");
            write_text(target, installer_script("changed!"));
            user_error error;
            EXPECT_FALSE(u->apply(error));
            EXPECT_EQ(error.code, "update_installer_mismatch");
            EXPECT_EQ(error.message,
                      "the installer " + target + " does not match the signed feed of version 1.0.12");
            EXPECT_EQ(json_text(u->status().member("state")), "error");
            EXPECT_FALSE(file_exists(join_path(u->folder(), "staged.json")));
            EXPECT_FALSE(fs::exists(marker_));
        }

        TEST_F(updater_test, changed_feed_copy_is_refused_at_start)
        {
            const std::string installer = installer_script("original");
            publish("1.0.12", installer);
            std::string copy;
            {
                auto u = make();
                ASSERT_EQ(json_text(check(*u).member("state")), "ready");
                copy = u->feed_copy_path("1.0.12");
            }
            write_text(copy, read_text(copy) + " ");
            auto u = make();
            EXPECT_EQ(json_text(u->status().member("state")), "idle");
            EXPECT_TRUE(logged("updates: the signature of " + copy +
                               " is not valid, the update waits for the next check"));
        }

        TEST_F(updater_test, the_verified_installer_runs_not_the_one_put_in_its_place)
        {
            const std::string installer = installer_script("original");
            publish("1.0.12", installer);
            {
                auto u = make();
                ASSERT_EQ(json_text(check(*u).member("state")), "ready");
            }
            auto u = make();
            ASSERT_EQ(json_text(u->status().member("state")), "ready");
            const fs::path other = sandbox_ / "other.exe";
            write_text(other, installer_script("replaced"));
            fs::permissions(other, fs::perms::owner_all);
            bool replaced = false;
            u->set_verified_hook([&](const std::string& target) {
                fs::rename(other, target);
                replaced = true;
            });
            user_error error;
            ASSERT_TRUE(u->apply(error)) << error.message;
            EXPECT_TRUE(replaced);
            EXPECT_EQ(wait_for_marker(), "original /update /silent\n");
        }

        TEST_F(updater_test, no_check_after_close_and_no_update_to_apply)
        {
            publish("1.0.12", installer_script("original"));
            auto u = make();
            u->close();
            u->start_check();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(u->status().dump(), "{\"current\":\"1.0.11\",\"state\":\"idle\"}");
            user_error error;
            EXPECT_FALSE(u->ready_to_apply(error));
            EXPECT_EQ(error.code, "update_not_ready");
            EXPECT_FALSE(u->apply(error));
        }
    
        TEST_F(updater_test, staged_installer_outside_the_folder_is_not_loaded)
        {
            publish("1.0.12", installer_script("original"));
            std::string staged_path;
            {
                auto u = make();
                ASSERT_EQ(json_text(check(*u).member("state")), "ready");
                staged_path = join_path(u->folder(), "staged.json");
            }
            const fs::path elsewhere = sandbox_ / "elsewhere";
            fs::create_directories(elsewhere);
            const std::string other = (elsewhere / "morvantel-setup-1.0.12.exe").string();
            json staged = json::parse_or_null(textfmt_test::read_file(staged_path));
            staged["file"] = json(other);
            write_text(staged_path, staged.dump());
            auto u = make();
            EXPECT_EQ(json_text(u->status().member("state")), "idle");
            EXPECT_TRUE(logged("updates: the staged installer " + other + " lies outside " + u->folder() +
                               ", the update waits for the next check"));
        }

        TEST_F(updater_test, a_failed_download_of_a_newer_version_keeps_the_staged_one)
        {
            publish("1.0.12", installer_script("original"));
            auto u = make();
            ASSERT_EQ(json_text(check(*u).member("state")), "ready");
            const std::string short_body = "short";
            publish("1.0.13", installer_script("newer"), &short_body);
            const json s = check(*u);
            EXPECT_EQ(json_text(s.member("state")), "ready");
            EXPECT_EQ(json_text(s.member("latest")), "1.0.12");
            EXPECT_EQ(json_text(s.member("code")), "update_installer_mismatch");
            EXPECT_EQ(json_text(s.member("args").member("version")), "1.0.13");
            // The same staged version again downloads nothing and clears the
            // error.
            publish("1.0.12", installer_script("original"));
            const json again = check(*u);
            EXPECT_EQ(json_text(again.member("state")), "ready");
            EXPECT_FALSE(again.has_member("error"));
        }

        TEST_F(updater_test, closing_during_a_download_leaves_idle_without_error)
        {
            const std::string installer = installer_script("original") + std::string(200000, '#');
            const std::string feed = feed_of("1.0.12", installer);
            publish_raw(feed);
            std::atomic<bool> half_sent{false}, release{false};
            slow_ = [&](httplib::Response& res) {
                res.set_content_provider(installer.size(), "application/octet-stream",
                                         [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset == 0)
                                             {
                                                 sink.write(installer.data(), 1000);
                                                 half_sent = true;
                                                 return true;
                                             }
                                             for (int i = 0; i < 1000 && !release; ++i)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                             return false;
                                         });
            };
            std::string slow_feed = feed;
            slow_feed.replace(slow_feed.find("setup.exe"), 9, "slow.exe");
            publish_raw(slow_feed);
            auto u = make();
            u->start_check();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!half_sent && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(half_sent);
            u->close();
            cancel_downloads("the service stops");
            release = true;
            const auto wait_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            json last = u->status();
            while (json_text(last.member("state")) != "idle" && std::chrono::steady_clock::now() < wait_end)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                last = u->status();
            }
            EXPECT_EQ(json_text(last.member("state")), "idle") << last.dump();
            EXPECT_FALSE(last.has_member("error"));
            EXPECT_FALSE(file_exists(u->installer_path("1.0.12") + ".partial"));
            EXPECT_FALSE(logged("updates: download of 1.0.12 failed: the service stops"));
            std::lock_guard<std::mutex> lock(mutex_);
            EXPECT_TRUE(log_.empty());
        }
    }
}
