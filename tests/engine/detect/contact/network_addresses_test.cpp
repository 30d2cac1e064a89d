#include "engine/detect/contact/network_addresses.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

namespace
{

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

TEST(find_ip_candidates, addresses_of_both_families)
{
    const struct
    {
        const char* text;
        list v4;
        list v6;
    } rows[] = {
        {"ping 192.168.1.1 now", {"192.168.1.1"}, {}},
        {"0.0.0.0", {"0.0.0.0"}, {}},
        {"(10.0.0.254).", {"10.0.0.254"}, {}},
        {"192.168.1.256", {}, {}},
        {"192.168.01.1", {}, {}},
        {"1.2.3.4.5", {}, {}},
        {"v1.2.3.4", {}, {}},
        {"1.2.3.4a", {}, {}},
        {"1.2.3", {}, {}},
        {"host 2001:db8::1 up", {}, {"2001:db8::1"}},
        {"::1", {}, {"::1"}},
        {"fe80:0:0:0:202:b3ff:fe1e:8329", {}, {"fe80:0:0:0:202:b3ff:fe1e:8329"}},
        {"::ffff:192.168.1.1 mapped", {}, {"::ffff:192.168.1.1"}},
        {"dead::beef ", {}, {"dead::beef"}},
        {"dead::beefy", {}, {}},
        {"12:30:45", {}, {}},
        {"at 12:30", {}, {}},
        {"1:2:3:4:5:6:7:8:9", {}, {}},
        {"2001:db8:::1", {}, {}},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_ip_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_IPV4), row.v4) << row.text;
        EXPECT_EQ(values_of(found, KIND_IPV6), row.v6) << row.text;
    }
}

TEST(find_ip_candidates, scores_and_disabled_kinds)
{
    const auto found = run(dlib::find_ip_candidates, "192.168.1.1 and 2001:db8::1");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].score, 0.95);
    EXPECT_EQ(found[1].score, 0.9);
    EXPECT_TRUE(values_of(run(dlib::find_ip_candidates, "192.168.1.1", contact_test::without(KIND_IPV4)), KIND_IPV4)
                    .empty());
    EXPECT_EQ(values_of(run(dlib::find_ip_candidates, "2001:db8::1", contact_test::without(KIND_IPV4)), KIND_IPV6),
              list{"2001:db8::1"});
}

}  // namespace
