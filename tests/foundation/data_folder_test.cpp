#include "foundation/data_folder.h"

#include "foundation/paths.h"
#include "platform/registry.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    namespace reg = platform::registry;
    constexpr auto hklm = reg::hive::local_machine;

    class data_folder_test : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string fallback = box.root().string() + "/var/lib/Morvantel";

        void SetUp() override
        {
            setenv("MVT_TEST_DRIVE", "/srv", 1);
            // The process's own MORVANTEL_HOME is never consulted.
            setenv("MORVANTEL_HOME", "/from/the/process", 1);
        }
        void TearDown() override { unsetenv("MORVANTEL_HOME"); }

        void data_dir(const reg::value& v) { ASSERT_TRUE(reg::write_value(hklm, data_folder_key, data_folder_value, v)); }
        void home(const reg::value& v) { ASSERT_TRUE(reg::write_value(hklm, machine_environment_key, home_variable, v)); }
    };

    TEST_F(data_folder_test, neither_source_set_gives_the_program_data_folder)
    {
        EXPECT_EQ(data_folder(), fallback);
    }

    TEST_F(data_folder_test, data_dir_wins_over_the_machine_home)
    {
        data_dir(reg::value::text("/data/dir"));
        home(reg::value::text("/home/value"));
        EXPECT_EQ(data_folder(), "/data/dir");
    }

    TEST_F(data_folder_test, each_source_that_gives_nothing_passes_on)
    {
        struct
        {
            const char* what;
            reg::value data_dir;
            reg::value home;
            std::string expected;
        } cases[] = {
            {"empty DataDir", reg::value::text(""), reg::value::text("/home/value"), "/home/value"},
            {"DataDir of another type", reg::value::dword(5), reg::value::text("/home/value"), "/home/value"},
            {"DataDir expandable", reg::value::expandable("%MVT_TEST_DRIVE%/d"), reg::value::text("/h"), "/srv/d"},
            {"DataDir up to its NUL", reg::value::text(std::string("/a\0/b", 5)), reg::value::text("/h"), "/a"},
            {"DataDir too long", reg::value::text("/" + std::string(32766, 'x')), reg::value::text("/h"), "/h"},
            {"home expandable", reg::value::text(""), reg::value::expandable("%MVT_TEST_DRIVE%\\M"), "/srv\\M"},
            {"home plain keeps its percent signs", reg::value::text(""), reg::value::text("%MVT_TEST_DRIVE%\\M"),
             "%MVT_TEST_DRIVE%\\M"},
            {"home of another type", reg::value::text(""), reg::value::qword(1), ""},
            {"home empty", reg::value::text(""), reg::value::text(""), ""},
        };
        for (const auto& c : cases)
        {
            data_dir(c.data_dir);
            home(c.home);
            EXPECT_EQ(data_folder(), c.expected.empty() ? fallback : c.expected) << c.what;
        }
    }

    TEST_F(data_folder_test, a_value_just_within_the_buffer_is_read)
    {
        std::string longest = "/" + std::string(32765, 'x');  // 32766 units and the NUL
        data_dir(reg::value::text(longest));
        EXPECT_EQ(data_folder(), longest);
    }

    TEST_F(data_folder_test, an_expansion_that_does_not_fit_gives_nothing)
    {
        setenv("MVT_TEST_LONG", std::string(40000, 'y').c_str(), 1);
        home(reg::value::expandable("%MVT_TEST_LONG%"));
        EXPECT_EQ(data_folder(), fallback);
        unsetenv("MVT_TEST_LONG");
    }

    TEST(install_folder, is_the_folder_of_the_running_program)
    {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        EXPECT_EQ(module_path(), self);
        EXPECT_EQ(install_folder(), parent_folder(self));
        EXPECT_TRUE(is_directory(install_folder()));
        EXPECT_EQ(file_name_of(module_path()), "test_foundation_data_folder");
    }
}
