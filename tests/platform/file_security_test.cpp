#include "platform/file_security.h"

#include "tests/platform/acl_fixture.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace morvantel::platform;
    using morvantel::testing::acl_item;
    using morvantel::testing::acl_with_user;
    using morvantel::testing::set_acl;

    class file_security : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string dir = (box.root() / "d").string();

        void SetUp() override { ASSERT_EQ(mkdir(dir.c_str(), 0755), 0); }

        int open_dir() { return open(dir.c_str(), O_RDONLY | O_DIRECTORY); }
    };

    TEST_F(file_security, the_rule_is_the_exact_mode_without_acl_entries)
    {
        int fd = open_dir();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        EXPECT_TRUE(has_exact_mode(fd, 0755));
        EXPECT_FALSE(has_exact_mode(fd, 0700));
        ASSERT_EQ(chmod(dir.c_str(), 02755), 0);  // a special bit is part of the mode
        EXPECT_FALSE(has_exact_mode(fd, 0755));
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        ASSERT_TRUE(set_acl(dir, acl_with_user(12345, 5)));
        EXPECT_FALSE(has_exact_mode(fd, 0755)) << "an extended access ACL";
        ASSERT_TRUE(set_exact_mode(fd, 0755));
        EXPECT_TRUE(has_exact_mode(fd, 0755));
        ASSERT_TRUE(set_acl(dir, {{0x01, 7}, {0x04, 5}, {0x20, 5}}, true));
        EXPECT_FALSE(has_exact_mode(fd, 0755)) << "a default ACL";
        ASSERT_TRUE(set_exact_mode(fd, 0700));
        EXPECT_TRUE(has_exact_mode(fd, 0700));
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        close(fd);
    }

    TEST_F(file_security, write_rights_of_untrusted_accounts_are_found)
    {
        struct
        {
            const char* what;
            mode_t mode;
            std::vector<acl_item> acl;
            bool grants;
        } cases[] = {
            {"owner only", 0755, {}, false},
            {"group write", 0775, {}, true},
            {"other write", 0757, {}, true},
            {"sticky world-writable", 01777, {}, true},
            {"named untrusted user with write", 0755, acl_with_user(12345, 7), true},
            {"named root with write", 0755, acl_with_user(0, 7), false},
            {"named untrusted user, read only", 0755, acl_with_user(12345, 5), false},
            {"write masked away", 0755, acl_with_user(12345, 7, 5), false},
            {"named group with write", 0755, {{0x01, 7}, {0x04, 5}, {0x08, 7, 100}, {0x10, 7}, {0x20, 5}}, true},
        };
        for (const auto& c : cases)
        {
            int fd = open_dir();
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(set_exact_mode(fd, 0755));
            ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
            if (!c.acl.empty()) { ASSERT_TRUE(set_acl(dir, c.acl)) << c.what; }
            bool grants = !c.grants;
            EXPECT_TRUE(grants_write_to_untrusted(fd, grants)) << c.what;
            EXPECT_EQ(grants, c.grants) << c.what;
            close(fd);
        }
    }

    TEST_F(file_security, answers_false_for_a_closed_descriptor)
    {
        bool grants = false;
        EXPECT_FALSE(grants_write_to_untrusted(-1, grants));
        EXPECT_FALSE(has_exact_mode(-1, 0755));
        EXPECT_FALSE(set_exact_mode(-1, 0755));
    }
}
