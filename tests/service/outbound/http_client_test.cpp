#include "service/outbound/http_client.h"
#include "service/outbound/proxy_selection.h"

#include "service/records/digests.h"
#include "tests/service/outbound/local_servers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace morvantel
{
    namespace
    {
        using namespace outbound_test;

        // Sets or removes an environment variable for one test.
        class scoped_env
        {
        public:
            scoped_env(const char* name, const char* value) : name_(name)
            {
                const char* old = std::getenv(name);
                if (old) old_ = old;
                had_ = old != nullptr;
                if (value) setenv(name, value, 1);
                else unsetenv(name);
            }
            ~scoped_env()
            {
                if (had_) setenv(name_.c_str(), old_.c_str(), 1);
                else unsetenv(name_.c_str());
            }

        private:
            std::string name_, old_;
            bool had_ = false;
        };

        // No proxy from the environment unless a test sets one.
        class outbound : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                reset_downloads();
                set_proxy_setting("");
            }
            void TearDown() override
            {
                reset_downloads();
                set_proxy_setting("");
            }
            scoped_env https_{"HTTPS_PROXY", nullptr}, https_lower_{"https_proxy", nullptr},
                http_{"HTTP_PROXY", nullptr}, http_lower_{"http_proxy", nullptr}, all_{"ALL_PROXY", nullptr},
                no_{"NO_PROXY", nullptr}, no_lower_{"no_proxy", nullptr};
        };

        std::string pattern(std::size_t size)
        {
            std::string out(size, '\0');
            for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
            return out;
        }

        bool collect(std::string& into, const char* bytes, std::size_t length)
        {
            into.append(bytes, length);
            return true;
        }
    }

    TEST(http_client_addresses, split_url)
    {
        struct row
        {
            const char* url;
            bool ok;
            const char* base;
            const char* path;
        } rows[] = {
            {"https://h/a/b.json?x=1", true, "https://h", "/a/b.json?x=1"},
            {"http://h:8080", true, "http://h:8080", "/"},
            {"https://[::1]:8443/x", true, "https://[::1]:8443", "/x"},
            {"https://", false, "", ""},
            {"ftp://h/x", false, "", ""},
            {"HTTPS://h/x", false, "", ""},
            {"h/x", false, "", ""},
            {"ab", false, "", ""},
        };
        for (const row& r : rows)
        {
            std::string base, path;
            EXPECT_EQ(split_url(r.url, base, path), r.ok) << r.url;
            if (!r.ok) continue;
            EXPECT_EQ(base, r.base) << r.url;
            EXPECT_EQ(path, r.path) << r.url;
        }
    }

    TEST(http_client_addresses, url_port)
    {
        struct row
        {
            const char* base;
            int port;
        } rows[] = {
            {"https://h", 443}, {"http://h", 80},          {"http://h:8080", 8080}, {"https://[::1]:8443", 8443},
            {"https://[::1]", 443}, {"http://h:0", 80},    {"http://h:65536", 80},  {"http://h:x1", 80},
            {"http://h:12ab", 12},
        };
        for (const row& r : rows) EXPECT_EQ(url_port(r.base), r.port) << r.base;
    }

    TEST(http_client_addresses, redirect_rule)
    {
        struct row
        {
            const char* current;
            const char* location;
            bool ok;
            const char* next;
        } rows[] = {
            {"https://h/a/b.json?x=1", "c.sig", true, "https://h/a/c.sig"},
            {"https://h/a/b.json?x=1", "/d", true, "https://h/d"},
            {"https://h/a/b.json?x=1", "//g/e", true, "https://g/e"},
            {"https://h/a/b.json?x=1", "https://o/p", true, "https://o/p"},
            {"https://h/a/b.json?x=1", "http://h/a", false, ""},
            // "://" anywhere makes the Location a whole address.
            {"https://h/a/b.json", "//g/e?q=https://x", false, ""},
            {"http://h/a/", "https://s/x", true, "https://s/x"},
            {"http://h/a/?p=/q/r", "z", true, "http://h/a/z"},
            {"http://h", "z", true, "http://h/z"},
        };
        for (const row& r : rows)
        {
            std::string next, error;
            EXPECT_EQ(check_redirect(r.current, r.location, next, error), r.ok) << r.location;
            if (r.ok) EXPECT_EQ(next, r.next) << r.location;
            else EXPECT_EQ(error, "the server redirects to an address without https");
        }
    }

    TEST_F(outbound, body_limit_and_status)
    {
        const std::string body = pattern(1000);
        canned_server server([&](const std::string& request) {
            if (request.starts_with("GET /ok ")) return answer(200, body);
            if (request.starts_with("GET /missing ")) return answer(404, "no");
            if (request.starts_with("GET /nowhere ")) return answer(302, "");
            return answer(500, "");
        });
        std::string got, error = "untouched";
        EXPECT_TRUE(http_get(server.url("/ok"), got, error, 1000, 5));
        EXPECT_EQ(got, body);
        EXPECT_EQ(error, "untouched");

        EXPECT_FALSE(http_get(server.url("/ok"), got, error, 999, 5));
        EXPECT_EQ(error, "the download is larger than expected");

        EXPECT_FALSE(http_get(server.url("/missing"), got, error, 1000, 5));
        EXPECT_EQ(error, "the server answered with the status 404");

        EXPECT_FALSE(http_get(server.url("/nowhere"), got, error, 1000, 5));
        EXPECT_EQ(error, "the server answered with the status 302");

        EXPECT_FALSE(http_get("ftp://127.0.0.1/x", got, error, 1000, 5));
        EXPECT_EQ(error, "the address of the download is not valid");

        const std::vector<std::string> seen = server.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(header_of(seen[0], "User-Agent"), "Morvantel/1.0.11");
    }

    TEST_F(outbound, redirections_followed_up_to_five)
    {
        canned_server server([](const std::string& request) {
            // /r/N redirects to /r/N-1, relative, down to /r/0.
            const std::size_t at = request.find("GET /r/");
            if (at != 0) return answer(404, "");
            const int n = std::atoi(request.c_str() + 7);
            if (n == 0) return answer(200, "arrived");
            return answer(301, "", {"Location: " + std::to_string(n - 1)});
        });
        std::string body, error;
        EXPECT_TRUE(http_get(server.url("/r/5"), body, error, 100, 5)) << error;
        EXPECT_EQ(body, "arrived");
        EXPECT_EQ(server.requests().size(), 6u);

        EXPECT_FALSE(http_get(server.url("/r/6"), body, error, 100, 5));
        EXPECT_EQ(error, "the download meets too many redirections");

        std::string streamed;
        EXPECT_TRUE(http_get_range(server.url("/r/2"), 0, -1,
                                   [&](const char* b, std::size_t n) { return collect(streamed, b, n); }, error));
        EXPECT_EQ(streamed, "arrived");
    }

    TEST_F(outbound, ranges_and_their_checks)
    {
        const std::string file = pattern(1000);
        canned_server server([&](const std::string& request) {
            const std::string range = header_of(request, "Range");
            if (request.starts_with("GET /file "))
            {
                if (range.empty()) return answer(200, file);
                // bytes=F- or bytes=F-L, answered with a little more than asked.
                const std::uint64_t first = std::stoull(range.substr(6));
                return answer(206, file.substr(first), {"Content-Range: bytes " + std::to_string(first) + "-999/1000"});
            }
            if (request.starts_with("GET /whole ")) return answer(200, file);
            if (request.starts_with("GET /wrong ")) return answer(206, file.substr(0, 100), {"Content-Range: bytes 0-99/1000"});
            if (request.starts_with("GET /star ")) return answer(206, file.substr(100), {"Content-Range: bytes 100-999/*"});
            return answer(404, "");
        });
        struct row
        {
            const char* path;
            std::uint64_t first;
            std::int64_t last;
            bool ok;
            const char* range_header;
            std::size_t from, length;
            std::uint64_t total;
            const char* error;
        } rows[] = {
            {"/file", 0, -1, true, "", 0, 1000, 1000, ""},
            {"/file", 100, -1, true, "bytes=100-", 100, 900, 1000, ""},
            {"/file", 100, 199, true, "bytes=100-199", 100, 100, 1000, ""},
            {"/whole", 100, -1, false, "bytes=100-", 0, 0, 1000, "the server does not resume downloads"},
            {"/wrong", 100, -1, false, "bytes=100-", 0, 0, 1000,
             "the server answered with another range than the one asked"},
            {"/star", 100, -1, true, "bytes=100-", 100, 900, 0, ""},
            {"/gone", 0, -1, false, "", 0, 0, 0, "the server answered with the status 404"},
        };
        for (const row& r : rows)
        {
            std::string got, error;
            std::uint64_t total = 12345;
            const std::size_t before = server.requests().size();
            const bool ok = http_get_range(
                server.url(r.path), r.first, r.last, [&](const char* b, std::size_t n) { return collect(got, b, n); },
                error, &total);
            EXPECT_EQ(ok, r.ok) << r.path << " " << r.first << ": " << error;
            EXPECT_EQ(total, r.total) << r.path << " " << r.first;
            const std::vector<std::string> seen = server.requests();
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(header_of(seen.back(), "Range"), r.range_header);
            if (r.ok) EXPECT_EQ(got, file.substr(r.from, r.length)) << r.path << " " << r.first;
            else EXPECT_EQ(error, r.error);
        }

        std::string error;
        EXPECT_FALSE(http_get_range(server.url("/file"), 0, -1, [](const char*, std::size_t) { return false; }, error));
        EXPECT_EQ(error, "stopped");
    }

    TEST_F(outbound, stalled_server_times_out)
    {
        canned_server server([](const std::string&) { return std::string(); });
        std::string body, error;
        EXPECT_FALSE(http_get(server.url("/slow"), body, error, 100, 1));
        EXPECT_EQ(error, "the download failed: Failed to read connection");
    }

    TEST_F(outbound, closed_port_fails_the_connection_test)
    {
        int port = 0;
        ::close(listen_loopback(port));
        std::string body, error;
        EXPECT_FALSE(http_get("http://127.0.0.1:" + std::to_string(port) + "/", body, error, 100, 2));
        EXPECT_EQ(error, "the download failed: the server does not answer: no answer within 10 s");
    }

    TEST_F(outbound, cancel_stops_a_stalled_download_and_reset_undoes_it)
    {
        canned_server server([](const std::string& request) {
            return request.starts_with("GET /ok ") ? answer(200, "fine") : std::string();
        });
        auto running = std::async(std::launch::async, [&] {
            std::string error;
            http_get_range(server.url("/slow"), 0, -1, [](const char*, std::size_t) { return true; }, error);
            return error;
        });
        while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel_downloads("the service stops");
        // The stalled read would last 30 s; the stop ends it well before.
        ASSERT_EQ(running.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        EXPECT_EQ(running.get(), "the service stops");
        EXPECT_TRUE(downloads_cancelled());

        std::string body, error;
        EXPECT_FALSE(http_get(server.url("/ok"), body, error, 100, 5));
        EXPECT_EQ(error, "the service stops");
        reset_downloads();
        EXPECT_FALSE(downloads_cancelled());
        EXPECT_TRUE(http_get(server.url("/ok"), body, error, 100, 5)) << error;
        EXPECT_EQ(body, "fine");
    }

    // HTTPS against certificates made with openssl: the machine's trusted
    // roots are OpenSSL's default paths, which SSL_CERT_FILE points to the
    // test authority.
    class outbound_tls : public outbound
    {
    protected:
        void SetUp() override
        {
            outbound::SetUp();
            if (!have_tool("openssl")) GTEST_SKIP() << "openssl is not installed";
            folder_ = sandbox_ / "pki";
            std::filesystem::create_directories(folder_);
            ASSERT_TRUE(make_openssl_authority(folder_));
            ASSERT_TRUE(make_openssl_leaf(folder_, "good", "DNS:localhost,DNS:files.example.test,IP:127.0.0.1"));
            ASSERT_TRUE(make_openssl_leaf(folder_, "other", "DNS:other.example.test"));
            trust_ = std::make_unique<scoped_env>("SSL_CERT_FILE", (folder_ / "ca.crt").c_str());
        }
        std::unique_ptr<library_server> serve(const std::string& leaf)
        {
            auto server = std::make_unique<library_server>((folder_ / (leaf + ".crt")).string(),
                                                           (folder_ / (leaf + ".key")).string());
            server->routes().Get("/doc", [this](const httplib::Request&, httplib::Response& res) {
                res.set_content(document_, "application/octet-stream");
            });
            server->routes().Get("/to-http", [](const httplib::Request&, httplib::Response& res) {
                res.status = 302;
                res.set_header("Location", "http://127.0.0.1:1/doc");
            });
            server->routes().Get("/to-doc", [](const httplib::Request&, httplib::Response& res) {
                res.status = 302;
                res.set_header("Location", "doc");
            });
            server->start();
            return server;
        }
        static std::string base(int port) { return "https://127.0.0.1:" + std::to_string(port); }

        testing::sandbox sandbox_;
        std::filesystem::path folder_;
        std::unique_ptr<scoped_env> trust_;
        std::string document_ = pattern(5000);
    };

    TEST_F(outbound_tls, fetches_resumes_and_redirects)
    {
        auto server = serve("good");
        std::string body, error;
        EXPECT_TRUE(http_get(base(server->port()) + "/doc", body, error, 5000, 5)) << error;
        EXPECT_EQ(body, document_);
        EXPECT_TRUE(http_get(base(server->port()) + "/to-doc", body, error, 5000, 5)) << error;
        EXPECT_EQ(body, document_);
        EXPECT_FALSE(http_get(base(server->port()) + "/to-http", body, error, 5000, 5));
        EXPECT_EQ(error, "the server redirects to an address without https");

        std::string streamed;
        std::uint64_t total = 0;
        EXPECT_TRUE(http_get_range(base(server->port()) + "/doc", 1234, -1,
                                   [&](const char* b, std::size_t n) { return collect(streamed, b, n); }, error,
                                   &total))
            << error;
        EXPECT_EQ(streamed, document_.substr(1234));
        EXPECT_EQ(total, 5000u);
    }

    TEST_F(outbound_tls, refuses_untrusted_and_misnamed_certificates)
    {
        auto server = serve("other");
        std::string body, error;
        EXPECT_FALSE(http_get(base(server->port()) + "/doc", body, error, 5000, 5));
        EXPECT_EQ(error, "the download failed: SSL server verification failed");

        auto good = serve("good");
        scoped_env elsewhere("SSL_CERT_FILE", (folder_ / "other.crt").c_str());
        EXPECT_FALSE(http_get(base(good->port()) + "/doc", body, error, 5000, 5));
        EXPECT_EQ(error, "the download failed: SSL server verification failed");
    }

    TEST_F(outbound_tls, proxy_of_the_setting_or_the_environment)
    {
        if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
        auto server = serve("good");
        test_proxy proxy(server->port());
        ASSERT_TRUE(proxy.ready());
        const std::string proxy_text = "http://mira:p%40ss%3Aw@127.0.0.1:" + std::to_string(proxy.port());

        // https through CONNECT: the name is never resolved here, the proxy
        // tunnels to the local server, whose certificate names it.
        set_proxy_setting(proxy_text);
        std::string body, error;
        EXPECT_TRUE(http_get("https://files.example.test/doc", body, error, 5000, 5)) << error;
        EXPECT_EQ(body, document_);

        // Plain http in absolute form, with the decoded credentials.
        EXPECT_TRUE(http_get("http://files.example.test/doc", body, error, 5000, 5)) << error;
        EXPECT_NE(body.find("GET http://files.example.test:80/doc HTTP/1.1"), std::string::npos) << body;
        EXPECT_NE(body.find("Basic " + base64_encode("mira:p@ss:w")), std::string::npos) << body;

        // From the environment when the setting is empty.
        set_proxy_setting("");
        scoped_env from_env("HTTP_PROXY", ("127.0.0.1:" + std::to_string(proxy.port())).c_str());
        EXPECT_TRUE(http_get("http://files.example.test/x", body, error, 5000, 5)) << error;
        EXPECT_NE(body.find("GET http://files.example.test:80/x HTTP/1.1"), std::string::npos) << body;

        // Loopback targets never go through it.
        canned_server direct([](const std::string&) { return answer(200, "direct"); });
        set_proxy_setting(proxy_text);
        EXPECT_TRUE(http_get(direct.url("/d"), body, error, 100, 5)) << error;
        EXPECT_EQ(body, "direct");
        EXPECT_TRUE(http_get("http://localhost:" + std::to_string(direct.port()) + "/d", body, error, 100, 5))
            << error;
        EXPECT_EQ(body, "direct");

        // A host of NO_PROXY goes direct (0.0.0.0 reaches this machine on
        // Linux and is no loopback name).
        const std::string unnamed = "http://0.0.0.0:" + std::to_string(direct.port()) + "/d";
        EXPECT_TRUE(http_get(unnamed, body, error, 100, 5)) << error;
        EXPECT_NE(body.find("GET http://0.0.0.0:"), std::string::npos) << body;
        scoped_env bypass("NO_PROXY", "example.org, 0.0.0.0");
        EXPECT_TRUE(http_get(unnamed, body, error, 100, 5)) << error;
        EXPECT_EQ(body, "direct");

        // A proxy text that does not read (only http names a proxy) sends
        // the request direct.
        scoped_env no_bypass("NO_PROXY", nullptr);
        set_proxy_setting("https://127.0.0.1:" + std::to_string(proxy.port()));
        EXPECT_TRUE(http_get(unnamed, body, error, 100, 5)) << error;
        EXPECT_EQ(body, "direct");
    }

    TEST_F(outbound, proxy_password_stays_out_of_errors)
    {
        int port = 0;
        ::close(listen_loopback(port));
        set_proxy_setting("http://mira:Sekr3t-word@127.0.0.1:" + std::to_string(port));
        std::string body, error;
        EXPECT_FALSE(http_get("http://files.example.test/doc", body, error, 100, 2));
        EXPECT_EQ(error, "the download failed: the server does not answer: no answer within 10 s");
        EXPECT_EQ(error.find("Sekr3t"), std::string::npos);
    }
}
