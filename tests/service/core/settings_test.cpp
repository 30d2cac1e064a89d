// Settings: the lenient reading of every member, the file that is missing,
// invalid or unreadable, the written file read back, and the proxy password
// that stays sealed in the file and masked in what the service shows.
#include "service/core/proxy_password.h"
#include "service/core/settings.h"
#include "foundation/json.h"
#include "platform/data_protection.h"
#include "service/records/digests.h"
#include "tests/platform/openssl_sealing.h"
#include "tests/service/core/file_contents.h"
#include "tests/support/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace morvantel::testing
{
    namespace
    {


        host_settings from_text(const std::string& text)
        {
            json value;
            EXPECT_TRUE(json::parse(text, value)) << text;
            return settings_from_json(value);
        }

        // The defaults, with the changes a row expects.
        host_settings defaults_with(const std::function<void(host_settings&)>& change)
        {
            host_settings s;
            if (change) change(s);
            return s;
        }

        TEST(settings, defaults_of_every_member)
        {
            const host_settings s;
            EXPECT_EQ(s.port, 8444);
            EXPECT_EQ(s.language, "auto");
            EXPECT_EQ(s.drive_letter, "A");
            EXPECT_EQ(s.date_order, "dmy");
            EXPECT_EQ(s.tolvane, "auto");
            EXPECT_EQ(s.max_file_mb, 150);
            EXPECT_EQ(s.removed_days, 45);
            EXPECT_EQ(s.history_mb, 10240);
            EXPECT_TRUE(s.tags);
            EXPECT_TRUE(s.check_updates);
            EXPECT_TRUE(s.trust_authority);
            EXPECT_EQ(s.feed_url, builtin_feed_url);
            EXPECT_EQ(s.proxy, "");
            // A file holding every default but history_mb is an old file.
            EXPECT_EQ(from_text(R"({"history_mb":10240})"), s);
        }

        TEST(settings, each_value_that_cannot_be_used_falls_back)
        {
            struct row
            {
                const char* file;
                std::function<void(host_settings&)> expected;
            };
            // history_mb is given in every row but the migration rows, so that
            // only the member of the row is read differently.
            const row rows[] = {
                {R"({"history_mb":10240,"port":80})", nullptr},
                {R"({"history_mb":10240,"port":65536})", nullptr},
                {R"({"history_mb":10240,"port":"8443"})", nullptr},
                {R"({"history_mb":10240,"port":8443.7})", [](host_settings& s) { s.port = 8443; }},
                {R"({"history_mb":10240,"port":1024})", [](host_settings& s) { s.port = 1024; }},
                {R"({"history_mb":10240,"port":1e300})", nullptr},
                {R"({"history_mb":10240,"language":"EN"})", nullptr},
                {R"({"history_mb":10240,"language":"fr"})", [](host_settings& s) { s.language = "fr"; }},
                {R"({"history_mb":10240,"language":5})", nullptr},
                {R"({"history_mb":10240,"drive_letter":"c"})", nullptr},
                {R"({"history_mb":10240,"drive_letter":"AB"})", nullptr},
                {R"({"history_mb":10240,"drive_letter":7})", nullptr},
                {R"({"history_mb":10240,"drive_letter":"d"})", [](host_settings& s) { s.drive_letter = "D"; }},
                {R"({"history_mb":10240,"drive_letter":"b"})", [](host_settings& s) { s.drive_letter = "B"; }},
                {R"({"history_mb":10240,"drive_letter":""})", [](host_settings& s) { s.drive_letter = ""; }},
                {R"({"history_mb":10240,"date_order":"MDY"})", nullptr},
                {R"({"history_mb":10240,"date_order":"mdy"})", [](host_settings& s) { s.date_order = "mdy"; }},
                {R"({"history_mb":10240,"tolvane":"OFF"})", nullptr},
                {R"({"history_mb":10240,"tolvane":"off"})", [](host_settings& s) { s.tolvane = "off"; }},
                {R"({"history_mb":10240,"max_file_mb":0})", nullptr},
                {R"({"history_mb":10240,"max_file_mb":2049})", nullptr},
                {R"({"history_mb":10240,"max_file_mb":2048})", [](host_settings& s) { s.max_file_mb = 2048; }},
                {R"({"history_mb":10240,"removed_days":-1})", [](host_settings& s) { s.removed_days = 0; }},
                {R"({"history_mb":10240,"removed_days":5000})", [](host_settings& s) { s.removed_days = 0; }},
                {R"({"history_mb":10240,"removed_days":"30"})", nullptr},
                {R"({"history_mb":10240,"removed_days":null})", nullptr},
                {R"({"history_mb":10240,"removed_days":3650})", [](host_settings& s) { s.removed_days = 3650; }},
                {R"({"history_mb":10240,"removed_days":30})", [](host_settings& s) { s.removed_days = 30; }},
                {R"({"history_mb":0})", [](host_settings& s) { s.history_mb = 1048576; }},
                {R"({"history_mb":1048577})", [](host_settings& s) { s.history_mb = 1048576; }},
                {R"({"history_mb":"100"})", [](host_settings& s) { s.history_mb = 1048576; }},
                {R"({"history_mb":100})", [](host_settings& s) { s.history_mb = 150; }},
                {R"({"history_mb":100,"max_file_mb":50})", [](host_settings& s) { s.history_mb = 100; s.max_file_mb = 50; }},
                {R"({"removed_days":30})", [](host_settings& s) { s.history_mb = 1048576; }},
                {R"({"removed_days":20})", [](host_settings& s) { s.history_mb = 1048576; s.removed_days = 20; }},
                {R"({"history_mb":10240,"tags":"false"})", nullptr},
                {R"({"history_mb":10240,"tags":false,"check_updates":false,"trust_authority":0})",
                 [](host_settings& s) { s.tags = false; s.check_updates = false; }},
                {R"({"history_mb":10240,"feed_url":""})", [](host_settings& s) { s.feed_url = ""; }},
                {R"({"history_mb":10240,"feed_url":3})", nullptr},
                {R"({"history_mb":10240,"proxy":"none"})", [](host_settings& s) { s.proxy = "none"; }},
                {R"({"history_mb":10240,"proxy":false})", nullptr},
                {R"({"history_mb":10240,"foo":1})", nullptr},
            };
            for (const row& r : rows) EXPECT_EQ(from_text(r.file), defaults_with(r.expected)) << r.file;
        }

        TEST(settings, language_and_drive_letter_tests)
        {
            for (const char* text : {"auto", "en", "fr", "de", "it", "es"}) EXPECT_TRUE(is_language_text(text));
            for (const char* text : {"", "EN", "pt", "en ", "auto\n"}) EXPECT_FALSE(is_language_text(text));
            for (const char* text : {"a", "B", "d", "Z"}) EXPECT_TRUE(is_drive_letter_text(text));
            for (const char* text : {"", "c", "C", "AB", "1", ":"}) EXPECT_FALSE(is_drive_letter_text(text));
        }

        class settings_file : public ::testing::Test
        {
        protected:
            std::string path() const { return (box_ / "settings.json").string(); }
            sandbox box_;
        };

        TEST_F(settings_file, missing_file_is_written_with_the_defaults_without_feed_url)
        {
            auto store = settings_store::load(path());
            EXPECT_EQ(store->current(), host_settings());
            EXPECT_EQ(read_all(path()),
                      "{\n  \"port\": 8444,\n  \"language\": \"auto\",\n  \"drive_letter\": \"A\",\n"
                      "  \"date_order\": \"dmy\",\n  \"tolvane\": \"auto\",\n  \"max_file_mb\": 150,\n"
                      "  \"removed_days\": 45,\n  \"history_mb\": 10240,\n  \"tags\": true,\n"
                      "  \"check_updates\": true,\n  \"trust_authority\": true,\n  \"proxy\": \"\"\n}\n");
        }

        TEST_F(settings_file, invalid_file_is_kept_aside_and_replaced_with_the_keep_everything_defaults)
        {
            for (const char* text : {"[]", "5", "{\"port\": 9000", ""})
            {
                write_all(path(), text);
                auto store = settings_store::load(path());
                host_settings expected;
                expected.removed_days = 0;
                expected.history_mb = 1048576;
                EXPECT_EQ(store->current(), expected) << text;
                EXPECT_EQ(read_all(path() + ".invalid"), text);
                EXPECT_EQ(settings_store::load(path())->current(), expected) << "rewritten file of " << text;
            }
        }

        TEST_F(settings_file, unreadable_or_oversized_file_is_left_alone)
        {
            const std::string big = "{\"port\": 9000" + std::string(1048576, ' ') + "}";
            write_all(path(), big);
            auto store = settings_store::load(path());
            EXPECT_EQ(store->current().removed_days, 0);
            EXPECT_EQ(store->current().history_mb, 1048576);
            EXPECT_EQ(store->current().port, 8444);
            EXPECT_EQ(read_all(path()).size(), big.size());
            EXPECT_FALSE(std::filesystem::exists(path() + ".invalid"));

            std::filesystem::remove(path());
            std::filesystem::create_directory(path());
            store = settings_store::load(path());
            EXPECT_EQ(store->current().history_mb, 1048576);
            EXPECT_TRUE(std::filesystem::is_directory(path()));
        }

        TEST_F(settings_file, a_loaded_file_is_not_rewritten_and_unknown_members_go_at_the_next_save)
        {
            const std::string text = R"({"removed_days": 30, "foo": 1, "port": 9000})";
            write_all(path(), text);
            auto store = settings_store::load(path());
            EXPECT_EQ(store->current().removed_days, 45);
            EXPECT_EQ(store->current().port, 9000);
            EXPECT_EQ(read_all(path()), text);

            host_settings out;
            ASSERT_TRUE(store->save([](host_settings& s) { s.tags = false; }, out));
            EXPECT_FALSE(out.tags);
            const json written = json::parse_or_null(read_all(path()));
            EXPECT_FALSE(written.has_member("foo"));
            EXPECT_EQ(written.member("history_mb").integer_or(0), 1048576);
            EXPECT_EQ(store->current(), out);
        }

        TEST_F(settings_file, written_records_read_back_identically)
        {
            std::vector<host_settings> records(4);
            records[1].drive_letter = "";
            records[1].feed_url = "";
            records[1].proxy = "none";
            records[2] = from_text(R"({"port":1024,"language":"es","drive_letter":"z","date_order":"mdy",
                "tolvane":"off","max_file_mb":2048,"removed_days":0,"history_mb":2048,"tags":false,
                "check_updates":false,"trust_authority":false,"feed_url":"https://example.org/f.json",
                "proxy":"http://proxy.lan:3128"})");
            records[3].proxy = "http://jo:s%40cret:x@proxy.lan:3128";
            for (const host_settings& record : records)
            {
                ASSERT_TRUE(write_settings_file(path(), record));
                EXPECT_EQ(settings_store::load(path())->current(), record) << record.proxy;
                const json written = json::parse_or_null(read_all(path()));
                EXPECT_EQ(written.has_member("feed_url"), record.feed_url != builtin_feed_url);
                EXPECT_EQ(settings_from_json(written), record);
            }
        }

        TEST_F(settings_file, failed_save_keeps_the_change_in_memory)
        {
            auto store = settings_store::load((box_ / "gone/settings.json").string());
            host_settings out;
            EXPECT_FALSE(store->save([](host_settings& s) { s.port = 9999; }, out));
            EXPECT_EQ(store->current().port, 9999);
            EXPECT_THROW(store->save({}, out), std::invalid_argument);
        }

        TEST_F(settings_file, concurrent_saves_each_see_the_previous_one)
        {
            auto store = settings_store::load(path());
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&] {
                    host_settings out;
                    for (int j = 0; j < 10; ++j) store->save([](host_settings& s) { ++s.removed_days; }, out);
                });
            for (std::thread& t : threads) t.join();
            EXPECT_EQ(store->current().removed_days, 45 + 80);
            EXPECT_EQ(settings_store::load(path())->current().removed_days, 125);
        }

        TEST_F(settings_file, proxy_password_is_sealed_in_the_file_and_masked_when_shown)
        {
            host_settings record;
            record.proxy = "http://jo:Secr3t-pass@proxy.lan:3128";
            ASSERT_TRUE(write_settings_file(path(), record));
            const std::string text = read_all(path());
            EXPECT_EQ(text.find("Secr3t-pass"), std::string::npos);
            const json written = json::parse_or_null(text);
            EXPECT_EQ(written.member("proxy").text, "http://jo:********@proxy.lan:3128");
            EXPECT_TRUE(written.member("proxy_password").is_string());
            EXPECT_EQ(settings_to_json(record).member("proxy").text, "http://jo:********@proxy.lan:3128");
            EXPECT_FALSE(settings_to_json(record).has_member("proxy_password"));
            EXPECT_EQ(settings_store::load(path())->current().proxy, record.proxy);

            // Another account (or another computer) cannot open it.
            json theirs = written;
            theirs["proxy_password"] = json(base64_encode(
                testing::seal_for_account(4242, proxy_password_purpose, "Secr3t-pass")));
            write_all(path(), theirs.dump());
            const host_settings foreign = settings_store::load(path())->current();
            EXPECT_EQ(foreign.proxy, "http://jo:@proxy.lan:3128");
        }

        TEST_F(settings_file, a_password_written_in_clear_is_sealed_at_load)
        {
            write_all(path(), R"({"history_mb": 10240, "proxy": "http://jo:clear@proxy.lan:8080"})");
            auto store = settings_store::load(path());
            EXPECT_EQ(store->current().proxy, "http://jo:clear@proxy.lan:8080");
            const std::string text = read_all(path());
            EXPECT_EQ(text.find("clear"), std::string::npos);
            EXPECT_EQ(settings_store::load(path())->current().proxy, "http://jo:clear@proxy.lan:8080");
        }

        TEST(proxy_password, found_masked_and_given_back_to_a_masked_change)
        {
            struct row
            {
                const char* proxy;
                const char* password;
            };
            const row rows[] = {
                {"http://jo:pw@proxy:3128", "pw"},
                {"jo:pw@proxy:3128", "pw"},
                {"http://jo:p:w@x@proxy:3128/", "p:w@x"},
                {"http://jo@proxy:3128", ""},
                {"http://jo:@proxy:3128", ""},
                {"http://proxy:3128", ""},
                {"none", ""},
                {"", ""},
            };
            for (const row& r : rows)
            {
                EXPECT_EQ(proxy_password_of(r.proxy), r.password) << r.proxy;
                const std::string masked = mask_proxy_password(r.proxy);
                EXPECT_EQ(masked == r.proxy, std::string_view(r.password).empty()) << r.proxy;
                EXPECT_EQ(unmask_proxy_password(masked, r.proxy), r.proxy);
            }
            // A masked text only takes back the password of the same address.
            EXPECT_EQ(unmask_proxy_password("http://jo:********@other:3128", "http://jo:pw@proxy:3128"),
                      "http://jo:********@other:3128");
            EXPECT_EQ(unmask_proxy_password("http://ann:new@proxy:3128", "http://jo:pw@proxy:3128"),
                      "http://ann:new@proxy:3128");
        }
    }
}
