#include "platform/drive_type.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
    using namespace morvantel::platform;

    class drive_type : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = box.root().string();

        unsigned long own_magic()
        {
            struct statfs fs;
            EXPECT_EQ(statfs(root.c_str(), &fs), 0);
            return static_cast<unsigned long>(fs.f_type);
        }

        void write_table(const std::string& text)
        {
            std::filesystem::create_directories(box.root() / "etc/morvantel");
            std::ofstream(filesystem_types_path()) << text;
        }

        std::string hex(unsigned long magic, bool prefix = true)
        {
            char text[32];
            std::snprintf(text, sizeof text, prefix ? "0x%lX" : "%lx", magic);
            return text;
        }
    };

    TEST_F(drive_type, the_sandbox_itself_is_local)
    {
        EXPECT_TRUE(is_local_kind(drive_kind_of_path(root)));
        EXPECT_EQ(drive_kind_of_path(root + "/missing"), drive_kind::unknown);
        EXPECT_EQ(filesystem_types_path(), root + "/etc/morvantel/filesystem-types");
    }

    TEST_F(drive_type, the_table_overrides_the_builtin_kinds)
    {
        const unsigned long magic = own_magic();
        struct
        {
            std::string table;
            drive_kind kind;
        } cases[] = {
            {hex(magic) + " network\n", drive_kind::network},
            {hex(magic, false) + " optical # a comment\n", drive_kind::optical},
            {"# " + hex(magic) + " network\n", drive_kind::local},
            {hex(magic) + " unknown\n" + hex(magic) + " ram-disk\n", drive_kind::ram_disk},
            {hex(magic) + " sideways\n", drive_kind::local},
            {hex(magic) + " network extra\n", drive_kind::local},
            {"zz network\n", drive_kind::local},
        };
        // "local" rows expect the built-in answer for the sandbox's own file
        // system: the row did not apply.
        for (const auto& c : cases)
        {
            write_table(c.table);
            int fd = open(root.c_str(), O_PATH | O_DIRECTORY);
            ASSERT_GE(fd, 0);
            drive_kind k = drive_kind_of(fd);
            close(fd);
            if (c.kind == drive_kind::local) EXPECT_TRUE(is_local_kind(k)) << c.table;
            else EXPECT_EQ(k, c.kind) << c.table;
        }
    }

    TEST_F(drive_type, network_optical_and_unknown_are_not_local)
    {
        EXPECT_TRUE(is_local_kind(drive_kind::local));
        EXPECT_TRUE(is_local_kind(drive_kind::ram_disk));
        EXPECT_FALSE(is_local_kind(drive_kind::network));
        EXPECT_FALSE(is_local_kind(drive_kind::optical));
        EXPECT_FALSE(is_local_kind(drive_kind::unknown));
        EXPECT_EQ(drive_kind_of(-1), drive_kind::unknown);
        EXPECT_EQ(drive_kind_of_path("/proc"), drive_kind::unknown);
    }
}
