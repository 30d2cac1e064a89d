// User names, logins and machine names proposed as ID.
#include "engine/detect/identifiers/user_names.h"

#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    TEST(find_usernames, the_four_shapes_and_their_look_alikes)
    {
        struct row
        {
            const char* text;
            std::vector<std::string> found;
        } rows[] = {
            {"user=jvodizu", {"jvodizu"}},
            {"Login='M.Martin'", {"M.Martin"}},
            {"user=jvodizu@vodizu.fr", {}},
            {"xuser=abc", {}},
            {"user=a", {}},
            {"user=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {}},  // 41 code points
            {"[10:42] alice: hello", {"alice"}},
            {"[10:42:07] <bob> hi", {"bob"}},
            {"[1:2] alice: hi", {}},
            {"vu [10:42] alice: hello", {}},
            {"(PC-jvodizu01)", {"jvodizu01"}},
            {"(PC-JVODIZU)", {}},
            {"PC-jvodizu", {}},
            {"created by jvodizu.", {"jvodizu"}},
            {"created by John", {}},
            {"created by system", {}},
            {"created by  jvodizu", {}},
            {"session opened for user42 by sshd", {"user42"}},
            {"modifie par m.martin.", {"m.martin"}},
            // Wide and dropped code points before the sign move its code
            // point away from its byte.
            {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 user=jvodizu", {"jvodizu"}},
            {"co\xC2\xAD" "de: user=jvodizu login=pmartin", {"jvodizu", "pmartin"}},
            {"r\xC3\xA9sum\xC3\xA9\n[10:42] alice: hello\n[10:43] <bob> hi", {"alice", "bob"}},
            {"caf\xC3\xA9=x user=jv user=jvodizu=", {"jv", "jvodizu"}},
        };
        for (const row& r : rows)
            EXPECT_EQ(names_test::values(names_test::run_family(dlib::find_usernames, r.text)), r.found) << r.text;
    }

    TEST(find_usernames, score_priority_and_disabled_kind)
    {
        const auto found = names_test::run_family(dlib::find_usernames, "user=jvodizu");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, KIND_ID);
        EXPECT_EQ(found[0].score, 0.85);
        EXPECT_EQ(found[0].priority, 72);
        detector_options options = detector_test::all_kinds();
        std::erase(options.enabled_kinds, KIND_ID);
        const dlib::pii_detector detector(options);
        EXPECT_TRUE(names_test::run_family(dlib::find_usernames, "user=jvodizu", detector).empty());
    }
}
