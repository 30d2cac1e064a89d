// The HTTPS interface's routes and checks over a plain server on a free
// port (the checks and answers do not depend on TLS): hostile requests sent
// on raw sockets, the answer forms, and the file routes over the stand-in
// engine.
#include "service/core/route_installer.h"
#include "service/http/answers.h"
#include "service/http/file_routes.h"
#include "service/http/request_checks.h"
#include "service/records/digests.h"
#include "tests/service/core/service_fixture.h"
#include "tests/service/http/route_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

namespace morvantel::testing
{
    namespace
    {
        // What a raw request got back: the whole answer text, and whether the
        // server closed the connection after it.
        struct raw_answer
        {
            std::string text;
            int status = 0;
            bool closed = false;

            bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
        };

        class http_routes : public service_test
        {
        protected:
            http_routes()
            {
                start_test_engine();
                size_worker_slots(service_.slots(), 2);
                routes_ = std::make_unique<route_server>(service_);
                port_ = routes_->port();
            }

            // Sends the bytes on a fresh connection and reads until the
            // server closes it or stays silent for 500 ms after an answer.
            raw_answer send_raw(const std::string& bytes, bool expect_close = true)
            {
                raw_answer out;
                const int s = connect_local(port_, 500);
                if (s < 0) return out;
                send_all(s, bytes);
                char buffer[4096];
                for (;;)
                {
                    const ssize_t n = ::recv(s, buffer, sizeof(buffer), 0);
                    if (n == 0)
                    {
                        out.closed = true;
                        break;
                    }
                    if (n < 0) break;
                    out.text.append(buffer, static_cast<std::size_t>(n));
                    if (!expect_close && answer_complete(out.text)) break;
                }
                ::close(s);
                if (out.text.size() > 12) out.status = std::atoi(out.text.c_str() + 9);
                return out;
            }

            // The head and as much body as its Content-Length announces.
            static bool answer_complete(const std::string& text)
            {
                const std::size_t head = text.find("\r\n\r\n");
                if (head == std::string::npos) return false;
                const std::size_t at = text.find("Content-Length: ");
                const std::size_t length = at < head ? std::stoul(text.substr(at + 16)) : 0;
                return text.size() >= head + 4 + length;
            }

            static std::string request(const std::string& method, const std::string& path,
                                       const std::string& headers, const std::string& body = {})
            {
                return method + " " + path + " HTTP/1.1\r\n" + headers + "\r\n" + body;
            }

            httplib::Client client()
            {
                httplib::Client c("127.0.0.1", port_);
                c.set_read_timeout(5, 0);
                return c;
            }

            std::unique_ptr<route_server> routes_;
            int port_ = 0;
        };

        const std::string local = "Host: localhost:8444\r\n";

