#include "platform/registry.h"

#include "platform/sandbox_root.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace
{
    namespace reg = morvantel::platform::registry;
    constexpr auto hklm = reg::hive::local_machine;

    class registry : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
    };

    TEST_F(registry, values_keep_their_type_and_data)
    {
        const reg::value values[] = {
            reg::value::text("C:\\ProgramData\\x"),
            reg::value::text(""),
            reg::value::expandable("%SystemDrive%\\data"),
            reg::value::dword(0),
            reg::value::dword(4294967295u),
            reg::value::qword(18446744073709551615ull),
            reg::value::bytes(std::string("\0\x01\t\n\r%\xff", 7)),
            reg::value::texts({"one", "two words", ""}),
        };
        int i = 0;
        for (const reg::value& v : values)
        {
            std::string name = "value" + std::to_string(i++);
            ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel", name, v)) << name;
            reg::value back;
            ASSERT_TRUE(reg::read_value(hklm, "Software\\Morvantel", name, back)) << name;
            EXPECT_EQ(back, v) << name;
        }
        EXPECT_EQ(reg::value_names(hklm, "Software\\Morvantel").size(), std::size(values));
    }

    TEST_F(registry, lives_below_the_sandbox_root)
    {
        ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel", "DataDir", reg::value::text("/srv")));
        EXPECT_EQ(reg::store_folder(), (box.root() / "etc/morvantel/registry").string());
        EXPECT_TRUE(std::filesystem::exists(box.root() / "etc/morvantel/registry/HKEY_LOCAL_MACHINE/Software/Morvantel/.values"));
        struct stat st;
        ASSERT_EQ(stat((box.root() / "etc/morvantel/registry/HKEY_LOCAL_MACHINE/Software").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }

    TEST_F(registry, names_are_compared_without_regard_to_case)
    {
        ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel", "DataDir", reg::value::text("/a")));
        ASSERT_TRUE(reg::write_value(hklm, "SOFTWARE\\morvantel", "DATADIR", reg::value::text("/b")));
        reg::value v;
        ASSERT_TRUE(reg::read_value(hklm, "software\\MORVANTEL", "datadir", v));
        EXPECT_EQ(v.data, "/b");
        // One key, one value, spelled as first created.
        EXPECT_EQ(reg::subkey_names(hklm, "software"), std::vector<std::string>{"Morvantel"});
        EXPECT_EQ(reg::value_names(hklm, "Software\\Morvantel"), std::vector<std::string>{"DataDir"});
    }

    TEST_F(registry, odd_names_round_trip)
    {
        const std::string keys[] = {".hidden", "a/b", "50%", "..", "tab\there"};
        const std::string names[] = {"", "tab\tname", "line\nbreak", "%41", "/"};
        for (const std::string& key : keys)
            for (const std::string& name : names)
            {
                std::string path = "Software\\" + key;
                ASSERT_TRUE(reg::write_value(hklm, path, name, reg::value::text(key + "=" + name)));
                reg::value v;
                ASSERT_TRUE(reg::read_value(hklm, path, name, v)) << key << " / " << name;
                EXPECT_EQ(v.data, key + "=" + name);
            }
        std::vector<std::string> subkeys = reg::subkey_names(hklm, "Software");
        std::sort(subkeys.begin(), subkeys.end());
        std::vector<std::string> expected(std::begin(keys), std::end(keys));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(subkeys, expected);
    }

    TEST_F(registry, missing_keys_and_values_read_as_absent)
    {
        reg::value v;
        EXPECT_FALSE(reg::read_value(hklm, "Software\\Morvantel", "DataDir", v));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel"));
        ASSERT_TRUE(reg::create_key(hklm, "Software\\Morvantel"));
        EXPECT_TRUE(reg::key_exists(hklm, "Software\\Morvantel"));
        EXPECT_FALSE(reg::read_value(hklm, "Software\\Morvantel", "DataDir", v));
        EXPECT_TRUE(reg::subkey_names(hklm, "Nothing").empty());
        EXPECT_TRUE(reg::value_names(hklm, "Nothing").empty());
    }

    TEST_F(registry, values_and_keys_can_be_deleted)
    {
        ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel\\Sub", "a", reg::value::dword(1)));
        ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel", "b", reg::value::dword(2)));
        ASSERT_TRUE(reg::write_value(hklm, "Software\\Morvantel", "c", reg::value::dword(3)));
        EXPECT_TRUE(reg::delete_value(hklm, "Software\\Morvantel", "B"));
        EXPECT_FALSE(reg::delete_value(hklm, "Software\\Morvantel", "b"));
        EXPECT_EQ(reg::value_names(hklm, "Software\\Morvantel"), std::vector<std::string>{"c"});
        EXPECT_TRUE(reg::delete_key(hklm, "software\\morvantel"));
        EXPECT_FALSE(reg::key_exists(hklm, "Software\\Morvantel\\Sub"));
        EXPECT_TRUE(reg::key_exists(hklm, "Software"));
        EXPECT_FALSE(reg::delete_key(hklm, "Software\\Morvantel"));
        EXPECT_FALSE(reg::delete_key(hklm, ""));
    }

    TEST_F(registry, a_damaged_line_loses_only_itself)
    {
        ASSERT_TRUE(reg::write_value(hklm, "K", "good", reg::value::text("yes")));
        std::string file = (box.root() / "etc/morvantel/registry/HKEY_LOCAL_MACHINE/K/.values").string();
        std::ofstream(file, std::ios::app) << "REG_BOGUS\tx\ty\nREG_DWORD\tbig\t99999999999\nno tabs at all\n"
                                              "REG_SZ\tother\tfine\n";
        reg::value v;
        EXPECT_TRUE(reg::read_value(hklm, "K", "good", v));
        EXPECT_FALSE(reg::read_value(hklm, "K", "x", v));
        EXPECT_FALSE(reg::read_value(hklm, "K", "big", v));
        ASSERT_TRUE(reg::read_value(hklm, "K", "other", v));
        EXPECT_EQ(v.data, "fine");
    }

    TEST_F(registry, concurrent_writers_lose_no_value)
    {
        constexpr int writers = 8, each = 25;
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < each; ++i)
                    reg::write_value(hklm, "Software\\Shared", "v" + std::to_string(t) + "-" + std::to_string(i),
                                     reg::value::dword(static_cast<std::uint32_t>(t * 1000 + i)));
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(reg::value_names(hklm, "Software\\Shared").size(), std::size_t(writers * each));
        reg::value v;
        ASSERT_TRUE(reg::read_value(hklm, "Software\\Shared", "v7-24", v));
        EXPECT_EQ(v.number, 7024u);
    }
}
