#include "platform/pending_removals.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;

    TEST(pending_removals, scheduled_entries_go_at_the_next_run_links_as_links)
    {
        morvantel::testing::sandbox box;
        fs::create_directories(box / "p/full");
        std::ofstream(box / "p/full/inside") << "x";
        std::ofstream(box / "p/file") << "x";
        fs::create_directories(box / "p/empty");
        fs::create_directories(box / "elsewhere");
        std::ofstream(box / "elsewhere/kept") << "x";
        fs::create_directory_symlink(box / "elsewhere", box / "p/link");

        for (const char* rel : {"p/file", "p/empty", "p/link", "p/full", "p/missing"})
            ASSERT_TRUE(platform::schedule_removal((box / rel).string())) << rel;
        EXPECT_FALSE(platform::schedule_removal((box / "p/two\nlines").string()));
        EXPECT_EQ(platform::pending_removals().size(), 5u);

        EXPECT_EQ(platform::carry_out_pending_removals(), 3);
        EXPECT_FALSE(fs::exists(box / "p/file"));
        EXPECT_FALSE(fs::exists(box / "p/empty"));
        EXPECT_FALSE(fs::is_symlink(box / "p/link"));
        EXPECT_TRUE(fs::exists(box / "elsewhere/kept"));   // the link's target is not touched
        EXPECT_TRUE(fs::exists(box / "p/full/inside"));     // a folder that is not empty stays
        EXPECT_TRUE(platform::pending_removals().empty());
    }

    TEST(pending_removals, a_list_that_others_may_write_is_never_read)
    {
        morvantel::testing::sandbox box;
        std::ofstream(box / "victim") << "x";
        ASSERT_TRUE(platform::schedule_removal((box / "victim").string()));
        ::chmod(platform::pending_removals_path().c_str(), 0666);
        EXPECT_TRUE(platform::pending_removals().empty());
        EXPECT_EQ(platform::carry_out_pending_removals(), 0);
        EXPECT_TRUE(fs::exists(box / "victim"));

        // A link in place of the list is not followed either.
        fs::remove(platform::pending_removals_path());
        std::ofstream(box / "planted") << (box / "victim").string() << "\n";
        fs::create_symlink(box / "planted", platform::pending_removals_path());
        EXPECT_EQ(platform::carry_out_pending_removals(), 0);
        EXPECT_TRUE(fs::exists(box / "victim"));
    }
}
