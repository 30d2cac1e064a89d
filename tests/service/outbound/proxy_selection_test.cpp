#include "service/outbound/proxy_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace morvantel
{
    namespace
    {
        const char* const proxy_variables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                               "ALL_PROXY",   "NO_PROXY",    "no_proxy"};

        // Every proxy variable unset and the setting empty, before and after.
        class proxy_choice : public ::testing::Test
        {
        protected:
            void SetUp() override { clear(); }
            void TearDown() override { clear(); }
            static void clear()
            {
                for (const char* name : proxy_variables) unsetenv(name);
                set_proxy_setting("");
            }
        };
    }

    TEST(proxy_address_reading, table)
    {
        struct row
        {
            const char* text;
            bool ok;
            const char* host;
            int port;
            const char* user;
            const char* password;
        } rows[] = {
            {"proxy:3128", true, "proxy", 3128, "", ""},
            {"http://proxy", true, "proxy", 80, "", ""},
            {"HTTP://proxy:8080///", true, "proxy", 8080, "", ""},
            {"[::1]:8080", true, "::1", 8080, "", ""},
            {"[::1]", true, "::1", 80, "", ""},
            {"http://u%40x:p%3Aw%25@proxy.lan:3128", true, "proxy.lan", 3128, "u@x", "p:w%"},
            {"a:b@c@proxy:1", true, "proxy", 1, "a", "b@c"},
            {"user@proxy", true, "proxy", 80, "user", ""},
            {"p%zz:q@h", true, "h", 80, "p%zz", "q"},
            {"None", true, "None", 80, "", ""},
            {"https://proxy:3128", false, "", 0, "", ""},
            {"ftp://proxy", false, "", 0, "", ""},
            {"proxy:0", false, "", 0, "", ""},
            {"proxy:65536", false, "", 0, "", ""},
            {"proxy:123456", false, "", 0, "", ""},
            {"proxy:", false, "", 0, "", ""},
            {"proxy:80a", false, "", 0, "", ""},
            {"pro/xy", false, "", 0, "", ""},
            {"", false, "", 0, "", ""},
            {"user:pw@", false, "", 0, "", ""},
        };
        for (const row& r : rows)
        {
            proxy_address address;
            EXPECT_EQ(parse_proxy_address(r.text, address), r.ok) << r.text;
            if (!r.ok) continue;
            EXPECT_EQ(address.host, r.host) << r.text;
            EXPECT_EQ(address.port, r.port) << r.text;
            EXPECT_EQ(address.user, r.user) << r.text;
            EXPECT_EQ(address.password, r.password) << r.text;
        }
    }

    TEST(proxy_address_reading, setting_validity)
    {
        for (const char* good : {"", "none", "proxy:3128", "[::1]:8080", "http://proxy"})
            EXPECT_TRUE(proxy_setting_valid(good)) << good;
        const std::string long_one = std::string(508, 'a') + ":312";
        EXPECT_TRUE(proxy_setting_valid(long_one));
        for (const std::string& bad : {long_one + "8", std::string("p:0"), std::string("p:123456"),
                                       std::string("ftp://p"), std::string("a/b")})
            EXPECT_FALSE(proxy_setting_valid(bad)) << bad;
    }

    TEST(proxy_address_reading, url_host)
    {
        EXPECT_EQ(url_host("https://Files.Example.COM:8443"), "files.example.com");
        EXPECT_EQ(url_host("https://[::1]:8443"), "::1");
        EXPECT_EQ(url_host("http://h"), "h");
    }

    TEST(proxy_address_reading, password_masked)
    {
        struct row
        {
            const char* text;
            const char* masked;
        } rows[] = {
            {"http://mira:Sekr3t@proxy:3128", "http://mira:********@proxy:3128"},
            {"mira:a@b@proxy", "mira:********@proxy"},
            {"mira@proxy:3128", "mira@proxy:3128"},
            {"proxy:3128", "proxy:3128"},
            {"http://proxy:3128/", "http://proxy:3128/"},
        };
        for (const row& r : rows) EXPECT_EQ(mask_proxy_password(r.text), r.masked) << r.text;
    }

    TEST_F(proxy_choice, no_proxy_pieces)
    {
        struct row
        {
            const char* list;
            const char* host;
            bool direct;
        } rows[] = {
            {".example.com", "example.com", true},   {".example.com", "a.example.com", true},
            {".example.com", "badexample.com", false}, {"*.example.com", "example.com", true},
            {"*.example.com", "a.b.example.com", true}, {"*.example.com", "badexample.com", false},
            {"example.com:443", "example.com", false}, {"*", "anything.org", true},
            {"a.org, b.org", "b.org", true},           {"a.org,,B.ORG", "x.b.org", true},
            {"", "localhost", true},                   {"", "127.0.0.5", true},
            {"", "::1", true},                         {"", "10.0.0.1", false},
        };
        for (const row& r : rows)
        {
            setenv("NO_PROXY", r.list, 1);
            EXPECT_EQ(no_proxy_match(r.host), r.direct) << r.list << " / " << r.host;
        }
    }

    TEST_F(proxy_choice, lower_case_no_proxy_only_when_upper_is_empty)
    {
        setenv("no_proxy", "lower.org", 1);
        EXPECT_TRUE(no_proxy_match("lower.org"));
        setenv("NO_PROXY", "upper.org", 1);
        EXPECT_FALSE(no_proxy_match("lower.org"));
        EXPECT_TRUE(no_proxy_match("upper.org"));
        setenv("NO_PROXY", "", 1);
        EXPECT_TRUE(no_proxy_match("lower.org"));
    }

    TEST_F(proxy_choice, order_of_the_sources)
    {
        // The setting first, then the environment, then none.
        EXPECT_EQ(proxy_for("https://feed.example"), "");
        setenv("https_proxy", "lower:1", 1);
        EXPECT_EQ(proxy_for("https://feed.example"), "lower:1");
        EXPECT_EQ(proxy_for("http://feed.example"), "");
        setenv("ALL_PROXY", "all:3", 1);
        EXPECT_EQ(proxy_for("http://feed.example"), "all:3");
        setenv("HTTPS_PROXY", "upper:2", 1);
        EXPECT_EQ(proxy_for("https://feed.example"), "upper:2");
        setenv("HTTP_PROXY", "plain:4", 1);
        EXPECT_EQ(proxy_for("http://feed.example"), "plain:4");

        set_proxy_setting("none");
        EXPECT_EQ(proxy_for("https://feed.example"), "");
        set_proxy_setting("None");
        EXPECT_EQ(proxy_for("https://feed.example"), "None");
        set_proxy_setting("set:5");
        EXPECT_EQ(proxy_for("https://feed.example"), "set:5");

        // Loopback and NO_PROXY hosts whatever the setting says.
        for (const char* base : {"https://localhost:8443", "https://127.0.0.5", "https://[::1]:443"})
            EXPECT_EQ(proxy_for(base), "") << base;
        setenv("NO_PROXY", "feed.example", 1);
        EXPECT_EQ(proxy_for("https://FEED.example"), "");
        EXPECT_EQ(proxy_for("https://other.example"), "set:5");
    }
}
