/*
 * Checks how user ids map to SID texts and back, and which ids is_trusted_uid accepts.
 */
#include "platform/accounts.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    using namespace morvantel::platform;

    TEST(accounts, sid_texts_of_uids)
    {
        EXPECT_EQ(sid_of_uid(0), "S-1-5-18");
        EXPECT_EQ(sid_of_uid(1000), "S-1-22-1-1000");
    }

    TEST(accounts, uid_of_sid_reads_only_account_sids)
    {
        // The refused rows include a missing number, a leading zero, trailing letters and
        // 4294967295, which fits 32 bits but equals uid_t(-1), the value for no user.
        struct
        {
            const char* sid;
            bool ok;
            uid_t uid;
        } cases[] = {
            {"S-1-5-18", true, 0},           {"S-1-22-1-1000", true, 1000}, {"S-1-22-1-0", true, 0},
            {"S-1-22-1-", false, 0},         {"S-1-22-1-01", false, 0},     {"S-1-22-1-12a", false, 0},
            {"S-1-22-1-4294967295", false, 0}, {"S-1-22-1-99999999999", false, 0}, {"S-1-5-32-544", false, 0},
            {"", false, 0},
        };
        for (const auto& c : cases)
        {
            // Starting from a value that no row expects shows that a successful call really writes
            // uid, even for 0.
            uid_t uid = 12345;
            EXPECT_EQ(uid_of_sid(c.sid, uid), c.ok) << c.sid;
            if (c.ok) { EXPECT_EQ(uid, c.uid) << c.sid; }
        }
    }

    TEST(accounts, root_and_the_process_account_are_trusted)
    {
        EXPECT_TRUE(is_trusted_uid(0));
        EXPECT_TRUE(is_trusted_uid(geteuid()));
        EXPECT_EQ(process_uid(), geteuid());
        // Skipped when the tests run as 12345, since the process's own id is accepted.
        if (geteuid() != 12345) { EXPECT_FALSE(is_trusted_uid(12345)); }
    }
}
