#include "foundation/exclusive_file.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;

    class exclusive_file_test : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = std::filesystem::canonical(box.root()).string();

        std::string at(const std::string& rel) const { return root + "/" + rel; }
        std::string read(const std::string& path)
        {
            std::string out;
            EXPECT_TRUE(read_file(path, out, 1 << 20));
            return out;
        }
    };

    TEST_F(exclusive_file_test, writes_a_new_file)
    {
        exclusive_file f;
        ASSERT_TRUE(f.open(at("download.partial")));
        EXPECT_TRUE(f.write("abc", 3));
        EXPECT_TRUE(f.write("", 0));
        EXPECT_TRUE(f.write("def", 3));
        EXPECT_TRUE(f.close());
        EXPECT_FALSE(f.close()) << "nothing held any more";
        EXPECT_FALSE(f.write("x", 1));
        EXPECT_EQ(read(at("download.partial")), "abcdef");
    }

    TEST_F(exclusive_file_test, refuses_an_existing_name_and_leaves_it_untouched)
    {
        std::ofstream(at("existing")) << "keep";
        exclusive_file f;
        EXPECT_FALSE(f.open(at("existing")));
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(read(at("existing")), "keep");
    }

    TEST_F(exclusive_file_test, refuses_a_link_at_the_name)
    {
        ASSERT_EQ(symlink(at("elsewhere").c_str(), at("link").c_str()), 0);
        exclusive_file f;
        EXPECT_FALSE(f.open(at("link")));
        EXPECT_FALSE(file_exists(at("elsewhere")));
    }

    TEST_F(exclusive_file_test, a_file_led_elsewhere_by_a_linked_folder_is_removed)
    {
        create_folders(at("real"));
        ASSERT_EQ(symlink(at("real").c_str(), at("junction").c_str()), 0);
        exclusive_file f;
        EXPECT_FALSE(f.open(at("junction/file")));
        EXPECT_FALSE(file_exists(at("real/file")));
        EXPECT_TRUE(list_folder(at("real")).empty());
    }

    TEST_F(exclusive_file_test, a_failed_write_marks_the_file_failed)
    {
        exclusive_file f;
        ASSERT_TRUE(f.open(at("big")));
        {
            auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{}, lower{};
            getrlimit(RLIMIT_FSIZE, &old);
            lower = old;
            lower.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &lower);
            std::string chunk(8192, 'z');
            EXPECT_FALSE(f.write(chunk.data(), chunk.size()));
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, old_handler);
        }
        EXPECT_FALSE(f.write("x", 1)) << "the flag stays set";
        EXPECT_FALSE(f.close());
        EXPECT_TRUE(file_exists(at("big"))) << "the caller deletes what it gives up";
    }

    TEST_F(exclusive_file_test, opening_again_closes_the_first_file)
    {
        exclusive_file f;
        ASSERT_TRUE(f.open(at("one")));
        ASSERT_TRUE(f.write("1", 1));
        ASSERT_TRUE(f.open(at("two")));
        ASSERT_TRUE(f.write("2", 1));
        EXPECT_TRUE(f.close());
        EXPECT_EQ(read(at("one")), "1");
        EXPECT_EQ(read(at("two")), "2");
    }

    TEST_F(exclusive_file_test, destruction_closes_the_file)
    {
        {
            exclusive_file f;
            ASSERT_TRUE(f.open(at("f")));
            ASSERT_TRUE(f.write("data", 4));
        }
        EXPECT_EQ(read(at("f")), "data");
    }
}
