#include "foundation/secure_folder.h"

#include "foundation/paths.h"
#include "platform/drive_type.h"
#include "tests/platform/acl_fixture.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    namespace fs = std::filesystem;

    // Tests run as root; another account is an unused uid.
    constexpr uid_t stranger = 12345;

    class secure_folder : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string root = fs::canonical(box.root()).string();
        std::string data = root + "/var/lib/Morvantel";

        void SetUp() override
        {
            if (geteuid() != 0 || geteuid() == stranger) GTEST_SKIP() << "needs root to give files to another uid";
        }

        std::string at(const std::string& rel) const { return root + "/" + rel; }
        void touch(const std::string& path, uid_t owner = 0)
        {
            std::ofstream(path) << "planted";
            ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        }
        void folder(const std::string& path, mode_t mode, uid_t owner = 0)
        {
            fs::create_directories(path);
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        }
        void link(const std::string& target, const std::string& path, uid_t owner = 0)
        {
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
            ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        }
        struct stat info(const std::string& path)
        {
            struct stat st{};
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
            return st;
        }
        // The names in a folder that were set aside, and the others.
        std::vector<std::string> set_aside(const std::string& dir)
        {
            std::vector<std::string> out;
            for (const std::string& n : list_folder(dir))
                if (n.find(untrusted_marker) != std::string::npos) out.push_back(n);
            return out;
        }
        void mark_sandbox_as_network()
        {
            struct statfs sfs;
            ASSERT_EQ(statfs(root.c_str(), &sfs), 0);
            fs::create_directories(at("etc/morvantel"));
            std::ofstream(platform::filesystem_types_path()) << std::hex << "0x" << sfs.f_type << " network\n";
        }
        bool prepare(const std::string& path, std::string& error, bool sweep = false)
        {
            error.clear();
            return prepare_data_folder(path, error, sweep);
        }

        struct race_result
        {
            int taken_over = 0;     // calls that succeeded
            int left_in_place = 0;  // of those, the ones after which the planted file remained
        };
        // Runs take_over on fresh folders of another account while a thread
        // acting as that account keeps creating and removing a file in them.
        template <typename F>
        race_result race_takeover(mode_t mode, F take_over)
        {
            race_result result;
            for (int round = 0; round < 200; ++round)
            {
                const std::string dir = at("d" + std::to_string(round));
                folder(dir, mode, stranger);
                platform::file_descriptor dirfd(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
                std::atomic<bool> stop{false}, ready{false};
                std::thread other([&] {
                    // This thread alone acts as the other account.
                    if (syscall(SYS_setresuid, stranger, stranger, stranger) != 0) std::abort();
                    ready = true;
                    while (!stop)
                    {
                        platform::file_descriptor fd(
                            openat(dirfd.get(), "planted", O_CREAT | O_EXCL | O_WRONLY, 0644));
                        if (fd) unlinkat(dirfd.get(), "planted", 0);
                    }
                });
                while (!ready) std::this_thread::yield();
                std::string error;
                const bool done = take_over(dir, error);
                stop = true;
                other.join();
                if (!done) continue;  // the file was seen in time and refused
                ++result.taken_over;
                struct stat st;
                if (lstat((dir + "/planted").c_str(), &st) == 0) ++result.left_in_place;
            }
            return result;
        }
    };

    TEST_F(secure_folder, a_missing_data_folder_is_created_with_its_rule)
    {
        std::string error;
        mode_t old_mask = umask(077);
        ASSERT_TRUE(prepare(data + "/", error)) << error;
        umask(old_mask);
        EXPECT_EQ(error, "");
        struct stat st = info(data);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_TRUE(is_protected_folder(data));
        // A second start finds it ready.
        ASSERT_TRUE(prepare(data, error)) << error;
    }

    TEST_F(secure_folder, paths_that_are_no_folder_of_a_local_drive)
    {
        std::string error;
        EXPECT_FALSE(prepare("/", error));
        EXPECT_EQ(error, "/ is not a folder of a local drive");
        EXPECT_FALSE(prepare("", error));
        EXPECT_EQ(error, " is not a folder of a local drive");
    }

    TEST_F(secure_folder, a_data_folder_on_a_network_file_system_is_refused)
    {
        folder(data, 0755);
        folder(at("srv"), 0755);
        mark_sandbox_as_network();
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        EXPECT_EQ(error, data + " is not a folder of a local drive");
        // Nor is one created there.
        EXPECT_FALSE(prepare(at("srv/new"), error));
        EXPECT_EQ(error, at("srv/new") + " is not a folder of a local drive");
        EXPECT_FALSE(fs::exists(at("srv/new")));
    }

    TEST_F(secure_folder, an_empty_folder_of_another_account_is_taken_over)
    {
        folder(data, 0777, stranger);
        std::string error;
        ASSERT_TRUE(prepare(data, error)) << error;
        struct stat st = info(data);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }

    // The other account keeps writing to its folder while the service takes
    // it over: whatever it placed between the emptiness check and the new
    // owner must not stay there as it was, even when its mode already was
    // the rule.
    TEST_F(secure_folder, content_added_while_a_folder_is_taken_over_is_set_aside)
    {
        race_result r = race_takeover(0755, [&](const std::string& dir, std::string& error) {
            return prepare(dir, error);
        });
        EXPECT_GT(r.taken_over, 0);
        EXPECT_EQ(r.left_in_place, 0) << "of " << r.taken_over << " folders taken over";
    }

    TEST_F(secure_folder, a_folder_of_another_account_with_content_is_refused)
    {
        folder(data, 0755, stranger);
        touch(data + "/settings.json", stranger);
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        EXPECT_EQ(error, data + " belongs to another account and cannot be taken over");
        EXPECT_EQ(info(data).st_uid, stranger);
        EXPECT_TRUE(file_exists(data + "/settings.json"));
    }

    TEST_F(secure_folder, planted_content_is_set_aside_when_the_rule_was_wrong)
    {
        folder(data, 0777);
        touch(data + "/planted", stranger);
        touch(data + "/own");
        std::string error;
        ASSERT_TRUE(prepare(data, error)) << error;
        EXPECT_EQ(info(data).st_mode & 07777, 0755u);
        std::vector<std::string> aside = set_aside(data);
        ASSERT_EQ(aside.size(), 1u);
        const std::string& name = aside[0];
        ASSERT_EQ(name.size(), std::string("planted.untrusted-").size() + 8);
        EXPECT_EQ(name.substr(0, 18), "planted.untrusted-");
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 18), std::string::npos) << name;
        EXPECT_TRUE(file_exists(data + "/own"));
        EXPECT_FALSE(file_exists(data + "/planted"));
        // The next start, even sweeping, leaves the set-aside name alone.
        ASSERT_TRUE(prepare(data, error, true)) << error;
        EXPECT_EQ(set_aside(data), aside);
    }

    TEST_F(secure_folder, planted_content_stays_while_the_rule_is_intact_unless_swept)
    {
        folder(data, 0755);
        touch(data + "/planted", stranger);
        std::string error;
        ASSERT_TRUE(prepare(data, error, false)) << error;
        EXPECT_TRUE(file_exists(data + "/planted"));
        ASSERT_TRUE(prepare(data, error, true)) << error;
        EXPECT_FALSE(file_exists(data + "/planted"));
        EXPECT_EQ(set_aside(data).size(), 1u);
    }

    TEST_F(secure_folder, extended_or_default_acl_entries_count_as_a_wrong_rule)
    {
        using morvantel::testing::set_acl;
        folder(data, 0755);
        ASSERT_TRUE(set_acl(data, morvantel::testing::acl_with_user(stranger, 7)));
        touch(data + "/planted", stranger);
        std::string error;
        ASSERT_TRUE(prepare(data, error)) << error;
        EXPECT_EQ(set_aside(data).size(), 1u);
        EXPECT_LT(getxattr(data.c_str(), "system.posix_acl_access", nullptr, 0), 0);

        ASSERT_TRUE(set_acl(data, {{0x01, 7}, {0x04, 5}, {0x20, 7}}, true));
        touch(data + "/again", stranger);
        ASSERT_TRUE(prepare(data, error)) << error;
        EXPECT_EQ(set_aside(data).size(), 2u);
        EXPECT_LT(getxattr(data.c_str(), "system.posix_acl_default", nullptr, 0), 0);
    }

    TEST_F(secure_folder, the_sweep_goes_down_sixteen_levels_through_trusted_folders_only)
    {
        folder(data, 0777);
        std::string deep = data;
        for (int level = 1; level <= 17; ++level)
        {
            deep += "/d" + std::to_string(level);
            folder(deep, 0755);
            touch(deep + "/planted", stranger);
        }
        folder(data + "/foreign", 0755, stranger);
        touch(data + "/foreign/inner", stranger);
        folder(at("outside"), 0755);
        touch(at("outside/planted"), stranger);
        link(at("outside"), data + "/trusted-link");
        link(at("outside"), data + "/foreign-link", stranger);

        std::string error;
        ASSERT_TRUE(prepare(data, error)) << error;
        std::string level = data;
        for (int i = 1; i <= 17; ++i)
        {
            level += "/d" + std::to_string(i);
            EXPECT_EQ(set_aside(level).size(), i <= 16 ? 1u : 0u) << "level " << i;
        }
        // A foreign folder goes aside whole; links are never entered.
        EXPECT_FALSE(is_directory(data + "/foreign"));
        EXPECT_TRUE(file_exists(at("outside/planted")));
        EXPECT_TRUE(is_link(data + "/trusted-link"));
        EXPECT_FALSE(is_link(data + "/foreign-link"));
        EXPECT_EQ(set_aside(data).size(), 2u);
    }

    TEST_F(secure_folder, an_entry_that_cannot_be_set_aside_is_reported)
    {
        folder(data, 0777);
        // Its name leaves no room for the suffix.
        const std::string long_name(250, 'n');
        touch(data + "/" + long_name, stranger);
        touch(data + "/other", stranger);
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        EXPECT_EQ(error, "cannot set aside " + data + "/" + long_name + " (error 36)");
        EXPECT_EQ(set_aside(data).size(), 1u) << "the others are still set aside";
    }

    TEST_F(secure_folder, links_made_by_another_account_are_refused)
    {
        folder(at("real/Morvantel"), 0755);
        fs::create_directories(at("var/lib"));
        link(at("real/Morvantel"), data, stranger);
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        EXPECT_EQ(error, data + " is a link that another account made");

        link(at("real"), at("parent-link"), stranger);
        EXPECT_FALSE(prepare(at("parent-link/Morvantel/x"), error));
        EXPECT_EQ(error, at("parent-link") + " is a link that another account made");
        EXPECT_FALSE(fs::exists(at("real/Morvantel/x")));
    }

    TEST_F(secure_folder, links_made_by_a_trusted_account_are_followed)
    {
        folder(at("real/Morvantel"), 0777);
        touch(at("real/Morvantel/planted"), stranger);
        fs::create_directories(at("var/lib"));
        link(at("real/Morvantel"), data);
        std::string error;
        ASSERT_TRUE(prepare(data, error)) << error;
        EXPECT_EQ(info(at("real/Morvantel")).st_mode & 07777, 0755u);
        EXPECT_EQ(set_aside(at("real/Morvantel")).size(), 1u);
        EXPECT_TRUE(is_link(data));

        // A missing folder below a trusted link is created in its target.
        link(at("real"), at("alias"));
        ASSERT_TRUE(prepare(at("alias/new"), error)) << error;
        EXPECT_TRUE(is_directory(at("real/new")));
    }

    TEST_F(secure_folder, names_held_by_something_else_than_a_folder)
    {
        fs::create_directories(at("var/lib"));
        touch(data);
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        EXPECT_EQ(error, data + " is not a folder");

        link(at("nothing"), at("dangling"));
        EXPECT_FALSE(prepare(at("dangling"), error));
        EXPECT_EQ(error, at("dangling") + " is not a folder");
        EXPECT_FALSE(fs::exists(at("nothing")));

        EXPECT_FALSE(prepare(data + "/below", error));
        EXPECT_EQ(error, "cannot create " + data);
    }

    TEST_F(secure_folder, a_failed_creation_gives_the_system_error)
    {
        const std::string too_long = at(std::string(300, 'x'));
        std::string error;
        EXPECT_FALSE(prepare(too_long, error));
        EXPECT_EQ(error, "cannot create " + too_long + " (error 36)");
    }

    TEST_F(secure_folder, a_folder_whose_mode_cannot_be_set)
    {
        folder(data, 0777);
        platform::file_descriptor fd(open(data.c_str(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        if (ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no inode flags here";
        int immutable = flags | FS_IMMUTABLE_FL;
        if (ioctl(fd.get(), FS_IOC_SETFLAGS, &immutable) != 0) GTEST_SKIP() << "cannot make a folder immutable here";
        std::string error;
        EXPECT_FALSE(prepare(data, error));
        ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
        EXPECT_EQ(error, "cannot set the permissions of " + data);
    }

    TEST_F(secure_folder, check_secure_folder_of_what_is_not_a_folder)
    {
        std::string error;
        EXPECT_FALSE(check_secure_folder(at("missing"), error, false));
        EXPECT_EQ(error, at("missing") + " is not a folder of a local drive");
        touch(at("file"));
        EXPECT_FALSE(check_secure_folder(at("file"), error, false));
        EXPECT_EQ(error, "cannot open the folder " + at("file"));
    }

    TEST_F(secure_folder, move_untrusted_aside_from_a_given_depth)
    {
        folder(at("f/sub"), 0755);
        touch(at("f/a"), stranger);
        touch(at("f/sub/b"), stranger);
        std::string error;
        ASSERT_TRUE(move_untrusted_aside(at("f"), untrusted_sweep_depth, error)) << error;
        EXPECT_EQ(set_aside(at("f")).size(), 1u);
        EXPECT_TRUE(file_exists(at("f/sub/b"))) << "a folder at depth 16 is examined, its subfolders are not";
        EXPECT_FALSE(move_untrusted_aside(at("missing"), 0, error));
        EXPECT_EQ(error, "cannot open the folder " + at("missing"));
    }

    TEST_F(secure_folder, owner_is_trusted_looks_at_the_entry_itself)
    {
        touch(at("own"));
        touch(at("foreign"), stranger);
        link(at("own"), at("foreign-link"), stranger);
        link(at("foreign"), at("own-link"));
        EXPECT_TRUE(owner_is_trusted(at("own")));
        EXPECT_FALSE(owner_is_trusted(at("foreign")));
        EXPECT_FALSE(owner_is_trusted(at("foreign-link")));
        EXPECT_TRUE(owner_is_trusted(at("own-link")));
        EXPECT_FALSE(owner_is_trusted(at("missing")));
        EXPECT_FALSE(owner_is_trusted(""));
    }

    TEST_F(secure_folder, is_protected_folder_of_various_folders)
    {
        folder(at("ok"), 0755);
        folder(at("group-writable"), 0775);
        folder(at("world-writable"), 01777);
        folder(at("foreign"), 0755, stranger);
        folder(at("acl"), 0755);
        ASSERT_TRUE(morvantel::testing::set_acl(at("acl"), morvantel::testing::acl_with_user(stranger, 7)));
        folder(at("acl-root"), 0755);
        ASSERT_TRUE(morvantel::testing::set_acl(at("acl-root"), morvantel::testing::acl_with_user(0, 7)));
        link(at("ok"), at("link"));
        touch(at("file"));
        struct
        {
            const char* rel;
            bool expected;
        } cases[] = {
            {"ok", true},      {"group-writable", false}, {"world-writable", false}, {"foreign", false},
            {"acl", false},    {"acl-root", true},        {"link", false},           {"link/", false},
            {"file", false},   {"missing", false},
        };
        for (const auto& c : cases) EXPECT_EQ(is_protected_folder(at(c.rel)), c.expected) << c.rel;
    }

    TEST(is_trusted_sid, knows_the_trusted_accounts)
    {
        struct
        {
            std::string sid;
            bool expected;
        } cases[] = {
            {"S-1-5-18", true},
            {"S-1-5-32-544", true},
            {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
            {"S-1-22-1-" + std::to_string(geteuid()), true},
            {"S-1-22-1-0", true},
            {"S-1-22-1-" + std::to_string(stranger), geteuid() == stranger},
            {"S-1-5-32-545", false},
            {"S-1-1-0", false},
            {"not a sid", false},
            {"", false},
        };
        for (const auto& c : cases) EXPECT_EQ(is_trusted_sid(c.sid), c.expected) << c.sid;
    }

    TEST_F(secure_folder, content_added_while_a_private_folder_is_taken_over_is_refused)
    {
        // A mode of 0700 already is the private rule, so nothing else changes.
        race_result r = race_takeover(0700, [&](const std::string& dir, std::string& error) {
            return make_private_folder(dir, error);
        });
        EXPECT_GT(r.taken_over, 0);
        EXPECT_EQ(r.left_in_place, 0) << "of " << r.taken_over << " folders taken over";
    }

    TEST_F(secure_folder, private_folders_belong_to_the_service_alone)
    {
        std::string error;
        const std::string keys = data + "/keys";
        ASSERT_TRUE(make_private_folder(keys, error)) << error;
        struct stat st = info(keys);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());

        // An existing one is repaired: owner, mode and ACL entries.
        const std::string vault = data + "/vault";
        folder(vault, 0755, stranger);
        ASSERT_TRUE(morvantel::testing::set_acl(vault, morvantel::testing::acl_with_user(stranger, 7)));
        ASSERT_TRUE(make_private_folder(vault, error)) << error;
        st = info(vault);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_LT(getxattr(vault.c_str(), "system.posix_acl_access", nullptr, 0), 0);

        // Content of another account never becomes the service's: it could
        // keep such files open, or have placed links among them.
        const std::string logs = data + "/logs";
        folder(logs, 0777, stranger);
        touch(logs + "/service.log", stranger);
        EXPECT_FALSE(make_private_folder(logs, error));
        EXPECT_EQ(error, logs + " belongs to another account and cannot be taken over");
        EXPECT_EQ(info(logs).st_uid, stranger);
        ASSERT_EQ(unlink((logs + "/service.log").c_str()), 0);
        ASSERT_EQ(rmdir(logs.c_str()), 0);

        touch(data + "/db");
        EXPECT_FALSE(make_private_folder(data + "/db", error));
        EXPECT_EQ(error, data + "/db is not a folder");

        link(at("elsewhere"), data + "/logs", stranger);
        EXPECT_FALSE(make_private_folder(data + "/logs", error));
        EXPECT_EQ(error, data + "/logs is a link that another account made");
    }
}