        TEST_F(http_routes, hostile_requests_are_refused_with_their_status_and_the_headers)
        {
            struct hostile
            {
                const char* what;
                std::string bytes;
                int status;
                const char* body_part;
            };
            const std::string over = std::to_string(151ull * 1048576 + 1);
            const std::string big_headers = [] {
                std::string h;
                for (int i = 0; i < 10000; ++i) h += "X-" + std::to_string(i) + ": a\r\n";
                return h;
            }();
            const std::vector<hostile> table = {
                {"other host", request("GET", "/v1/none", "Host: example.com:8444\r\n"), 421, "misdirected request"},
                {"rebinding host", request("GET", "/v1/none", "Host: attacker.test\r\n"), 421, "misdirected request"},
                {"empty host", request("GET", "/v1/none", "Host: \r\n"), 421, "misdirected request"},
                {"no host", request("GET", "/v1/none", ""), 421, "misdirected request"},
                {"other port", request("GET", "/v1/none", "Host: localhost:8443\r\n"), 421, "misdirected request"},
                {"leading zero port", request("GET", "/v1/none", "Host: localhost:08444\r\n"), 421, ""},
                {"final dot", request("GET", "/v1/none", "Host: localhost.\r\n"), 421, ""},
                {"bare ipv6", request("GET", "/v1/none", "Host: ::1\r\n"), 421, ""},
                {"foreign origin", request("GET", "/v1/none", local + "Origin: https://evil.test\r\n"), 403,
                 "cross-origin requests are refused"},
                {"origin without port", request("GET", "/v1/none", local + "Origin: https://localhost\r\n"), 403, ""},
                {"origin over http", request("GET", "/v1/none", local + "Origin: http://localhost:8444\r\n"), 403, ""},
                {"origin with a path", request("GET", "/v1/none", local + "Origin: https://localhost:8444/\r\n"), 403,
                 ""},
                {"null origin", request("GET", "/v1/none", local + "Origin: null\r\n"), 403, ""},
                {"declared one byte over", request("POST", "/v1/anonymize", local + "Content-Length: " + over + "\r\n"),
                 413, "\"mb\":\"151\""},
                {"small route over 16 MiB", request("POST", "/v1/text/detect", local + "Content-Length: 16777217\r\n"),
                 413, "\"mb\":\"16\""},
                {"negative length", request("POST", "/v1/anonymize", local + "Content-Length: -1\r\n"), 400,
                 "bad_request"},
                {"signed length", request("POST", "/v1/anonymize", local + "Content-Length: +5\r\n", "hello"), 400,
                 "bad_request"},
                {"letters", request("POST", "/v1/anonymize", local + "Content-Length: abc\r\n"), 400, "bad_request"},
                {"twenty digits",
                 request("POST", "/v1/anonymize", local + "Content-Length: 99999999999999999999\r\n"), 400,
                 "bad_request"},
            };
            for (const hostile& item : table)
            {
                SCOPED_TRACE(item.what);
                const raw_answer answer = send_raw(item.bytes);
                EXPECT_EQ(answer.status, item.status) << answer.text.substr(0, 200);
                EXPECT_TRUE(answer.has(item.body_part));
                EXPECT_TRUE(answer.has("X-Content-Type-Options: nosniff"));
                EXPECT_TRUE(answer.has("Content-Security-Policy: default-src 'self'; img-src 'self' data: blob:"));
                EXPECT_TRUE(answer.has("Cache-Control: no-store"));
                EXPECT_TRUE(answer.has("Connection: close"));
                EXPECT_TRUE(answer.closed);
            }
            // Ten thousand headers: the server refuses or answers, and lives.
            const raw_answer flood = send_raw(request("GET", "/v1/none", local + big_headers));
            EXPECT_TRUE(flood.status == 0 || flood.status >= 400);
            EXPECT_EQ(send_raw(request("GET", "/v1/none", local + "Connection: close\r\n")).status, 404);
        }

        TEST_F(http_routes, local_hosts_and_origins_pass_in_any_case)
        {
            for (const char* host : {"LOCALHOST:8444", "localhost", "127.0.0.1:8444", "[::1]", "[::1]:8444"})
            {
                SCOPED_TRACE(host);
                const raw_answer answer = send_raw(
                    request("GET", "/v1/none", std::string("Host: ") + host + "\r\nConnection: close\r\n"));
                EXPECT_EQ(answer.status, 404);
            }
            const raw_answer answer = send_raw(
                request("GET", "/docs/x", local + "Origin: HTTPS://LOCALHOST:8444\r\nConnection: close\r\n"));
            EXPECT_EQ(answer.status, 404);
            EXPECT_TRUE(answer.has("Content-Security-Policy: default-src 'self'; img-src 'self' data:; style-src"));
            EXPECT_FALSE(answer.has("Cache-Control"));
        }

        TEST_F(http_routes, file_bodies_are_counted_as_they_arrive)
        {
            settings(1048576, 0, 1);
            const std::size_t limit = 2 * 1048576;
            const std::string exact(limit, 'a');
            // A declared body of exactly the limit passes the check.
            const raw_answer at_limit = send_raw(request(
                "POST", "/v1/anonymize?record=false", local + "Content-Length: " + std::to_string(limit) + "\r\n", exact));
            EXPECT_FALSE(at_limit.has("the request is larger than the service takes"));
            // A chunked body past the limit stops with 413.
            std::string chunked;
            const std::string piece(65536, 'b');
            for (std::size_t sent = 0; sent <= limit; sent += piece.size())
                chunked += "10000\r\n" + piece + "\r\n";
            chunked += "0\r\n\r\n";
            const raw_answer past = send_raw(
                request("POST", "/v1/anonymize", local + "Transfer-Encoding: chunked\r\n", chunked));
            EXPECT_EQ(past.status, 413);
            EXPECT_TRUE(past.has("file_too_large"));
            // A body one byte short of what it declares never completes.
            const raw_answer short_body = send_raw(
                request("POST", "/v1/anonymize", local + "Content-Length: 6\r\n", "hello"));
            EXPECT_NE(short_body.status, 200);
            // Malformed multipart: the reading fails with 400.
            const raw_answer broken = send_raw(request(
                "POST", "/v1/anonymize",
                local + "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: 9\r\n", "--zz\r\ngar"));
            EXPECT_EQ(broken.status, 400);
            EXPECT_TRUE(broken.has("the file of the request cannot be read"));
        }

