#include "platform/path_walk.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace morvantel::platform;
    namespace fs = std::filesystem;

    class path_walk : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        // The walk sees resolved paths: use the root's own final form.
        std::string root = fs::canonical(box.root()).string();

        std::string at(const std::string& rel) const { return root + "/" + rel; }
        void link(const std::string& target, const std::string& rel) { ASSERT_EQ(symlink(target.c_str(), at(rel).c_str()), 0); }
    };

    TEST_F(path_walk, opens_a_plain_path)
    {
        fs::create_directories(at("a/b"));
        walk_result r = walk_path(at("a/b"));
        ASSERT_EQ(r.outcome, walk_outcome::opened);
        EXPECT_EQ(r.path, at("a/b"));
        EXPECT_EQ(r.name, "b");
        EXPECT_TRUE(r.within_last);
        EXPECT_TRUE(r.caller_entry);
        struct stat by_fd, by_name;
        ASSERT_EQ(fstat(r.object.get(), &by_fd), 0);
        ASSERT_EQ(stat(at("a/b").c_str(), &by_name), 0);
        EXPECT_EQ(by_fd.st_ino, by_name.st_ino);
        EXPECT_TRUE(open_folder_of(r.object.get()).valid());
    }

    TEST_F(path_walk, follows_accepted_links_and_reports_resolved_paths)
    {
        fs::create_directories(at("real/inner"));
        link(at("real"), "abs");
        link("real/inner/..", "rel");
        std::vector<std::string> seen;
        walk_options options;
        options.accept_link = [&](int, const std::string& p) { seen.push_back(p); return true; };
        walk_result r = walk_path(at("abs/inner"), options);
        ASSERT_EQ(r.outcome, walk_outcome::opened);
        EXPECT_EQ(r.path, at("real/inner"));
        r = walk_path(at("rel/inner"), options);
        ASSERT_EQ(r.outcome, walk_outcome::opened);
        EXPECT_EQ(r.path, at("real/inner"));
        EXPECT_EQ(seen, (std::vector<std::string>{at("abs"), at("rel")}));
    }

    TEST_F(path_walk, a_refused_link_stops_the_walk_with_the_callers_text)
    {
        fs::create_directories(at("real"));
        link(at("real"), "link");
        walk_options options;
        options.accept_link = [](int, const std::string&) { return false; };
        walk_result r = walk_path(at("link/x/y"), options);
        EXPECT_EQ(r.outcome, walk_outcome::link_refused);
        EXPECT_EQ(r.failed_path, at("link"));
        EXPECT_FALSE(r.within_last);
    }

    TEST_F(path_walk, missing_entries_and_creation)
    {
        fs::create_directories(at("a"));
        walk_result r = walk_path(at("a/b/c"));
        EXPECT_EQ(r.outcome, walk_outcome::missing);
        EXPECT_EQ(r.path, at("a/b"));
        EXPECT_FALSE(r.within_last);
        EXPECT_FALSE(fs::exists(at("a/b")));

        walk_options create;
        create.create_folders = true;
        r = walk_path(at("a/b/c"), create);
        EXPECT_EQ(r.outcome, walk_outcome::missing);
        EXPECT_TRUE(r.within_last);
        EXPECT_TRUE(r.caller_entry);
        EXPECT_EQ(r.name, "c");
        EXPECT_EQ(r.path, at("a/b/c"));
        EXPECT_TRUE(fs::is_directory(at("a/b")));
        EXPECT_FALSE(fs::exists(at("a/b/c")));
        EXPECT_TRUE(r.parent.valid());
    }

    TEST_F(path_walk, a_link_to_nothing_is_missing_beyond_the_callers_text)
    {
        link(at("gone/deeper"), "dangling");
        walk_options create;
        create.create_folders = true;
        walk_result r = walk_path(at("dangling"), create);
        EXPECT_EQ(r.outcome, walk_outcome::missing);
        EXPECT_TRUE(r.within_last);
        EXPECT_FALSE(r.caller_entry);
        EXPECT_FALSE(fs::exists(at("gone"))) << "a link's target is never created";
    }

    TEST_F(path_walk, a_file_on_the_way_and_a_loop_of_links)
    {
        std::ofstream(at("file")) << "x";
        walk_result r = walk_path(at("file/x"));
        EXPECT_EQ(r.outcome, walk_outcome::not_a_folder);
        EXPECT_EQ(r.failed_path, at("file"));

        link(at("loop2"), "loop1");
        link(at("loop1"), "loop2");
        r = walk_path(at("loop1/x"));
        EXPECT_EQ(r.outcome, walk_outcome::failed);
        EXPECT_EQ(r.error, ELOOP);

        r = walk_path("relative/path");
        EXPECT_EQ(r.outcome, walk_outcome::failed);
        EXPECT_EQ(r.error, EINVAL);
    }

    TEST_F(path_walk, the_last_entry_is_opened_itself_never_followed)
    {
        std::ofstream(at("target")) << "x";
        link(at("target"), "link");
        walk_options refuse;
        refuse.accept_link = [](int, const std::string&) { return false; };
        EXPECT_EQ(walk_path(at("link"), refuse).outcome, walk_outcome::link_refused);
        walk_result r = walk_path(at("link"));
        ASSERT_EQ(r.outcome, walk_outcome::opened);
        EXPECT_EQ(r.path, at("target"));
        EXPECT_TRUE(r.within_last);
        EXPECT_FALSE(r.caller_entry);
    }
}
