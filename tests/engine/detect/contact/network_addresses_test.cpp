#include "engine/detect/contact/network_addresses.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include "engine/interface/text_case.h"
#include "engine/pseudonymize/network_address.h"

#include <algorithm>
#include <random>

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

namespace
{

// The walk of the addresses as it was written first: every position from
// the start of the hex run before each '.' or ':' up to the mark is
// tested, whatever stands before a '.'.
void ip_addresses_by_window(bool v4, bool v6, const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    const std::size_t n = text.size();
    const auto& cp = text.code_points;
    const auto at = [&](std::size_t i) { return i < n ? cp[i] : 0; };
    const auto is_digit = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
    const auto is_hex = [&](std::uint32_t c) {
        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto read_dotted_quad = [&](std::size_t start, std::size_t& end) {
        std::size_t i = start;
        for (int octet = 0; octet < 4; ++octet) {
            if (octet > 0) {
                if (at(i) != '.')
                    return false;
                ++i;
            }
            const std::size_t first = i;
            unsigned value = 0;
            while (i - first < 3 && is_digit(at(i)))
                value = value * 10 + (at(i++) - '0');
            const std::size_t digits = i - first;
            if (digits == 0 || is_digit(at(i)) || value > 255 || (digits > 1 && at(first) == '0'))
                return false;
        }
        end = i;
        return true;
    };
    const auto address_ends_at = [&](std::size_t i) {
        return !is_letter_or_digit(at(i)) && !(at(i) == '.' && is_digit(at(i + 1)));
    };
    std::size_t a = 0;
    std::size_t window_end = 0;
    while (a < n) {
        if (a >= window_end) {
            std::size_t mark = a;
            while (mark < n && !((v4 && cp[mark] == '.') || (v6 && cp[mark] == ':')))
                ++mark;
            if (mark == n)
                break;
            std::size_t start = mark;
            while (start > a && (is_hex(cp[start - 1]) || cp[start - 1] == ':'))
                --start;
            a = start;
            window_end = mark + 1;
        }
        const std::uint32_t before = a > 0 ? cp[a - 1] : 0;
        const std::uint32_t c = cp[a];
        if (v4 && is_digit(c) && !is_letter_or_digit(before) && before != '.') {
            std::size_t end = 0;
            if (read_dotted_quad(a, end) && address_ends_at(end)) {
                out.push_back({a, end, KIND_IPV4, 0.95, 0, 0});
                a = end + 1;
                continue;
            }
        }
        if (v6 && (is_hex(c) || c == ':') && !is_hex(before) && before != ':' && !is_letter_or_digit(before)) {
            std::size_t j = a;
            std::size_t k = a;
            bool colon = false;
            while (j < n && (is_hex(cp[j]) || cp[j] == ':')) {
                if (cp[j] == ':') {
                    k = j + 1;
                    colon = true;
                }
                ++j;
            }
            if (!colon) {
                ++a;
                continue;
            }
            std::string address;
            std::size_t end = j;
            std::size_t quad_end = 0;
            if (at(j) == '.' && a < k && k < j && read_dotted_quad(k, quad_end)) {
                end = quad_end;
                for (std::size_t i = a; i < k; ++i)
                    address += static_cast<char>(cp[i]);
                address += "0:0";
            } else {
                for (std::size_t i = a; i < j; ++i)
                    address += static_cast<char>(cp[i]);
            }
            const auto colons = std::count(address.begin(), address.end(), ':');
            unsigned char bytes[16];
            if (colons >= 2 && address_ends_at(end) && (colons == 7 || address.find("::") != std::string::npos) &&
                address.size() >= 3 && dlib::parse_ipv6(address, bytes)) {
                out.push_back({a, end, KIND_IPV6, 0.9, 0, 0});
                a = end + 1;
                continue;
            }
        }
        ++a;
    }
}

TEST(find_ip_candidates, the_walk_past_dots_without_a_digit_finds_what_every_window_finds)
{
    std::mt19937 random(9);
    std::size_t found = 0;
    for (int round = 0; round < 4000; ++round) {
        // Dotted quads and IPv6 forms (with an IPv4 tail too) cut short,
        // run together and next to dots after letters, hex runs and colons.
        const std::string utf8 = contact_test::random_text(
            random,
            {"192.168.1.10", "10.0.0.1", "1.1.1.1", "8.8.8.8", "172.16.0.1", "255.255.255.256", "2001:db8::1",
             "::1", "fe80::1%", "::ffff:10.0.0.1", "1:2:3:4:5:6:7:8", "1.", ".2", "de.", "be:", "0",
             "12", "300", ":", "::", ".", "a", "F"},
            static_cast<std::size_t>(random() % 30));
        const decoded_text text(utf8, true);
        for (const auto& [v4, v6] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
            dlib::contact_scope scope = contact_test::all_kinds();
            if (!v4)
                scope = contact_test::without(KIND_IPV4);
            if (!v6)
                scope = contact_test::without(KIND_IPV6);
            std::vector<dlib::contact_candidate> expected;
            ip_addresses_by_window(v4, v6, text, expected);
            std::vector<dlib::contact_candidate> actual;
            dlib::find_ip_candidates(scope, text, actual);
            ASSERT_EQ(contact_test::describe(actual), contact_test::describe(expected)) << v4 << v6 << " " << utf8;
            found += expected.size();
        }
    }
    EXPECT_GT(found, 1000u);
}

}  // namespace