        TEST_F(http_routes, a_protection_answers_the_file_with_its_headers_and_restores_from_its_original)
        {
            auto c = client();
            const httplib::Headers host{{"Host", "localhost:8444"}};
            auto protect = c.Post("/v1/anonymize?name=C:%5Cdocs%5Cnote.txt&source=drive&tags=false", host, "Hello Alice\n",
                                  "text/plain");
            ASSERT_TRUE(protect);
            ASSERT_EQ(protect->status, 200) << protect->body;
            EXPECT_EQ(protect->body, "Hello Bella\n");
            EXPECT_EQ(protect->get_header_value("Content-Type"), "application/octet-stream");
            EXPECT_EQ(protect->get_header_value("Content-Disposition"), "attachment; filename*=UTF-8''p-note.txt");
            EXPECT_EQ(protect->get_header_value("X-Morvantel-kind"), "txt");
            const std::string record = protect->get_header_value("X-Morvantel-record");
            EXPECT_GT(std::stoll(record), 0);
            EXPECT_NE(protect->get_header_value("X-Morvantel-Report").find("\"tags_restored\":null"),
                      std::string::npos)
                << protect->get_header_value("X-Morvantel-Report");
            // The client library decodes header values: the report goes out
            // percent-encoded.
            file_record row;
            ASSERT_TRUE(db().file_by_id(std::stoll(record), row));
            EXPECT_EQ(row.source, "api");
            EXPECT_EQ(row.original_name, "note.txt");

            auto restored = c.Post("/v1/restore?format=json&name=p-note.txt", host, "Hello Bella\n", "text/plain");
            ASSERT_TRUE(restored);
            ASSERT_EQ(restored->status, 200) << restored->body;
            const json answer = json::parse_or_null(restored->body);
            EXPECT_EQ(answer.member("restored").string_or(""), "original");
            EXPECT_EQ(answer.member("record").integer_or(0), std::stoll(record));
            EXPECT_EQ(answer.member("name").string_or(""), "note.txt");
            EXPECT_EQ(answer.member("data").string_or(""), base64_encode("Hello Alice\n"));

            auto unknown = c.Post("/v1/restore", host, "Nothing here\n", "text/plain");
            ASSERT_TRUE(unknown);
            EXPECT_EQ(unknown->status, 422);  // the stand-in engine cannot restore
            EXPECT_EQ(unknown->get_header_value("Connection"), "close");
        }

        TEST_F(http_routes, a_multipart_upload_takes_its_first_file_part)
        {
            auto c = client();
            httplib::MultipartFormDataItems items = {
                {"field", "plain", "", ""},
                {"file", "Hello Alice\n", "C:\\Users\\a\\a.txt", "text/plain"},
                {"other", "second", "b.txt", "text/plain"},
            };
            auto answer = c.Post("/v1/anonymize?record=false&format=json&tags=false", httplib::Headers{{"Host", "localhost:8444"}},
                                 items);
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200) << answer->body;
            const json body = json::parse_or_null(answer->body);
            EXPECT_EQ(body.member("name").string_or(""), "p-a.txt");
            EXPECT_EQ(body.member("record").integer_or(-1), 0);
            EXPECT_EQ(body.member("data").string_or(""), base64_encode("Hello Bella\n"));
        }

