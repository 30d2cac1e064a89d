// The service client: its configuration read as the service writes it, the
// answers turned into JSON and error texts, the trust in the local
// authority alone and the tray's kept connection, against stand-in HTTPS
// servers of the test and against a running service of the tests.
#include "clients/common/service_client.h"

#include "clients/common/file_identity.h"
#include "foundation/paths.h"
#include "tests/clients/running_service.h"
#include "tests/service/outbound/local_servers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        // Creates the folders above the file, since a new sandbox need not have them yet. The
        // stream closes within the statement, so a client can read the file as soon as this
        // returns.
        void write(const fs::path& path, const std::string& bytes)
        {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }

        TEST(service_client_configuration, port_and_token_as_the_service_writes_them)
        {
            // A settings file's text and the port a client must end up with.
            struct port_case
            {
                const char* settings;
                int port;
            };
            // A port outside 1 to 65535, a string, or a document that is not an object gives the
            // default 8444. A fraction is cut off, so 8445.9 becomes 8445, while 1e30 is out of
            // range and must not be converted to an integer blindly. Of two equal keys the last
            // one counts.
            const port_case cases[] = {
                {R"({"port": 8445})", 8445},
                {R"({"port": 0})", 8444},
                {R"({"port": 70000})", 8444},
                {R"({"port": "8445"})", 8444},
                {R"({"port": 8445.9})", 8445},
                {R"({"port": 1e30})", 8444},
                {R"({"port": 8445, "port": 9000})", 9000},
                {R"([8445])", 8444},
                {"not json", 8444},
            };
            for (const port_case& c : cases) {
                // A sandbox for each case, made before the data folder is asked for, so that no
                // settings file is carried over to the next case.
                sandbox box;
                const std::string data = morvantel::data_folder();
                write(fs::path(data) / "settings.json", c.settings);
                // Nothing is loaded by hand here: the constructor already reads the configuration.
                service_client client;
                EXPECT_EQ(client.port(), c.port) << c.settings;
                // The authority's path follows from the data folder alone and is the same when the
                // settings are unusable.
                EXPECT_EQ(client.authority_file(), data + "/certificates/morvantel-authority.crt");
            }

            sandbox box;
            const fs::path data = morvantel::data_folder();
            // Built while neither file exists, so it starts from the default port and an empty
            // token.
            service_client client;
            EXPECT_EQ(client.port(), 8444);
            EXPECT_EQ(client.token(), "");
            // White space on both sides is dropped, with the carriage return of a Windows line
            // end.
            write(data / "admin.token", " \tabc123\r\n");
            write(data / "settings.json", R"({"port": 9001})");
            // The client was made before the files, so it sees them only through this call.
            client.load_configuration();
            EXPECT_EQ(client.token(), "abc123");
            EXPECT_EQ(client.port(), 9001);
            EXPECT_EQ(client.base_url(), "https://127.0.0.1:9001/");
            // A token file over 4096 bytes and a missing settings file leave
            // the values read before.
            write(data / "admin.token", std::string(4097, 'a'));
            fs::remove(data / "settings.json");
            client.load_configuration();
            EXPECT_EQ(client.token(), "abc123");
            EXPECT_EQ(client.port(), 9001);
            // A new client has no earlier token to keep, so the same oversized file leaves it with
            // an empty one.
            EXPECT_EQ(service_client().token(), "");
        }

        TEST(service_client_headers, percent_decoding_and_response_headers)
        {
            EXPECT_EQ(percent_decode_value("a%20b"), "a b");
            // A percent sign without two hex digits after it is kept as it stands: "50%" has none,
            // "5%2" has one, and "%zz" has two characters that are not digits.
            EXPECT_EQ(percent_decode_value("50%"), "50%");
            EXPECT_EQ(percent_decode_value("5%2"), "5%2");
            EXPECT_EQ(percent_decode_value("%zz"), "%zz");
            // Hex digits are taken in either case, and the two bytes make up one UTF-8 letter.
            EXPECT_EQ(percent_decode_value("%C3%a9"), "\xC3\xA9");
        }

        // An HTTPS server for "localhost" signed by an authority of the test,
        // noting each request's token and client port.
        class stand_in_service
        {
        public:
            // Makes the authority and the server's certificate in the folder, registers the routes
            // and starts serving. On failure it returns with ready_ false and no server, so
            // callers must check ready() before port() or server(), which dereference the pointer.
            // The names parameter lets a test ask for a certificate that does not cover localhost.
            explicit stand_in_service(const fs::path& folder, const std::string& names = "DNS:localhost")
            {
                fs::create_directories(folder);
                // The authority has to exist before it can sign, and && skips the second step if
                // the first one fails.
                ready_ = outbound_test::make_openssl_authority(folder) &&
                         outbound_test::make_openssl_leaf(folder, "server", names);
                authority_ = (folder / "ca.crt").string();
                if (!ready_)
                    return;
                server_ = std::make_unique<outbound_test::library_server>((folder / "server.crt").string(),
                                                                          (folder / "server.key").string());
                auto& routes = server_->routes();
                // Called first in each route, on the server's own threads, hence the lock. It
                // holds a pointer to this object, which the mutex member already keeps from being
                // copied or moved.
                const auto note = [this](const httplib::Request& request) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    // Each connection comes from a client port of its own, so the number of
                    // different ports stands for the number of connections. Two requests over one
                    // kept connection insert the same port and count once.
                    ports_.insert(request.remote_port);
                    tokens_.push_back(request.get_header_value("X-Morvantel-Admin"));
                    hosts_.push_back(request.get_header_value("Host"));
                    ++requests_;
                };
                routes.Get("/ok", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.set_content(R"({"version":"1.0.11"})", "application/json");
                });
                // A success whose body is not JSON.
                routes.Get("/plain", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.set_content("not json", "text/plain");
                });
                routes.Get("/refused", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.status = 403;
                    a.set_content(R"({"error": "cross-origin requests are refused"})", "application/json");
                });
                // The error is an object here, with its text one level down, unlike the plain
                // string of "/refused".
                routes.Get("/nested", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.status = 500;
                    a.set_content(R"({"error": {"message": "inner"}})", "application/json");
                });
                routes.Get("/html", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.status = 404;
                    a.set_content("<html>missing</html>", "text/html");
                });
                // Sends back what arrived, so that a test can check the method, the body and the
                // content type from the client's side.
                const auto echo = [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    json body = json::empty_object();
                    body["method"] = q.method;
                    body["body"] = q.body;
                    body["type"] = q.get_header_value("Content-Type");
                    a.set_content(body.dump(), "application/json");
                };
                routes.Post("/echo", echo);
                routes.Put("/echo", echo);
                routes.Delete("/echo", echo);
                // A file answer that is also an error, with an escaped name and a header sent
                // twice.
                routes.Post("/file", [note](const httplib::Request& q, httplib::Response& a) {
                    note(q);
                    a.status = 422;
                    a.set_header("X-Morvantel-Name", "a%20b.txt");
                    a.set_header("X-Twice", "first");
                    a.set_header("X-Twice", "second");
                    a.set_content(q.body + "!", "application/octet-stream");
                });
                // Started only when all routes are in place, so no request can meet a half-filled
                // table.
                server_->start();
            }

            bool ready() const { return ready_; }
            int port() const { return server_->port(); }
            const std::string& authority() const { return authority_; }
            // Lets a test change the settings of the running server, such as its keep-alive time.
            outbound_test::library_server& server() { return *server_; }
            std::size_t connections()
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                return ports_.size();
            }
            std::size_t requests()
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                return requests_;
            }
            // Returns a copy made under the lock, so the caller can loop over it while requests
            // are still coming in.
            std::vector<std::string> tokens()
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                return tokens_;
            }
            std::vector<std::string> hosts()
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                return hosts_;
            }

        private:
            bool ready_ = false;
            std::string authority_;
            std::unique_ptr<outbound_test::library_server> server_;
            std::mutex mutex_;
            // A set, as the same port comes up again with each request on a kept connection.
            std::set<int> ports_;
            std::vector<std::string> tokens_;
            std::vector<std::string> hosts_;
            std::size_t requests_ = 0;
        };

        class service_client_calls : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                // The certificates are made with the openssl program. A skip in SetUp also keeps
                // the test's body from running.
                if (!outbound_test::have_tool("openssl"))
                    GTEST_SKIP() << "openssl is not installed";
                write(fs::path(morvantel::data_folder()) / "admin.token", "t0ken\n");
                server_ = std::make_unique<stand_in_service>(box_ / "authority");
                // A fatal failure here stops SetUp before port() is called on a server that was
                // not made.
                ASSERT_TRUE(server_->ready());
                client_.load_configuration();
                client_.set_endpoint(server_->port(), server_->authority());
            }

            // Declared first, so it is there before the client's constructor looks for the data
            // folder and goes only after client and server are gone.
            sandbox box_;
            std::unique_ptr<stand_in_service> server_;
            service_client client_;
        };

        TEST_F(service_client_calls, answers_become_json_and_error_texts)
        {
            json answer;
            std::string error;
            EXPECT_TRUE(client_.get("/ok", answer, error, 5)) << error;
            EXPECT_EQ(answer.member("version").text, "1.0.11");

            // Being no JSON does not make an answer a failure: the status decides, and the answer
            // is null.
            EXPECT_TRUE(client_.get("/plain", answer, error, 5));
            EXPECT_TRUE(answer.is_null());

            // The error text comes from the body, and the parsed answer is filled as well, so a
            // caller can read other members of a refusal.
            EXPECT_FALSE(client_.get("/refused", answer, error, 5));
            EXPECT_EQ(error, "cross-origin requests are refused");
            EXPECT_EQ(answer.member("error").text, "cross-origin requests are refused");

            // The text is also found when "error" is an object with a "message".
            EXPECT_FALSE(client_.get("/nested", answer, error, 5));
            EXPECT_EQ(error, "inner");

            // With no JSON to take a text from, the status number has to do. The null also shows
            // that the answer of the call before does not linger.
            EXPECT_FALSE(client_.get("/html", answer, error, 5));
            EXPECT_EQ(error, "status 404");
            EXPECT_TRUE(answer.is_null());

            // The token goes with every request, and the Host is localhost.
            for (const std::string& token : server_->tokens())
                EXPECT_EQ(token, "t0ken");
            for (const std::string& host : server_->hosts())
                EXPECT_EQ(host, "localhost:" + std::to_string(server_->port()));
            // Each request of the command program has a connection of its own.
            EXPECT_EQ(server_->connections(), server_->requests());
        }

        TEST_F(service_client_calls, json_bodies_files_and_unknown_methods)
        {
            json body = json::empty_object();
            body["name"] = "a b";
            json answer;
            std::string error;
            ASSERT_TRUE(client_.send_json("POST", "/echo", body, answer, error, 5)) << error;
            EXPECT_EQ(answer.member("body").text, R"({"name":"a b"})");
            EXPECT_EQ(answer.member("type").text, "application/json");
            // A default json is null and is sent as an empty body, not as the word "null".
            ASSERT_TRUE(client_.send_json("PUT", "/echo", json(), answer, error, 5)) << error;
            EXPECT_EQ(answer.member("body").text, "");
            // DELETE is sent without a body even when one is passed in.
            ASSERT_TRUE(client_.send_json("DELETE", "/echo", body, answer, error, 5)) << error;
            EXPECT_EQ(answer.member("method").text, "DELETE");
            EXPECT_EQ(answer.member("body").text, "");

            // Taken before the call, so that the equal count afterwards proves that nothing was
            // sent for the unknown method.
            const std::size_t before = server_->requests();
            EXPECT_FALSE(client_.send_json("PATCH", "/echo", body, answer, error, 5));
            EXPECT_EQ(error, "unknown method");
            EXPECT_EQ(server_->requests(), before);

            file_response response;
            // True means that an answer arrived, not that it was a good one: 422 still comes back
            // as true, and the caller has to look at the status. The NUL in the middle must
            // survive both ways.
            ASSERT_TRUE(client_.post_file("/file", std::string("a\0b", 3), response, error, 5)) << error;
            EXPECT_EQ(response.status, 422);
            // Three bytes sent and the "!" added by the route make four; the length is given
            // because of the NUL.
            EXPECT_EQ(response.body, std::string("a\0b!", 4));
            // Decoded once, by the library as it reads the header.
            EXPECT_EQ(response_header(response, "x-morvantel-name"), "a b.txt");
            // A header that was not sent gives an empty text.
            EXPECT_EQ(response_header(response, "x-morvantel-record"), "");
            // The names are stored in lower case, and of two equal headers the later value stays.
            EXPECT_EQ(response.headers["x-twice"], "second");
        }

        TEST_F(service_client_calls, only_the_local_authority_and_the_name_localhost_are_trusted)
        {
            json answer;
            std::string error;
            // Another authority's file: refused before any request.
            stand_in_service other(box_ / "other");
            ASSERT_TRUE(other.ready());
            // Both authorities are sound in themselves. The server's certificate is signed by the
            // first and the client now trusts only the second, so the signature is all that is
            // wrong.
            client_.set_endpoint(server_->port(), other.authority());
            EXPECT_FALSE(client_.get("/ok", answer, error, 5));
            EXPECT_EQ(error, "SSL server verification failed");
            file_response response;
            // File uploads must refuse as GETs do, so they are tried separately.
            EXPECT_FALSE(client_.post_file("/file", "x", response, error, 5));
            EXPECT_EQ(error, "SSL server verification failed");

            // A certificate of the right authority for another name.
            stand_in_service elsewhere(box_ / "elsewhere", "DNS:example.org");
            ASSERT_TRUE(elsewhere.ready());
            // The authority matches this time, which leaves the name as the one reason to refuse:
            // the certificate says example.org and the client expects localhost.
            client_.set_endpoint(elsewhere.port(), elsewhere.authority());
            EXPECT_FALSE(client_.get("/ok", answer, error, 5));
            // The refusal comes during the handshake, before a request with the token could go
            // out.
            EXPECT_EQ(elsewhere.requests(), 0u);

            // No authority file at all, and nobody listening.
            client_.set_endpoint(server_->port(), (box_ / "missing.crt").string());
            // A missing authority file has to fail the call and must not switch the check off.
            EXPECT_FALSE(client_.get("/ok", answer, error, 5));
            // The authority is the right one again, so the failure can only come from the port,
            // where nobody answers.
            client_.set_endpoint(free_port(), server_->authority());
            EXPECT_FALSE(client_.get("/ok", answer, error, 5));
            EXPECT_EQ(error, "Could not establish connection");
            // Covers all the failed calls of this test that went to the fixture's server, uploads
            // included.
            EXPECT_EQ(server_->requests(), 0u);
        }

        TEST_F(service_client_calls, the_tray_keeps_one_connection_until_idle_or_changed)
        {
            std::int64_t now = 1000;
            // The clock of the kept connection is replaced by a variable counting nanoseconds, so
            // the test can let 25 s pass without waiting.
            client_.kept()->clock = [&now] { return now; };
            client_.keep_get_connection(true);
            // Copied after the clock is set and keeping is switched on. A copy shares the kept
            // state with its source, so either one can use the connection the other opened.
            service_client copy = client_;
            json answer;
            std::string error;
            // 1 s apart, and through a copy: one connection.
            ASSERT_TRUE(client_.get("/ok", answer, error, 5)) << error;
            now += 1000000000;
            ASSERT_TRUE(copy.get("/ok", answer, error, 5)) << error;
            // A 404 is a complete answer and leaves the connection usable: three requests so far,
            // one connection.
            EXPECT_FALSE(client_.get("/html", answer, error, 5));
            EXPECT_EQ(server_->connections(), 1u);
            // 25 s apart: a new one.
            now += 25000000000;
            // One second was short enough and 25 are too long, so the idle limit lies somewhere
            // between them.
            ASSERT_TRUE(client_.get("/ok", answer, error, 5));
            EXPECT_EQ(server_->connections(), 2u);
            // Another authority file (same content) or another port: a new one.
            const std::string same = (box_ / "same.crt").string();
            fs::copy_file(server_->authority(), same);
            // The files are equal byte for byte, so it is the path that is compared.
            client_.set_endpoint(server_->port(), same);
            ASSERT_TRUE(client_.get("/ok", answer, error, 5));
            EXPECT_EQ(server_->connections(), 3u);
            // The replacement is kept in its turn: with nothing changed, the count stays at three.
            ASSERT_TRUE(client_.get("/ok", answer, error, 5));
            EXPECT_EQ(server_->connections(), 3u);
            // The command program's GETs open their own.
            service_client fresh;
            // This client was not told to keep connections and shares nothing with the fixture's
            // client, so its GET opens the fourth.
            fresh.set_endpoint(server_->port(), server_->authority());
            ASSERT_TRUE(fresh.get("/ok", answer, error, 5));
            EXPECT_EQ(server_->connections(), 4u);
        }

        TEST_F(service_client_calls, a_kept_connection_the_server_closed_is_tried_once_more)
        {
            // Set before the first GET, so that it applies to the connection opened by it. One
            // second keeps the wait below short.
            server_->server().routes().set_keep_alive_timeout(1);
            client_.keep_get_connection(true);
            json answer;
            std::string error;
            ASSERT_TRUE(client_.get("/ok", answer, error, 5)) << error;
            // The server drops the idle connection; the client learns it
            // only when it sends again, and sends once more on a new one.
            std::this_thread::sleep_for(2500ms);
            // The caller sees a plain success: the failed send on the old connection must not come
            // out as an error.
            ASSERT_TRUE(client_.get("/ok", answer, error, 5)) << error;
            // Two connections and two handled requests: the send on the closed connection reached
            // no route, so the repeat did not make the server handle a request twice.
            EXPECT_EQ(server_->connections(), 2u);
            EXPECT_EQ(server_->requests(), 2u);
        }

        // The other side of the retry rule. The listener takes connections and closes them at
        // once, so the handshake fails on a connection that was new. A second try would have no
        // better chance, and the count of accepted connections shows whether there was one.
        TEST(service_client_kept, a_failure_on_a_new_connection_is_not_repeated)
        {
            if (!outbound_test::have_tool("openssl"))
                GTEST_SKIP() << "openssl is not installed";
            sandbox box;
            // A real authority file is needed, or the call could fail over the missing file
            // without reaching the listener.
            ASSERT_TRUE(outbound_test::make_openssl_authority(box.root()));
            int port = 0;
            // Fills in the port it listens on, which the client is given below.
            const int listener = outbound_test::listen_loopback(port);
            // Atomic because the acceptor thread counts while the test's own thread goes on.
            std::atomic<int> accepted{0};
            std::thread acceptor([&] {
                for (;;) {
                    const int fd = ::accept(listener, nullptr, nullptr);
                    // The way out of the loop: accept fails once the listener has been shut down
                    // at the end of the test.
                    if (fd < 0)
                        return;
                    ++accepted;
                    ::close(fd);
                }
            });
            service_client client;
            // Keeping must be on, since the retry belongs to kept connections; without it the
            // count of one would prove little.
            client.keep_get_connection(true);
            client.set_endpoint(port, (box / "ca.crt").string());
            json answer;
            std::string error;
            EXPECT_FALSE(client.get("/v1/info", answer, error, 2));
            ::shutdown(listener, SHUT_RDWR);
            ::close(listener);
            // The shutdown before this wakes the blocked accept, which closing the descriptor
            // alone need not do. The thread has to be joined before its std::thread is destroyed,
            // or the program would be terminated.
            acceptor.join();
            // A retry would have made this 2.
            EXPECT_EQ(accepted.load(), 1);
        }

        TEST(service_client_service, every_request_kind_against_a_running_service)
        {
            sandbox box;
            // Started before the client is made, because the client's constructor reads the port
            // and the token that belong to this service.
            running_service service(box.root());
            ASSERT_TRUE(service.serving());
            service_client client;
            // No endpoint is set by hand: client and service must agree through the files in the
            // data folder alone.
            ASSERT_EQ(client.port(), service.port());
            EXPECT_EQ(client.token().size(), 48u);
            const std::string text = "Dear Jane Martin,\nplease call jane.martin@example.com or +33 6 12 34 56 78.\n";
            file_response protect;
            std::string error;
            ASSERT_TRUE(client.post_file("/v1/anonymize?source=shell&tags=true&name=letter.txt", text, protect,
                                         error, 600))
                << error;
            // The call returns true for error answers too, so the status is checked by itself,
            // with the body shown if it is wrong.
            ASSERT_EQ(protect.status, 200) << protect.body;
            EXPECT_EQ(response_header(protect, "x-morvantel-name"), "letter.txt");
            // The address must be gone from the protected text; what stands in its place is left
            // open.
            EXPECT_EQ(protect.body.find("jane.martin@example.com"), std::string::npos);
            // The report travels as JSON in a header. If it is missing or has no total,
            // integer_or(0) gives 0 and the next check fails.
            const json report = json::parse_or_null(response_header(protect, "x-morvantel-report"));
            EXPECT_GE(report.member("total").integer_or(0), 1);
            // An empty header would make std::stoll throw, which fails the test as well.
            EXPECT_GT(std::stoll(response_header(protect, "x-morvantel-record")), 0);

            file_response restore;
            // Only the protected body is handed back and object_id is left empty, so the service
            // has to find what belongs to the text from the text itself.
            ASSERT_TRUE(client.post_file("/v1/restore?name=letter.txt&object_id=", protect.body, restore, error, 600))
                << error;
            ASSERT_EQ(restore.status, 200) << restore.body;
            // Equal to the last byte, line ends included.
            EXPECT_EQ(restore.body, text);

            // A name holding "%41" and a non-ASCII letter comes back whole.
            const std::string odd = "100%41 r\xC3\xA9sum\xC3\xA9.txt";
            // The encoding turns "%41" into "%2541". Sent as it stands, the service's decoding of
            // the query would make "100A" of "100%41".
            ASSERT_TRUE(client.post_file("/v1/anonymize?source=shell&tags=true&name=" + percent_encode(odd), text,
                                         protect, error, 600));
            ASSERT_EQ(protect.status, 200) << protect.body;
            // Also guards against decoding the answer once too often, which would again turn "%41"
            // into "A".
            EXPECT_EQ(response_header(protect, "x-morvantel-name"), odd);

            // A refusal keeps its code in the parsed answer.
            file_response refused;
            ASSERT_TRUE(client.post_file("/v1/restore?name=plain.txt&object_id=", "nothing protected here\n", refused,
                                         error, 600));
            // The upload itself succeeded; the refusal shows only in the status and in the code
            // within the body.
            EXPECT_EQ(refused.status, 404);
            EXPECT_EQ(json::parse_or_null(refused.body).member("code").text, "not_protected");

            // GETs, plain and kept: the service answers (a route it does not
            // serve is "status 404", still an answer).
            json answer;
            // The result is remembered, since the kept GET below has to come to the same one,
            // whichever it is.
            const bool info = client.get("/v1/info", answer, error, 10);
            EXPECT_TRUE(info || error == "status 404") << error;
            client.keep_get_connection(true);
            EXPECT_EQ(client.get("/v1/info", answer, error, 5), info);
            // Shows that the second GET really went through a kept connection and left it open for
            // the next.
            EXPECT_TRUE(client.kept()->client != nullptr);

            // An authority that is not the service's is refused.
            if (outbound_test::have_tool("openssl")) {
                // Only this part needs the openssl program, so everything above also runs where it
                // is not installed.
                fs::create_directories(box / "other");
                ASSERT_TRUE(outbound_test::make_openssl_authority(box / "other"));
                // The port stays the same and only the trusted authority changes, so the refusal
                // cannot come from anything else.
                client.set_endpoint(service.port(), (box / "other/ca.crt").string());
                EXPECT_FALSE(client.post_file("/v1/anonymize?name=a.txt", text, protect, error, 10));
                EXPECT_EQ(error, "SSL server verification failed");
            }
        }
    }
}
