#include "foundation/atomic_file.h"

#include "foundation/paths.h"
#include "platform/random_source.h"
#include "tests/platform/acl_fixture.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace
{
    using namespace morvantel;

    class atomic_file : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = box.root().string();

        std::string at(const std::string& rel) const { return root + "/" + rel; }
        void write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
        std::string read(const std::string& path)
        {
            std::string out;
            EXPECT_TRUE(read_file(path, out, 1 << 30)) << path;
            return out;
        }
        std::vector<std::string> names() { auto n = list_folder(root); std::sort(n.begin(), n.end()); return n; }
    };

    // Limits the size of files this process may write, as a full disk would.
    class file_size_limit
    {
    public:
        explicit file_size_limit(rlim_t bytes)
        {
            old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_);
            rlimit lower = old_;
            lower.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &lower);
        }
        ~file_size_limit()
        {
            setrlimit(RLIMIT_FSIZE, &old_);
            std::signal(SIGXFSZ, old_handler_);
        }

    private:
        rlimit old_{};
        void (*old_handler_)(int);
    };

    bool is_hex(const std::string& s)
    {
        return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    TEST(random_hex, gives_lower_case_hexadecimal_of_the_asked_length)
    {
        for (std::size_t n : {0u, 1u, 5u, 8u, 48u, 129u})
        {
            std::string s = random_hex(n);
            EXPECT_EQ(s.size(), n);
            EXPECT_TRUE(is_hex(s)) << s;
        }
        EXPECT_NE(random_hex(48), random_hex(48));
    }

    TEST(random_hex, fails_instead_of_falling_back)
    {
        platform::testing::fail_random_source(true);
        EXPECT_THROW(random_hex(48), random_source_error);
        EXPECT_EQ(random_hex(0), "");  // nothing drawn, nothing to fail
        platform::testing::fail_random_source(false);
        try
        {
            platform::testing::fail_random_source(true);
            random_hex(8);
            FAIL();
        }
        catch (const random_source_error& e)
        {
            EXPECT_STREQ(e.what(), "random_hex(): the system random source failed");
        }
        platform::testing::fail_random_source(false);
    }

    TEST_F(atomic_file, read_file_keeps_to_its_limit)
    {
        write(at("ten"), "0123456789");
        std::string out = "previous";
        EXPECT_FALSE(read_file(at("ten"), out, 9));
        EXPECT_EQ(out, "");
        EXPECT_TRUE(read_file(at("ten"), out, 10));
        EXPECT_EQ(out, "0123456789");
        write(at("empty"), "");
        EXPECT_TRUE(read_file(at("empty"), out, 0));
        EXPECT_EQ(out, "");
    }

    TEST_F(atomic_file, read_file_leaves_out_untouched_when_nothing_opens)
    {
        create_folders(at("dir"));
        ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
        for (const std::string& path : {at("missing"), at("dir"), at("fifo"), std::string()})
        {
            std::string out = "previous";
            EXPECT_FALSE(read_file(path, out, 100)) << path;
            EXPECT_EQ(out, "previous") << path;
        }
    }

    TEST_F(atomic_file, delete_file_removes_files_only)
    {
        write(at("f"), "x");
        create_folders(at("d"));
        EXPECT_TRUE(delete_file(at("f")));
        EXPECT_FALSE(file_exists(at("f")));
        EXPECT_FALSE(delete_file(at("f")));
        EXPECT_FALSE(delete_file(at("d")));
        EXPECT_TRUE(is_directory(at("d")));
    }

    TEST_F(atomic_file, move_file_replacing_replaces_the_target)
    {
        write(at("from"), "new");
        write(at("to"), "old");
        EXPECT_TRUE(move_file_replacing(at("from"), at("to")));
        EXPECT_EQ(read(at("to")), "new");
        EXPECT_FALSE(file_exists(at("from")));
        EXPECT_FALSE(move_file_replacing(at("from"), at("to")));
        create_folders(at("d/sub"));
        write(at("x"), "x");
        EXPECT_FALSE(move_file_replacing(at("x"), at("d")));
    }

    TEST_F(atomic_file, write_file_atomic_replaces_the_content_and_leaves_no_temporary)
    {
        write(at("settings.json"), "{\"old\":1}");
        EXPECT_TRUE(write_file_atomic(at("settings.json"), "{\"new\":2}"));
        EXPECT_EQ(read(at("settings.json")), "{\"new\":2}");
        EXPECT_TRUE(write_file_atomic(at("fresh"), ""));
        EXPECT_EQ(read(at("fresh")), "");
        EXPECT_EQ(names(), (std::vector<std::string>{"fresh", "settings.json"}));
    }

    TEST_F(atomic_file, write_file_atomic_into_a_missing_folder_creates_nothing)
    {
        EXPECT_FALSE(write_file_atomic(at("missing/f"), "x"));
        EXPECT_FALSE(is_directory(at("missing")));
        EXPECT_TRUE(names().empty());
    }

    TEST_F(atomic_file, a_failed_write_leaves_the_target_as_it_was)
    {
        write(at("target"), "old content");
        std::string big(256 * 1024, 'n');
        {
            file_size_limit limit(64 * 1024);
            EXPECT_FALSE(write_file_atomic(at("target"), big));
            EXPECT_FALSE(write_file_atomic_secured(at("target"), big, false));
        }
        EXPECT_EQ(read(at("target")), "old content");
        EXPECT_EQ(names(), std::vector<std::string>{"target"});
    }

    TEST_F(atomic_file, a_failing_random_source_fails_the_write)
    {
        write(at("target"), "old");
        platform::testing::fail_random_source(true);
        EXPECT_FALSE(write_file_atomic(at("target"), "new"));
        EXPECT_FALSE(write_file_atomic_secured(at("target"), "new", true));
        platform::testing::fail_random_source(false);
        EXPECT_EQ(read(at("target")), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"target"});
    }

    TEST_F(atomic_file, readers_see_the_old_or_the_new_content_whole)
    {
        const std::string a(200000, 'a'), b(300000, 'b');
        ASSERT_TRUE(write_file_atomic(at("f"), a));
        std::atomic<bool> done{false};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (!done)
            {
                std::string out;
                if (read_file(at("f"), out, 1 << 20) && out != a && out != b) ++torn;
            }
        });
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(write_file_atomic(at("f"), i % 2 ? a : b));
        done = true;
        reader.join();
        EXPECT_EQ(torn.load(), 0);
    }

    TEST_F(atomic_file, secured_files_carry_their_rule_from_the_start)
    {
        // A default ACL on the folder and a wide umask must not widen them.
        ASSERT_TRUE(morvantel::testing::set_acl(root, {{0x01, 7}, {0x02, 7, 12345}, {0x04, 7}, {0x10, 7}, {0x20, 7}}, true));
        mode_t old_mask = umask(0);
        struct
        {
            bool readable;
            mode_t mode;
        } cases[] = {{true, 0644}, {false, 0600}};
        for (const auto& c : cases)
        {
            std::string path = at(c.readable ? "admin.token" : "master.key");
            ASSERT_TRUE(write_file_atomic_secured(path, "secret", c.readable));
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << path;
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_LT(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0) << path;
            EXPECT_EQ(read(path), "secret");
        }
        // Replacing keeps the rule of the new file, not the old one.
        ASSERT_EQ(chmod(at("master.key").c_str(), 0666), 0);
        ASSERT_TRUE(write_file_atomic_secured(at("master.key"), "again", false));
        struct stat st;
        ASSERT_EQ(stat(at("master.key").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        umask(old_mask);
    }
}