        TEST_F(http_routes, no_free_slot_answers_busy_without_reading)
        {
            size_worker_slots(service_.slots(), 0);
            close_worker_slots(service_.slots());
            auto answer = client().Post("/v1/anonymize", httplib::Headers{{"Host", "localhost:8444"}}, "x", "text/plain");
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 503);
            EXPECT_EQ(answer->get_header_value("Retry-After"), "15");
            EXPECT_EQ(answer->body,
                      "{\"error\":\"the service is busy with other files: try again in a moment\",\"code\":\"busy\"}");
        }

        TEST(http_answers, names_errors_and_reports_take_their_forms)
        {
            EXPECT_EQ(upload_name("C:\\Users\\a\\report.docx", "document"), "report.docx");
            EXPECT_EQ(upload_name("dir/", "document"), "document");
            EXPECT_EQ(upload_name("a:b?.txt", "document"), "ab.txt");
            EXPECT_EQ(upload_name("..", "document"), "document");
            EXPECT_EQ(upload_name(std::string(300, 'n'), "document").size(), 255u);
            EXPECT_EQ(percent_encode_filename("r\xc3\xa9sum\xc3\xa9 1.pdf"), "r%C3%A9sum%C3%A9%201.pdf");

            user_error plain("message", "");
            plain.set_arg("x", "1");
            EXPECT_EQ(user_error_to_json(plain).dump(), "{\"error\":\"message\"}");
            user_error empty_args("message", "code");
            empty_args.args = json::empty_object();
            EXPECT_EQ(user_error_to_json(empty_args).dump(), "{\"error\":\"message\",\"code\":\"code\"}");

            const json report = json::parse_or_null(
                "{\"values\":3,\"total\":4,\"dropped\":[1,2],\"tags\":true,\"substitutes_restored\":0,"
                "\"pictures_removed\":2,\"original_forgotten\":{\"date\":\"d\"}}");
            EXPECT_EQ(compact_report(report).dump(),
                      "{\"values\":3,\"total\":4,\"dropped\":2,\"tags_restored\":null,\"tags\":true,"
                      "\"pictures_removed\":2,\"original_forgotten\":{\"date\":\"d\"}}");

            EXPECT_EQ(parse_content_length("18446744073709551615"), std::optional<std::uint64_t>(UINT64_MAX));
            EXPECT_EQ(parse_content_length("18446744073709551616"), std::nullopt);
            EXPECT_EQ(parse_content_length(" 5"), std::nullopt);
            EXPECT_EQ(restore_failure_status("tagless_forgotten"), 410);
            EXPECT_EQ(restore_failure_status("picture_missing"), 404);
            EXPECT_EQ(restore_failure_status("engine"), 422);
        }

        TEST(http_answers, picture_placeholders_and_suffixes)
        {
            EXPECT_EQ(picture_placeholder_description("[Image@0123456789abcdef]\n"), "0123456789abcdef");
            EXPECT_EQ(picture_placeholder_description("[Image@0123456789abcdef : a cat]"), "0123456789abcdef");
            EXPECT_EQ(picture_placeholder_description("[Image@0123456789ABCDEF]"), "");
            EXPECT_EQ(picture_placeholder_description("[Image@0123456789abcdef: a cat]"), "");
            EXPECT_EQ(strip_suffix_nocase("photo.TXT", ".txt"), "photo");
            EXPECT_EQ(strip_suffix_nocase(".txt", ".txt"), ".txt");
        }

        TEST_F(http_routes, admin_token_is_refused_when_the_service_holds_none)
        {
            routes_->server().Get("/v1/admin-probe", [this](const httplib::Request& request, httplib::Response& response) {
                if (check_admin_token(service_, request, response)) response.set_content("ok", "text/plain");
            });
            const raw_answer answer = send_raw(request("GET", "/v1/admin-probe", local + "X-Morvantel-Admin: x\r\n"));
            EXPECT_EQ(answer.status, 401);
            EXPECT_TRUE(answer.has("\"code\":\"authentication\""));
            EXPECT_TRUE(answer.has("Connection: close"));
            EXPECT_TRUE(answer.closed);
        }

        TEST_F(http_routes, a_picture_placeholder_without_its_picture_answers_404)
        {
            auto answer = client().Post("/v1/restore?name=photo.TXT", httplib::Headers{{"Host", "localhost:8444"}},
                                        "[Image@0123456789abcdef : a cat]\n", "text/plain");
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 404);
            EXPECT_EQ(answer->body, "{\"error\":\"the picture of this file is not in the vault of this computer\","
                                    "\"code\":\"picture_missing\"}");
        }

        class operations_without_engine : public service_test
        {
        };

        TEST_F(operations_without_engine, refuse_with_the_engine_code_or_give_the_name_back)
        {
            std::string protected_name;
            user_error error;
            EXPECT_FALSE(service_.anonymize_name("Alice.txt", protected_name, error));
            EXPECT_EQ(error.code, "engine");
            json answer;
            EXPECT_FALSE(service_.text_operation("detect", "Alice", answer, error, true, json()));
            EXPECT_EQ(error.message, "the engine is not ready");
            EXPECT_EQ(service_.restore_name("p-Alice.txt"), "p-Alice.txt");
            restore_result result;
            EXPECT_FALSE(service_.restore("plain text", "a.txt", "", result, error));
            EXPECT_EQ(error.code, "engine");
        }
    }
}
