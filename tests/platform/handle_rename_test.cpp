// Renames of open files: never over an existing name, and a replacement
// that happens only while the replaced file is still the one read.
#include "platform/handle_rename.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace morvantel::testing
{
    namespace fs = std::filesystem;

    namespace
    {
        std::string read(const fs::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        struct opened
        {
            explicit opened(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
            ~opened() { ::close(fd); }
            int fd;
        };
    }

    TEST(handle_rename, a_rename_never_replaces_an_entry)
    {
        sandbox box;
        std::ofstream(box / "a") << "a";
        std::ofstream(box / "b") << "b";
        opened a(box / "a");
        int code = 0;
        EXPECT_FALSE(platform::rename_open_file(a.fd, (box / "a").string(), (box / "b").string(), code));
        EXPECT_EQ(code, EEXIST);
        EXPECT_EQ(read(box / "b"), "b");
        ASSERT_TRUE(platform::rename_open_file(a.fd, (box / "a").string(), (box / "c").string(), code));
        EXPECT_EQ(read(box / "c"), "a");
        EXPECT_FALSE(fs::exists(box / "a"));
        EXPECT_FALSE(platform::rename_entry_noreplace((box / "c").string(), (box / "b").string(), code));
        EXPECT_EQ(code, EEXIST);
    }

    TEST(handle_rename, a_name_that_is_not_the_open_file_is_left_alone)
    {
        sandbox box;
        std::ofstream(box / "a") << "a";
        opened a(box / "a");
        fs::remove(box / "a");
        std::ofstream(box / "a") << "another";
        int code = 0;
        EXPECT_FALSE(platform::rename_open_file(a.fd, (box / "a").string(), (box / "c").string(), code));
        EXPECT_EQ(code, ESTALE);
        EXPECT_FALSE(platform::unlink_open_file(a.fd, (box / "a").string(), code));
        EXPECT_EQ(read(box / "a"), "another");
    }

    TEST(handle_rename, the_output_replaces_the_original_only_while_it_is_unchanged)
    {
        sandbox box;
        std::ofstream(box / "doc.txt") << "original";
        std::ofstream(box / "out.part") << "protected";
        opened original(box / "doc.txt");
        opened output(box / "out.part");
        // The original changes after it was read: nothing moves.
        std::ofstream(box / "doc.txt", std::ios::app) << " and more";
        struct stat before{};
        ASSERT_EQ(::fstat(original.fd, &before), 0);
        opened stale(box / "out.part");
        int code = 0;
        {
            // A replaced file that is not the entry any more.
            std::ofstream(box / "other") << "x";
            opened other(box / "other");
            EXPECT_FALSE(platform::replace_with_open_file(output.fd, (box / "out.part").string(), other.fd,
                                                          (box / "doc.txt").string(), code));
            EXPECT_EQ(code, ESTALE);
            EXPECT_EQ(read(box / "doc.txt"), "original and more");
            EXPECT_EQ(read(box / "out.part"), "protected");
        }
        ASSERT_TRUE(platform::replace_with_open_file(output.fd, (box / "out.part").string(), original.fd,
                                                     (box / "doc.txt").string(), code));
        EXPECT_EQ(read(box / "doc.txt"), "protected");
        EXPECT_FALSE(fs::exists(box / "out.part"));
    }
}
