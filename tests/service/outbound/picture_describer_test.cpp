#include "service/outbound/picture_describer.h"

#include "platform/registry.h"
#include "service/records/digests.h"
#include "tests/service/outbound/local_servers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>

namespace morvantel
{
    namespace
    {
        using namespace outbound_test;
        namespace fs = std::filesystem;
        namespace reg = platform::registry;

        void write_text(const fs::path& path, const std::string& text)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }

        TEST(strip_reasoning, passages_and_blanks)
        {
            const std::vector<std::pair<std::string, std::string>> cases = {
                {"<think>a plan</think>\n  A bar chart. \t", "A bar chart."},
                {"<think>only a plan", ""},
                {"A map.<think>x</think> <think>y</think>", "A map."},
                {" \r\n", ""},
                {"A logo.", "A logo."},
            };
            for (const auto& [in, out] : cases) EXPECT_EQ(strip_reasoning(in), out) << in;
        }

        // A stand-in of the picture-description server: HTTPS for
        // "localhost" on 127.0.0.1 under its own authority, a models list
        // and chat completions answering a fixed description, its data
        // folder named in the registry of the sandbox.
        class describer_test : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                if (!have_tool("openssl")) GTEST_SKIP() << "openssl is not installed";
                pki_ = sandbox_ / "pki";
                data_ = sandbox_ / "tolvane";
                fs::create_directories(pki_);
                fs::create_directories(data_ / "certificates");
                fs::permissions(data_, fs::perms(0755));
                fs::permissions(data_ / "certificates", fs::perms(0755));
                ASSERT_TRUE(make_openssl_authority(pki_));
                ASSERT_TRUE(make_openssl_leaf(pki_, "localhost", "DNS:localhost"));
                fs::copy_file(pki_ / "ca.crt", data_ / "certificates" / "tolvane-authority.crt");
                ASSERT_TRUE(reg::write_value(reg::hive::local_machine, "Software\\Tolvane", "DataDir",
                                             reg::value::text(data_.string())));
                server_ = std::make_unique<library_server>((pki_ / "localhost.crt").string(),
                                                           (pki_ / "localhost.key").string());
                server_->routes().Get("/v1/models", [this](const httplib::Request&, httplib::Response& res) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ++model_requests_;
                    stall_seen_.notify_all();
                    released_.wait_for(lock, std::chrono::seconds(10), [this] { return !stall_; });
                    res.set_content(models_, "application/json");
                });
                server_->routes().Post("/v1/chat/completions",
                                       [this](const httplib::Request& req, httplib::Response& res) {
                                           std::lock_guard<std::mutex> lock(mutex_);
                                           bodies_.push_back(req.body);
                                           res.set_content(completion_, "application/json");
                                       });
                server_->start();
                write_text(data_ / "settings.json", "{\"port\":" + std::to_string(server_->port()) + "}");
            }
            void TearDown() override { release(); }

            void release()
            {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    stall_ = false;
                }
                released_.notify_all();
            }

            testing::sandbox sandbox_;
            fs::path pki_, data_;
            std::unique_ptr<library_server> server_;
            std::mutex mutex_;
            std::condition_variable released_, stall_seen_;
            bool stall_ = false;
            int model_requests_ = 0;
            std::vector<std::string> bodies_;
            std::string models_ = R"({"data":[{"id":"reader","inputs":["text","image"]},)"
                                  R"({"id":"plain","inputs":"image"},)"
                                  R"({"id":"tolvane-general","inputs":["image"]}]})";
            std::string completion_ =
                R"({"choices":[{"message":{"content":"<think>a plan</think>\n A bar chart. "}}]})";
        };

        TEST_F(describer_test, describes_through_the_chosen_model)
        {
            picture_describer describer;
            const json status = describer.status_json();
            EXPECT_EQ(status.dump(), "{\"enabled\":true,\"found\":true,\"port\":" +
                                         std::to_string(server_->port()) +
                                         ",\"model\":\"tolvane-general\",\"reason\":\"\"}");
            std::string reason;
            EXPECT_EQ(describer.describe("\x89PNG-bytes", "image/png", "de", reason), "A bar chart.") << reason;
            ASSERT_EQ(bodies_.size(), 1u);
            const json body = json::parse_or_null(bodies_[0]);
            EXPECT_EQ(json_kind::string, body.member("model").kind);
            EXPECT_EQ(body.member("model").text, "tolvane-general");
            const auto& messages = body.member("messages").items();
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_NE(messages[0].member("content").text.find("sentences in German: what"), std::string::npos);
            const auto& content = messages[1].member("content").items();
            ASSERT_EQ(content.size(), 2u);
            EXPECT_EQ(content[0].member("text").text, "Describe this picture.");
            EXPECT_EQ(content[1].member("image_url").member("url").text,
                      "data:image/png;base64," + base64_encode("\x89PNG-bytes"));
            EXPECT_EQ(model_requests_, 1) << "the lookup is kept for a minute";

            describer.set_enabled(false);
            EXPECT_EQ(describer.describe("x", "image/png", "en", reason), "");
            EXPECT_EQ(reason, "turned off in the settings");
            describer.set_enabled(true);
            EXPECT_TRUE(describer.available(reason));
            EXPECT_EQ(model_requests_, 2) << "set_enabled forgets the lookup";
        }

        // Refusals of the lookup and of the picture: the reason, and no
        // description request reaches the server.
        TEST_F(describer_test, refusals)
        {
            struct refusal
            {
                const char* name;
                std::function<void()> arrange;
                std::string media_type;
                std::size_t size;
                std::string reason;
            };
            const std::vector<refusal> cases = {
                {"gif", [] {}, "image/gif", 10, "Tolvane reads PNG and JPEG pictures only"},
                {"capitals", [] {}, "image/PNG", 10, "Tolvane reads PNG and JPEG pictures only"},
                {"too large", [] {}, "image/jpeg", describer_picture_limit + 1, "the picture is larger than 15 MB"},
                {"data folder others write to", [this] { fs::permissions(data_, fs::perms(0777)); }, "image/png", 10,
                 "the data folder of Tolvane is not protected: its pictures are not described"},
                {"certificates folder others write to",
                 [this] { fs::permissions(data_ / "certificates", fs::perms(0757)); }, "image/png", 10,
                 "the data folder of Tolvane is not protected: its pictures are not described"},
                {"no authority", [this] { fs::remove(data_ / "certificates" / "tolvane-authority.crt"); },
                 "image/png", 10, "the local authority of Tolvane is missing"},
                {"not installed",
                 [] { reg::delete_value(reg::hive::local_machine, "Software\\Tolvane", "DataDir"); }, "image/png",
                 10, "Tolvane is not installed"},
                {"expandable value",
                 [this] {
                     reg::write_value(reg::hive::local_machine, "Software\\Tolvane", "DataDir",
                                      reg::value::expandable(data_.string()));
                 },
                 "image/png", 10, "Tolvane is not installed"},
                {"no picture model",
                 [this] { models_ = R"({"data":[{"id":"tolvane-general","inputs":["text"]},{"id":"x"}]})"; },
                 "image/png", 10, "no model of Tolvane reads images"},
                {"absent server", [this] { server_->stop(); }, "image/png", 10,
                 "Tolvane does not answer on port " + std::to_string(server_->port())},
            };
            for (const refusal& c : cases)
            {
                SCOPED_TRACE(c.name);
                c.arrange();
                picture_describer describer;
                std::string reason;
                EXPECT_EQ(describer.describe(std::string(c.size, 'p'), c.media_type, "en", reason), "");
                EXPECT_EQ(reason, c.reason);
                EXPECT_TRUE(bodies_.empty());
                fs::permissions(data_, fs::perms(0755));
                fs::permissions(data_ / "certificates", fs::perms(0755));
                fs::copy_file(pki_ / "ca.crt", data_ / "certificates" / "tolvane-authority.crt",
                              fs::copy_options::overwrite_existing);
                reg::write_value(reg::hive::local_machine, "Software\\Tolvane", "DataDir",
                                 reg::value::text(data_.string()));
            }
        }

        TEST_F(describer_test, settings_port_rules)
        {
            const std::vector<std::pair<std::string, int>> cases = {
                {"{\"port\":9000.7}", 9000}, {"{\"port\":\"9000\"}", 8443}, {"{\"port\":0}", 8443},
                {"{\"port\":65536}", 8443},  {"not json", 8443},
            };
            for (const auto& [settings, port] : cases)
            {
                write_text(data_ / "settings.json", settings);
                picture_describer describer;
                EXPECT_EQ(describer.status_json().member("port").integer_or(0), port) << settings;
            }
        }

        TEST_F(describer_test, a_slow_server_does_not_hold_other_callers)
        {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stall_ = true;
            }
            picture_describer describer;
            auto first = std::async(std::launch::async, [&] {
                std::string reason;
                return describer.available(reason);
            });
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ASSERT_TRUE(stall_seen_.wait_for(lock, std::chrono::seconds(10), [this] { return model_requests_ > 0; }));
            }
            std::string reason;
            EXPECT_EQ(describer.describe("p", "image/png", "en", reason), "");
            EXPECT_EQ(reason, "Tolvane is being looked for");
            EXPECT_EQ(describer.status_json().member("found").kind, json_kind::boolean);
            EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
            release();
            EXPECT_TRUE(first.get());
            EXPECT_EQ(describer.describe("p", "image/png", "en", reason), "A bar chart.");
        }

        TEST_F(describer_test, a_server_gone_during_a_description_is_looked_up_again)
        {
            picture_describer describer;
            std::string reason;
            ASSERT_TRUE(describer.available(reason));
            server_->stop();
            EXPECT_EQ(describer.describe("p", "image/png", "en", reason), "");
            EXPECT_EQ(reason, "Tolvane does not answer");
            EXPECT_FALSE(describer.available(reason));
            EXPECT_EQ(reason, "Tolvane does not answer on port " + std::to_string(server_->port()));
        }

        TEST_F(describer_test, other_answers_of_the_server)
        {
            const std::vector<std::pair<std::string, std::string>> cases = {
                {R"({"choices":[{"message":{"content":"<think>only"}}]})", "Tolvane gave no description"},
                {R"({"choices":[]})", "Tolvane gave no description"},
                {"not json", "Tolvane answered 200"},
            };
            for (const auto& [answer, expected] : cases)
            {
                completion_ = answer;
                picture_describer describer;
                std::string reason;
                EXPECT_EQ(describer.describe("p", "image/jpeg", "pt", reason), "");
                EXPECT_EQ(reason, expected);
            }
            ASSERT_FALSE(bodies_.empty());
            EXPECT_NE(bodies_.back().find("sentences in English: what"), std::string::npos);
        }
    }
}
