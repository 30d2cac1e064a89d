#include "foundation/paths.h"

#include "platform/drive_type.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;

    struct text_case
    {
        const char* in;
        const char* out;
    };

    TEST(join_path, joins_with_one_separator)
    {
        struct
        {
            const char* folder;
            const char* name;
            const char* out;
        } cases[] = {
            {"C:\\data\\", "x", "C:\\data\\x"},
            {"", "x", "x"},
            {"C:\\data", "", "C:\\data"},
            {"/data", "x", "/data/x"},
            {"/data/", "x", "/data/x"},
            {"/", "x", "/x"},
            {"a", "b/c", "a/b/c"},
            {"", "", ""},
        };
        for (const auto& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.out) << c.folder << " + " << c.name;
    }

    TEST(parent_folder, cuts_at_the_last_separator_of_either_kind)
    {
        const text_case cases[] = {
            {"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:"}, {"C:", ""},  {"\\x", "\\"}, {"x", ""},
            {"/x", "/"},           {"/a/b", "/a"},  {"/a/b/", "/a/b"}, {"", ""},  {"a/b\\c", "a/b"},
        };
        for (const text_case& c : cases) EXPECT_EQ(parent_folder(c.in), c.out) << c.in;
    }

    TEST(file_name_of, keeps_the_text_after_the_last_separator)
    {
        const text_case cases[] = {
            {"C:\\a\\b.txt", "b.txt"}, {"/a/b", "b"}, {"b", "b"}, {"/a/", ""}, {"", ""}, {"a\\b/c", "c"},
        };
        for (const text_case& c : cases) EXPECT_EQ(file_name_of(c.in), c.out) << c.in;
    }

    TEST(full_long_path, normalises_by_text)
    {
        const text_case cases[] = {
            {"/a/./b//c/", "/a/b/c"}, {"/a/../b", "/b"}, {"/..", "/"}, {"/", "/"}, {"", ""}, {"//x", "/x"},
        };
        for (const text_case& c : cases) EXPECT_EQ(full_long_path(c.in), c.out) << c.in;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(full_long_path("x/../y"), full_long_path(std::string(cwd) + "/y"));
    }

    class file_system : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = box.root().string();

        std::string at(const std::string& rel) const { return root + "/" + rel; }

        void write(const std::string& path, const std::string& content)
        {
            std::ofstream(path, std::ios::binary) << content;
        }
    };

    TEST_F(file_system, answers_existence_kind_and_size)
    {
        create_folders(at("dir"));
        write(at("dir/ten"), "0123456789");
        ASSERT_EQ(symlink(at("dir").c_str(), at("to-dir").c_str()), 0);
        ASSERT_EQ(symlink(at("nothing").c_str(), at("dangling").c_str()), 0);

        struct
        {
            std::string path;
            bool directory, file;
            std::uint64_t size;
        } cases[] = {
            {at("dir"), true, false, 0},     {at("dir/ten"), false, true, 10},
            {at("missing"), false, false, 0}, {at("to-dir"), true, false, 0},
            {at("dangling"), false, false, 0}, {"", false, false, 0},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(is_directory(c.path), c.directory) << c.path;
            EXPECT_EQ(file_exists(c.path), c.file) << c.path;
            EXPECT_EQ(file_size(c.path), c.size) << c.path;
        }
    }

    TEST_F(file_system, tells_links_from_other_entries)
    {
        create_folders(at("dir"));
        write(at("file"), "x");
        ASSERT_EQ(symlink(at("dir").c_str(), at("link").c_str()), 0);
        EXPECT_TRUE(is_link(at("link")));
        EXPECT_TRUE(is_link(at("link") + "/"));  // the link itself, not its target
        EXPECT_TRUE(is_link(at("link") + "//"));
        EXPECT_FALSE(is_link(at("dir")));
        EXPECT_FALSE(is_link(at("file")));
        EXPECT_FALSE(is_link(at("missing")));
        EXPECT_FALSE(is_link(""));
        EXPECT_FALSE(is_link("/"));
    }

    TEST_F(file_system, final_path_resolves_links)
    {
        create_folders(at("real/sub"));
        ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);
        std::string real = final_path(at("real"));
        ASSERT_FALSE(real.empty());
        EXPECT_EQ(final_path(at("link")), real);
        EXPECT_EQ(final_path(at("link/sub")), real + "/sub");
        EXPECT_EQ(final_path(at("missing")), "");
        EXPECT_EQ(final_path(""), "");
    }

    TEST_F(file_system, same_final_path_is_exact_and_refuses_links_on_the_way)
    {
        create_folders(at("real"));
        write(at("real/File.txt"), "x");
        ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);
        std::string base = final_path(root);
        platform::file_descriptor fd(open(at("real/File.txt").c_str(), O_RDONLY));
        ASSERT_TRUE(fd);
        EXPECT_TRUE(same_final_path(fd.get(), base + "/real/File.txt"));
        EXPECT_TRUE(same_final_path(fd.get(), base + "/real/./x/../File.txt"));
        EXPECT_FALSE(same_final_path(fd.get(), base + "/real/file.txt"));  // names are case-sensitive here
        EXPECT_FALSE(same_final_path(fd.get(), base + "/link/File.txt"));
        EXPECT_FALSE(same_final_path(-1, base + "/real/File.txt"));
    }

    TEST_F(file_system, same_final_path_is_never_true_on_a_network_file_system)
    {
        write(at("f"), "x");
        platform::file_descriptor fd(open(at("f").c_str(), O_RDONLY));
        ASSERT_TRUE(fd);
        std::string path = final_path(at("f"));
        ASSERT_TRUE(same_final_path(fd.get(), path));
        struct statfs fs;
        ASSERT_EQ(fstatfs(fd.get(), &fs), 0);
        create_folders(at("etc/morvantel"));
        char line[64];
        std::snprintf(line, sizeof line, "0x%lx network\n", static_cast<unsigned long>(fs.f_type));
        write(platform::filesystem_types_path(), line);
        EXPECT_FALSE(same_final_path(fd.get(), path));
    }

    TEST_F(file_system, list_folder_gives_every_name)
    {
        create_folders(at("d/sub"));
        write(at("d/a"), "");
        write(at("d/.hidden"), "");
        std::vector<std::string> names = list_folder(at("d"));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "sub"}));
        EXPECT_TRUE(list_folder(at("missing")).empty());
        EXPECT_TRUE(list_folder(at("d/a")).empty());
    }

    TEST_F(file_system, create_folders_makes_every_missing_parent)
    {
        EXPECT_TRUE(create_folders(at("a/b/c")));
        EXPECT_TRUE(is_directory(at("a/b/c")));
        EXPECT_TRUE(create_folders(at("a/b/c")));
        EXPECT_TRUE(create_folders(at("a/b/d/")));
        EXPECT_TRUE(is_directory(at("a/b/d")));
        EXPECT_TRUE(create_folders(""));
    }

    TEST_F(file_system, create_folders_fails_when_a_file_is_in_the_way)
    {
        write(at("file"), "x");
        EXPECT_FALSE(create_folders(at("file")));
        EXPECT_FALSE(create_folders(at("file/sub")));
        EXPECT_TRUE(file_exists(at("file")));
    }

    TEST_F(file_system, free_disk_space_answers_for_the_nearest_existing_folder)
    {
        struct statvfs fs;
        ASSERT_EQ(statvfs(root.c_str(), &fs), 0);
        std::uint64_t expected = std::uint64_t(fs.f_bavail) * fs.f_frsize;
        std::uint64_t free_bytes = 0;
        ASSERT_TRUE(free_disk_space(at("not/yet/there"), free_bytes));
        // Other tests write meanwhile: allow some drift.
        EXPECT_NEAR(double(free_bytes), double(expected), 1024.0 * 1024 * 1024);
        EXPECT_GT(free_bytes, 0u);
        EXPECT_TRUE(free_disk_space("relative-and-missing", free_bytes));
    }
}
