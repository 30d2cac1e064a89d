// Every route of the table over a plain server on a free port (the routes
// do not depend on TLS) with the real engine: the table against the
// interface description, the token rule walked over the table, and each
// route's answers, edge cases and refusals.
#include "foundation/paths.h"
#include "service/core/route_installer.h"
#include "service/core/service.h"
#include "service/http/record_routes.h"
#include "service/http/request_checks.h"
#include "service/http/route_table.h"
#include "service/http/status_routes.h"
#include "service/http/text_routes.h"
#include "service/records/digests.h"
#include "service/records/key_export.h"
#include "service/records/master_key.h"
#include "tests/service/core/file_contents.h"
#include "tests/service/core/service_fixture.h"
#include "tests/service/http/route_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <future>
#include <shared_mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        const httplib::Headers local_host{{"Host", "localhost:8444"}};

        class service_routes : public service_test
        {
        protected:
            service_routes()
            {
                fs::create_directories(box_ / "install");
                fs::create_symlink(fs::path(MVT_ENGINE_DIR) / engine_baseline_file,
                                   box_ / "install" / engine_baseline_file);
                auto library = std::make_shared<engine_library>();
                std::string error;
                EXPECT_TRUE(library->load((box_ / "install").string(), "baseline", error)) << error;
                auto session =
                    std::make_unique<engine_session>(library, std::string(32, 'k'), json::empty_object(), error);
                EXPECT_TRUE(session->ready()) << error;
                service_.attach_engine(library, std::move(session));
                service_.set_master_key(std::string(32, 'm'));
                service_.set_admin_token(token_);
                size_worker_slots(service_.slots(), 2);
                // A web folder beside the program, as an install lays it out.
                service_.set_install_folder((box_ / "install").string());
                fs::create_directories(box_ / "install/web/docs");
                std::ofstream(box_ / "install/web/index.html") << "<!doctype html><title>app</title>";
                std::ofstream(box_ / "install/web/docs/index.html") << "<!doctype html><title>docs</title>";
                std::ofstream(box_ / "install/web/openapi.json") << "{}";
                std::ofstream(box_ / "install/secret.txt") << "outside the web folder";
                routes_ = std::make_unique<route_server>(service_);
                port_ = routes_->port();
            }

            httplib::Client client()
            {
                httplib::Client c("127.0.0.1", port_);
                c.set_read_timeout(20, 0);
                return c;
            }

            httplib::Headers headers(bool admin) const
            {
                httplib::Headers h = local_host;
                if (admin) h.emplace("X-Morvantel-Admin", token_);
                return h;
            }

            // The answer's status and parsed body.
            struct answer
            {
                int status = 0;
                json body;
                httplib::Headers headers;
                std::string text;
            };

            static answer of(const httplib::Result& result)
            {
                answer out;
                if (!result) return out;
                out.status = result->status;
                out.text = result->body;
                out.body = json::parse_or_null(result->body);
                out.headers = result->headers;
                return out;
            }

            answer get(const std::string& path, bool admin = true)
            {
                auto c = client();
                return of(c.Get(path, headers(admin)));
            }
            answer post(const std::string& path, const std::string& body, bool admin = true)
            {
                auto c = client();
                return of(c.Post(path, headers(admin), body, "application/json"));
            }
            answer put(const std::string& path, const std::string& body, bool admin = true)
            {
                auto c = client();
                return of(c.Put(path, headers(admin), body, "application/json"));
            }
            answer remove(const std::string& path, bool admin = true)
            {
                auto c = client();
                return of(c.Delete(path, headers(admin)));
            }

            // Sends raw bytes on a new connection; the whole answer text.
            std::string send_raw(const std::string& bytes)
            {
                const int s = connect_local(port_, 2000);
                if (s < 0) return {};
                send_all(s, bytes);
                std::string text;
                char buffer[4096];
                for (ssize_t n; (n = ::recv(s, buffer, sizeof(buffer), 0)) > 0;)
                    text.append(buffer, static_cast<std::size_t>(n));
                ::close(s);
                return text;
            }

            std::int64_t record_of(const std::string& content = "Hello Alice")
            {
                std::int64_t id = kept(now_, static_cast<std::int64_t>(content.size()), content);
                return id;
            }

            std::unique_ptr<route_server> routes_;
            int port_ = 0;
            std::string token_ = std::string(48, 't');
        };

        std::string first_match_path(const std::string& documented)
        {
            return std::regex_replace(documented, std::regex(R"(\{id\})"), "1");
        }

        TEST_F(service_routes, the_route_table_and_the_interface_description_name_the_same_routes_and_statuses)
        {
            std::ifstream file(std::string(MVT_WEB_DIR) + "/openapi.json");
            std::stringstream text;
            text << file.rdbuf();
            const json description = json::parse_or_null(text.str());
            ASSERT_TRUE(description.is_object());
            EXPECT_EQ(description.member("openapi").string_or(""), "3.0.3");
            EXPECT_EQ(description.member("info").member("title").string_or(""), "Morvantel interface");
            EXPECT_EQ(description.member("info").member("version").string_or(""), std::string(product_version));
            const json& paths = description.member("paths");

            std::set<std::string> in_table;
            for (const route_entry& route : route_table())
            {
                // The description covers the interface under /v1/.
                if (std::string_view(route.documented_path).substr(0, 4) != "/v1/") continue;
                std::string verb = to_lower_ascii(route.verb);
                SCOPED_TRACE(std::string(route.verb) + " " + route.documented_path);
                in_table.insert(verb + " " + route.documented_path);
                // The documented path, its {id} filled, matches the pattern.
                EXPECT_TRUE(std::regex_match(first_match_path(route.documented_path), std::regex(route.pattern)));
                const json& operation = paths.member(route.documented_path).member(verb);
                ASSERT_TRUE(operation.is_object()) << "not described";
                std::set<int> described, listed(route.statuses.begin(), route.statuses.end());
                for (const json_member& status : operation.member("responses").members())
                    described.insert(std::stoi(status.name));
                EXPECT_EQ(described, listed);
                EXPECT_EQ(operation.has_member("security"), route.token);
                EXPECT_EQ(route.token, listed.count(401) == 1);
                EXPECT_EQ(route.slot, listed.count(503) == 1);
                EXPECT_EQ(operation.has_member("requestBody"), route.body != route_body::none);
            }
            for (const json_member& path : paths.members())
                for (const json_member& verb : path.value.members())
                    EXPECT_EQ(in_table.count(verb.name + " " + path.name), 1u) << verb.name << " " << path.name;
            // Every reference names a schema of the description.
            const std::string whole = text.str();
            const std::regex reference(R"re("\$ref": "#/components/schemas/([A-Za-z]+)")re");
            for (auto it = std::sregex_iterator(whole.begin(), whole.end(), reference); it != std::sregex_iterator();
                 ++it)
                EXPECT_TRUE(description.member("components").member("schemas").has_member((*it)[1].str()))
                    << (*it)[1].str();
        }

        TEST_F(service_routes, every_route_that_needs_the_token_refuses_without_it_and_changes_nothing)
        {
            ASSERT_TRUE(service_.settings_holder());
            const std::int64_t id = record_of();
            for (const route_entry& route : route_table())
            {
                if (!route.token) continue;
                SCOPED_TRACE(std::string(route.verb) + " " + route.documented_path);
                const std::string path = std::regex_replace(route.documented_path, std::regex(R"(\{id\})"),
                                                            std::to_string(id));
                auto c = client();
                httplib::Headers wrong = local_host;
                wrong.emplace("X-Morvantel-Admin", std::string(token_.size(), 'x'));
                for (const httplib::Headers& h : {local_host, wrong})
                {
                    const std::string verb = route.verb;
                    const answer a =
                        verb == "GET"      ? of(c.Get(path, h))
                        : verb == "DELETE" ? of(c.Delete(path, h))
                        : verb == "PUT"    ? of(c.Put(path, h, "{\"port\":9000,\"terms\":[]}", "application/json"))
                                           : of(c.Post(path, h, "{\"passphrase\":\"long enough passphrase\"}",
                                                       "application/json"));
                    EXPECT_EQ(a.status, 401);
                    EXPECT_EQ(a.body.member("code").string_or(""), "authentication");
                }
            }
            EXPECT_TRUE(exists(id));
            EXPECT_FALSE(service_.restart_requested());
            EXPECT_EQ(service_.settings().port, 8444);
        }

        TEST_F(service_routes, status_routes_answer_health_info_drive_describer_events_and_logs)
        {
            const answer health = get("/v1/health", false);
            EXPECT_EQ(health.status, 200);
            EXPECT_EQ(health.text, "{\"status\":\"ok\",\"version\":\"1.0.11\"}");
            EXPECT_EQ(get("/v1/health/", false).status, 404);
            EXPECT_EQ(get("/v1/info?x=1", false).status, 200);

            const answer info = get("/v1/info", false);
            std::vector<std::string> names;
            for (const json_member& m : info.body.members()) names.push_back(m.name);
            EXPECT_EQ(names, (std::vector<std::string>{"product", "edition", "version", "copyright", "author",
                                                       "started", "port", "language", "engine", "key_fingerprint",
                                                       "tags", "records", "drive", "history", "tolvane"}));
            EXPECT_EQ(info.body.member("product").string_or(""), "Morvantel");
            EXPECT_EQ(info.body.member("edition").string_or(""), "Lantern");
            EXPECT_EQ(info.body.member("engine").member("variant").string_or(""), "baseline");
            EXPECT_EQ(info.body.member("engine").member("library").string_or(""), engine_baseline_file);
            EXPECT_EQ(info.body.member("records").integer_or(-1), 0);
            EXPECT_EQ(info.body.member("history").member("limit").integer_or(0), 10240ll * 1048576);
            // The counts are kept for 2 s unless a change clears them.
            record_of("kept text");
            EXPECT_EQ(get("/v1/info", false).body.member("records").integer_or(-1), 0);
            service_.invalidate_info_cache();
            EXPECT_EQ(get("/v1/info", false).body.member("records").integer_or(-1), 1);

            EXPECT_EQ(get("/v1/drive", false).text, "{}");
            EXPECT_TRUE(get("/v1/tolvane", false).body.is_object());

            for (int i = 0; i < 250; ++i) db().add_event("added", "/f" + std::to_string(i), "m");
            const struct
            {
                const char* query;
                std::int64_t first;
                std::size_t count;
            } pages[] = {{"", 1, 100}, {"?since=abc", 1, 100}, {"?since=-5", 1, 100}, {"?since=200", 201, 50},
                         {"?since=%20%2B240", 241, 10}, {"?since=99999999999999999999", 0, 0}};
            for (const auto& page : pages)
            {
                SCOPED_TRACE(page.query);
                const answer events = get(std::string("/v1/events") + page.query);
                ASSERT_EQ(events.status, 200);
                const json& list = events.body.member("events");
                ASSERT_EQ(list.size(), page.count);
                if (page.count > 0) EXPECT_EQ(list.items()[0].member("id").integer_or(0), page.first);
            }
            log_info("routes: a line for the logs route");
            const answer logs = get("/v1/logs");
            ASSERT_EQ(logs.status, 200);
            ASSERT_GT(logs.body.member("lines").size(), 0u);
            EXPECT_LE(logs.body.member("lines").size(), 500u);
            EXPECT_NE(logs.body.member("lines").items().back().string_or("").find("a line for the logs route"),
                      std::string::npos);
        }

        TEST_F(service_routes, text_routes_protect_restore_and_detect_with_their_refusals)
        {
            const std::string text = "Write to claire.dubois@example.org or call +33 1 42 68 53 00.";
            const answer protect =
                post("/v1/text/anonymize", "{\"text\":\"" + text + "\",\"tags\":true}", false);
            ASSERT_EQ(protect.status, 200) << protect.text;
            const std::string protected_text = protect.body.member("text").string_or("");
            EXPECT_EQ(protected_text.find("claire.dubois"), std::string::npos);
            json restore_body;
            restore_body["text"] = json(protected_text);
            const answer restored = post("/v1/text/restore", restore_body.dump(), false);
            ASSERT_EQ(restored.status, 200) << restored.text;
            EXPECT_EQ(restored.body.member("text").string_or(""), text);

            const answer detect = post("/v1/text/detect", "{\"text\":\"" + text + "\"}", false);
            ASSERT_EQ(detect.status, 200);
            EXPECT_TRUE(detect.body.member("spans").is_array());
            EXPECT_FALSE(detect.body.has_member("text"));

            const struct
            {
                const char* path;
                const char* body;
                const char* message;
            } refused[] = {
                {"/v1/text/restore", "{\"text\":\"x\",\"substitutions\":null}",
                 "substitutions must be a list of {substitute, tag}"},
                {"/v1/text/anonymize", "[1]", "the body must be a JSON object"},
                {"/v1/text/detect", "", "the body must be a JSON object"},
                {"/v1/text/detect", "\"text\"", "the body must be a JSON object"},
            };
            for (const auto& item : refused)
            {
                SCOPED_TRACE(item.body);
                const answer a = post(item.path, item.body, false);
                EXPECT_EQ(a.status, 400);
                EXPECT_EQ(a.body.member("error").string_or(""), item.message);
                EXPECT_EQ(a.body.member("code").string_or(""), "bad_request");
            }
            // A string "false" is no boolean: the setting (tags) decides.
            const answer setting = post("/v1/text/anonymize", "{\"text\":\"" + text + "\",\"tags\":\"false\"}", false);
            EXPECT_NE(setting.body.member("text").string_or("").find("[["), std::string::npos);
            EXPECT_EQ(post("/v1/text/restore", "{\"text\":\"plain\"}", false).status, 200);
        }

        TEST_F(service_routes, name_routes_take_a_name_alone)
        {
            EXPECT_TRUE(is_name_alone(std::string(1024, 'n')));
            EXPECT_TRUE(is_name_alone("r\xc3\xa9sum\xc3\xa9 Fran\xc3\xa7oise.docx"));
            for (const std::string& name : {std::string(1025, 'n'), std::string(), std::string("."),
                                            std::string(".."), std::string("a/b"), std::string("a\\b"),
                                            std::string("a\tb"), std::string("a\nb")})
            {
                SCOPED_TRACE(name.substr(0, 10));
                EXPECT_FALSE(is_name_alone(name));
                json body;
                body["name"] = json(name);
                const answer a = post("/v1/names/anonymize", body.dump(), false);
                EXPECT_EQ(a.status, 400);
                EXPECT_EQ(a.body.member("error").string_or(""), "the name must be a name alone, of 1024 bytes at most");
            }
            EXPECT_EQ(post("/v1/names/restore", "{\"name\":5}", false).status, 400);
            const answer plain = post("/v1/names/restore", "{\"name\":\"report.txt\"}", false);
            EXPECT_EQ(plain.status, 200);
            EXPECT_EQ(plain.text, "{\"name\":\"report.txt\"}");
            const answer named = post("/v1/names/anonymize", "{\"name\":\"claire.dubois@example.org.txt\"}", false);
            ASSERT_EQ(named.status, 200) << named.text;
            const std::string protected_name = named.body.member("name").string_or("");
            EXPECT_EQ(protected_name.find("claire.dubois"), std::string::npos) << protected_name;
            json back;
            back["name"] = json(protected_name);
            EXPECT_EQ(post("/v1/names/restore", back.dump(), false).body.member("name").string_or(""),
                      "claire.dubois@example.org.txt");
        }

        TEST_F(service_routes, a_file_protected_with_tags_is_restored_from_its_tags_through_the_real_engine)
        {
            const std::string original = "Dear Claire Dubois,\nplease call +33 1 42 68 53 00 or write to "
                                         "claire.dubois@example.org.\n";
            auto c = client();
            auto protect = c.Post("/v1/anonymize?name=letter.txt&record=false&tags=true", local_host, original,
                                  "text/plain");
            ASSERT_TRUE(protect);
            ASSERT_EQ(protect->status, 200) << protect->body;
            EXPECT_EQ(protect->body.find("claire.dubois@example.org"), std::string::npos);
            EXPECT_EQ(protect->get_header_value("X-Morvantel-record"), "0");
            auto restored = c.Post("/v1/restore?name=" + protect->get_header_value("X-Morvantel-Name"), local_host,
                                   protect->body, "text/plain");
            ASSERT_TRUE(restored);
            ASSERT_EQ(restored->status, 200) << restored->body;
            EXPECT_EQ(restored->body, original);
            EXPECT_EQ(restored->get_header_value("X-Morvantel-restored"), "tags");
            EXPECT_EQ(restored->get_header_value("X-Morvantel-record"), "0");
            EXPECT_EQ(restored->get_header_value("X-Morvantel-Name"), "letter.txt");
            // A file the engine finds nothing to give back in is no protected file.
            auto unknown = c.Post("/v1/restore?name=x.txt", local_host, "nothing protected here\n", "text/plain");
            ASSERT_TRUE(unknown);
            EXPECT_EQ(unknown->status, 404) << unknown->body;
            EXPECT_NE(unknown->body.find("\"code\":\"not_protected\""), std::string::npos);
        }

        TEST_F(service_routes, lookup_finds_records_by_digest_or_object_and_tells_of_forgotten_ones)
        {
            EXPECT_EQ(get("/v1/lookup", false).text, "{\"known\":false}");
            file_record r;
            r.source = "web";
            r.original_name = "a.txt";
            r.output_name = "p-a.txt";
            r.output_sha256 = std::string(64, 'a');
            r.object_id = std::string(32, 'b');
            r.kind = "txt";
            const std::int64_t id = db().add_file(r);
            const answer exact = get("/v1/lookup?sha256=" + std::string(64, 'A'), false);
            EXPECT_EQ(exact.text, "{\"known\":true,\"record\":" + std::to_string(id) +
                                      ",\"output_name\":\"p-a.txt\",\"exact\":true}");
            const answer by_object =
                get("/v1/lookup?sha256=" + std::string(64, 'c') + "&object_id=" + std::string(32, 'B'), false);
            EXPECT_TRUE(by_object.body.member("known").flag);
            EXPECT_FALSE(by_object.body.member("exact").flag);
            ASSERT_TRUE(service_.forget_record(id, "forgotten"));
            const answer forgotten = get("/v1/lookup?sha256=" + std::string(64, 'a'), false);
            EXPECT_FALSE(forgotten.body.member("known").flag);
            EXPECT_EQ(forgotten.body.member("forgotten").member("reason").string_or(""), "forgotten");
            EXPECT_EQ(forgotten.body.member("forgotten").member("time").string_or("").size(), 20u);
        }

        TEST_F(service_routes, record_routes_page_locate_download_and_forget)
        {
            std::vector<std::int64_t> ids;
            for (int i = 0; i < 3; ++i) ids.push_back(record_of("original " + std::to_string(i)));
            const struct
            {
                const char* query;
                std::size_t count;
            } pages[] = {{"", 3}, {"?limit=0", 1}, {"?limit=-5", 1}, {"?limit=abc", 1}, {"?limit=5000", 3},
                         {"?offset=10", 0}, {"?offset=-1", 3}, {"?source=drive", 0}, {"?source=web&limit=2", 2}};
            for (const auto& page : pages)
            {
                SCOPED_TRACE(page.query);
                const answer a = get(std::string("/v1/records") + page.query);
                ASSERT_EQ(a.status, 200);
                EXPECT_EQ(a.body.member("records").size(), page.count);
                EXPECT_EQ(a.body.member("total").integer_or(-1),
                          std::string(page.query).find("drive") != std::string::npos ? 0 : 3);
            }
            EXPECT_EQ(get("/v1/records").body.member("records").items()[0].member("id").integer_or(0), ids[2]);

            const std::string location = "/v1/records/" + std::to_string(ids[0]) + "/location";
            const struct
            {
                std::string body;
                std::string object_id;
                std::string path;
            } places[] = {
                {"{\"object_id\":\"" + std::string(32, 'A') + "\",\"path\":\"C:\\\\x\"}", std::string(32, 'a'),
                 "C:\\x"},
                {"{\"object_id\":\"" + std::string(31, 'a') + "\",\"path\":\"p\"}", "", "p"},
                {"{\"object_id\":\"" + std::string(31, 'a') + "g\"}", "", ""},
            };
            for (const auto& place : places)
            {
                SCOPED_TRACE(place.body);
                const answer a = post(location, place.body);
                EXPECT_EQ(a.status, 200);
                EXPECT_EQ(a.text, "{}");
                file_record row;
                ASSERT_TRUE(db().file_by_id(ids[0], row));
                EXPECT_EQ(row.object_id, place.object_id);
                EXPECT_EQ(row.path, place.path);
            }
            EXPECT_EQ(post(location, "[]").status, 400);
            EXPECT_EQ(post("/v1/records/999/location", "{}").body.member("code").string_or(""), "not_found");

            auto c = client();
            auto original = c.Get("/v1/records/" + std::to_string(ids[1]) + "/original", headers(true));
            ASSERT_TRUE(original);
            ASSERT_EQ(original->status, 200) << original->body;
            EXPECT_EQ(original->body, "original 1");
            EXPECT_EQ(original->get_header_value("X-Morvantel-record"), std::to_string(ids[1]));
            EXPECT_FALSE(original->has_header("X-Morvantel-Report"));
            const answer as_json = get("/v1/records/" + std::to_string(ids[1]) + "/original?format=json");
            EXPECT_EQ(as_json.body.member("data").string_or(""), base64_encode("original 1"));
            EXPECT_EQ(as_json.body.members().front().name, "record");

            // A record id past 64 bits is no record, never another one.
            for (const std::string& path : {"/v1/records/18446744073709551617/original",
                                            "/v1/records/99999999999999999999999999/original",
                                            "/v1/records/0/original", "/v1/records/42/original"})
            {
                SCOPED_TRACE(path);
                EXPECT_EQ(get(path).status, 404);
            }
            EXPECT_EQ(record_id_of("18446744073709551617"), INT64_MAX);
            EXPECT_EQ(get("/v1/records/x/original").status, 404);
            EXPECT_EQ(get("/v1/records/42/").status, 404);
            EXPECT_EQ(remove("/v1/records/18446744073709551616").status, 404);
            EXPECT_TRUE(exists(ids[0]));

            // The vault blob gone: the download is no record.
            file_record row;
            ASSERT_TRUE(db().file_by_id(ids[2], row));
            fs::remove(vault().path_of(row.original_blob));
            EXPECT_EQ(get("/v1/records/" + std::to_string(ids[2]) + "/original").status, 404);

            EXPECT_EQ(remove("/v1/records/" + std::to_string(ids[0])).status, 200);
            EXPECT_EQ(remove("/v1/records/" + std::to_string(ids[0])).status, 404);
            EXPECT_FALSE(exists(ids[0]));
        }

        TEST_F(service_routes, downloading_an_original_waits_for_a_worker_slot)
        {
            const std::int64_t id = record_of();
            size_worker_slots(service_.slots(), 0);
            close_worker_slots(service_.slots());
            const answer a = get("/v1/records/" + std::to_string(id) + "/original");
            EXPECT_EQ(a.status, 503);
            EXPECT_EQ(a.body.member("code").string_or(""), "busy");
        }

        TEST(record_objects, removal_and_forgetting_times)
        {
            file_record r;
            r.id = 7;
            r.created = 1800000000;
            EXPECT_EQ(record_to_json(r, 45).member("removed").string_or("x"), "");
            EXPECT_EQ(record_to_json(r, 45).member("forgotten").string_or("x"), "");
            r.removed = 1800000000;
            EXPECT_EQ(record_to_json(r, 45).member("removed").string_or(""), "2027-01-15T08:00:00Z");
            EXPECT_EQ(record_to_json(r, 45).member("forgotten").string_or(""), "2027-03-01T08:00:00Z");
            EXPECT_EQ(record_to_json(r, 0).member("forgotten").string_or("x"), "");
            std::vector<std::string> names;
            const json whole = record_to_json(r, 1);
            for (const json_member& m : whole.members()) names.push_back(m.name);
            EXPECT_EQ(names, (std::vector<std::string>{"id", "created", "source", "original_name", "output_name",
                                                       "original_size", "output_size", "kind", "output_sha256",
                                                       "object_id", "path", "tags", "removed", "forgotten"}));
            EXPECT_EQ(signed_parameter("  -12x"), -12);
            EXPECT_EQ(signed_parameter("x12"), 0);
            EXPECT_EQ(leading_number("12abc"), 12);
        }

        TEST_F(service_routes, terms_and_columns_are_read_replaced_stored_and_refused_whole)
        {
            const answer fresh = get("/v1/terms");
            EXPECT_EQ(fresh.status, 200);
            EXPECT_EQ(fresh.text.substr(0, 36), "{\"terms\":[],\"max\":100,\"max_length\":2");
            EXPECT_EQ(fresh.body.member("types").size(), 8u);
            EXPECT_EQ(get("/v1/columns").body.member("types").size(), 20u);

            const answer set = put("/v1/terms", "{\"terms\":[{\"term\":\"  Projet Hermine \"},"
                                                "{\"term\":\"Zorglub\",\"type\":\"PERSON\",\"case_sensitive\":true}]}");
            ASSERT_EQ(set.status, 200) << set.text;
            const std::string expected = "[{\"term\":\"Projet Hermine\",\"type\":\"ORG\",\"case_sensitive\":false},"
                                         "{\"term\":\"Zorglub\",\"type\":\"PERSON\",\"case_sensitive\":true}]";
            EXPECT_EQ(set.text, "{\"terms\":" + expected + "}");
            EXPECT_EQ(get("/v1/terms").body.member("terms").dump(), expected);
            EXPECT_EQ(db().get_value("imposed_terms"), expected);
            // The engine protects the imposed term now.
            const answer text = post("/v1/text/anonymize", "{\"text\":\"Le Projet Hermine avance.\"}", false);
            EXPECT_EQ(text.body.member("text").string_or("").find("Hermine"), std::string::npos);

            const struct
            {
                const char* body;
                const char* code;
                const char* index;
            } refused[] = {
                {"{}", "terms_invalid", nullptr},
                {"{\"terms\":null}", "terms_invalid", nullptr},
                {"{\"terms\":[{\"term\":\"a1\"},{\"term\":\"b2\"},{\"term\":\"c3\",\"type\":\"NOPE\"}]}", "terms_type",
                 "2"},
            };
            for (const auto& item : refused)
            {
                SCOPED_TRACE(item.body);
                const answer a = put("/v1/terms", item.body);
                EXPECT_EQ(a.status, 400);
                EXPECT_EQ(a.body.member("code").string_or(""), item.code);
                if (item.index) EXPECT_EQ(a.body.member("args").member("index").string_or(""), item.index);
                else EXPECT_FALSE(a.body.has_member("args"));
            }
            EXPECT_EQ(put("/v1/terms", "[]").body.member("code").string_or(""), "bad_request");
            EXPECT_EQ(db().get_value("imposed_terms"), expected);

            EXPECT_EQ(put("/v1/terms", "{\"terms\":[]}").text, "{\"terms\":[]}");
            EXPECT_EQ(db().get_value("imposed_terms"), "[]");
            const answer columns = put("/v1/columns", "{\"columns\":[{\"column\":\"Nom\"}]}");
            EXPECT_EQ(columns.text, "{\"columns\":[{\"column\":\"Nom\",\"type\":\"PERSON\"}]}");
            const std::vector<std::string> lines = logged();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] terms: 0 imposed term(s) set"), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] columns: 1 imposed column(s) set"), lines.end());
        }

        TEST_F(service_routes, a_list_the_database_cannot_store_leaves_the_engine_and_the_service_as_they_were)
        {
            ASSERT_EQ(put("/v1/terms", "{\"terms\":[{\"term\":\"Projet Hermine\"}]}").status, 200);
            db().exec("PRAGMA query_only = ON");
            const answer refused = put("/v1/terms", "{\"terms\":[{\"term\":\"bicyclette\"}]}");
            db().exec("PRAGMA query_only = OFF");
            EXPECT_EQ(refused.status, 500);
            EXPECT_EQ(refused.body.member("code").string_or(""), "database");
            EXPECT_EQ(refused.body.member("error").string_or("").rfind("database: ", 0), 0u) << refused.text;
            EXPECT_EQ(get("/v1/terms").body.member("terms").dump(),
                      "[{\"term\":\"Projet Hermine\",\"type\":\"ORG\",\"case_sensitive\":false}]");
            // The engine was given the former list back.
            const std::string text =
                post("/v1/text/anonymize", "{\"text\":\"Projet Hermine et bicyclette.\"}", false)
                    .body.member("text")
                    .string_or("");
            EXPECT_EQ(text.find("Hermine"), std::string::npos) << text;
            EXPECT_NE(text.find("bicyclette"), std::string::npos) << text;
        }

        TEST_F(service_routes, settings_are_shown_with_the_proxy_password_masked_and_changed_member_by_member)
        {
            host_settings out;
            ASSERT_TRUE(service_.settings_holder()->save(
                [](host_settings& s) { s.proxy = "http://user:s3cret@proxy.test:3128"; }, out));
            const answer shown = get("/v1/settings");
            EXPECT_EQ(shown.body.member("proxy").string_or(""), "http://user:********@proxy.test:3128");
            EXPECT_EQ(shown.text.find("s3cret"), std::string::npos);
            EXPECT_FALSE(shown.body.has_member("feed_url"));

            // The shown settings sent back keep the password.
            json back = shown.body;
            back["removed_days"] = json(30);
            const answer kept = put("/v1/settings", back.dump());
            ASSERT_EQ(kept.status, 200) << kept.text;
            EXPECT_FALSE(kept.body.member("restart").flag);
            EXPECT_EQ(service_.settings().proxy, "http://user:s3cret@proxy.test:3128");
            EXPECT_EQ(service_.settings().removed_days, 30);
            EXPECT_EQ(read_all(service_.settings_holder()->path()).find("s3cret"), std::string::npos);

            const struct
            {
                const char* body;
                const char* code;
                const char* args;
            } refused[] = {
                {"{\"port\":80}", "settings_value", "{\"field\":\"port\",\"min\":\"1024\",\"max\":\"65535\"}"},
                {"{\"port\":8444.5}", "settings_value", "{\"field\":\"port\",\"min\":\"1024\",\"max\":\"65535\"}"},
                {"{\"port\":\"8444\"}", "settings_value", "{\"field\":\"port\",\"min\":\"1024\",\"max\":\"65535\"}"},
                {"{\"drive_letter\":\"c\"}", "settings_drive", nullptr},
                {"{\"drive_letter\":5}", "settings_drive", nullptr},
                {"{\"language\":\"EN\"}", "settings_value", "{\"field\":\"language\"}"},
                {"{\"language\":\"en fr\"}", "settings_value", "{\"field\":\"language\"}"},
                {"{\"feed_url\":\"http://updates.test/feed.json\"}", "settings_publication", nullptr},
                {"{\"feed_url\":\"\"}", "settings_publication", nullptr},
                {"{\"proxy\":\"not a proxy\"}", "settings_publication", nullptr},
                {"{\"tags\":\"true\"}", "settings_value", "{\"field\":\"tags\"}"},
                {"{\"max_file_mb\":2048,\"history_mb\":1024}", "settings_value",
                 "{\"field\":\"history_mb\",\"min\":\"2048\",\"max\":\"1048576\"}"},
                {"[1]", "bad_request", nullptr},
            };
            const host_settings before = service_.settings();
            for (const auto& item : refused)
            {
                SCOPED_TRACE(item.body);
                const answer a = put("/v1/settings", item.body);
                EXPECT_EQ(a.status, 400);
                EXPECT_EQ(a.body.member("code").string_or(""), item.code);
                if (item.args) EXPECT_EQ(a.body.member("args").dump(), item.args);
                else EXPECT_FALSE(a.body.has_member("args"));
            }
            EXPECT_EQ(service_.settings(), before);

            const answer same = put("/v1/settings", "{\"port\":8444,\"drive_letter\":\"d\",\"proxy\":\"none\","
                                                    "\"foo\":1,\"restart\":true}");
            ASSERT_EQ(same.status, 200) << same.text;
            EXPECT_EQ(same.body.member("drive_letter").string_or(""), "D");
            EXPECT_FALSE(same.body.has_member("foo"));
            EXPECT_TRUE(same.body.member("restart").flag);  // the letter and the proxy changed
            EXPECT_TRUE(service_.restart_requested());
        }

        TEST_F(service_routes, an_empty_change_rewrites_the_settings_without_a_restart)
        {
            const answer a = put("/v1/settings", "{}");
            ASSERT_EQ(a.status, 200);
            EXPECT_FALSE(a.body.member("restart").flag);
            EXPECT_FALSE(service_.restart_requested());
            const answer port = put("/v1/settings", "{\"port\":9000}");
            EXPECT_TRUE(port.body.member("restart").flag);
            EXPECT_TRUE(service_.restart_requested());
        }

        TEST_F(service_routes, the_key_is_exported_and_an_import_replaces_it_only_on_an_empty_installation)
        {
            const struct
            {
                const char* body;
                int status;
                const char* code;
            } exports[] = {
                {"{}", 422, "passphrase_short"},
                {"{\"passphrase\":12345678901}", 422, "passphrase_short"},
                {"{\"passphrase\":\"elevenbytes\"}", 422, "passphrase_short"},
                {"{\"passphrase\":\"twelve bytes\"}", 200, nullptr},
                {"{\"passphrase\":\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"}", 200, nullptr},
                {"[]", 400, "bad_request"},
            };
            std::string exported;
            for (const auto& item : exports)
            {
                SCOPED_TRACE(item.body);
                const answer a = post("/v1/key/export", item.body);
                EXPECT_EQ(a.status, item.status) << a.text;
                if (item.code) EXPECT_EQ(a.body.member("code").string_or(""), item.code);
                else if (exported.empty()) exported = a.body.member("key").string_or("");
            }
            ASSERT_FALSE(exported.empty());
            EXPECT_EQ(exported.back(), '\n');
            std::string key, reason;
            ASSERT_TRUE(import_master_key(exported, "twelve bytes", key, reason)) << reason;
            EXPECT_EQ(key, std::string(32, 'm'));

            const std::string other = export_master_key(std::string(32, 'n'), "another passphrase");
            json import_body;
            import_body["key"] = json(other);
            import_body["passphrase"] = json("another passphrase");

            const std::int64_t id = record_of();
            const answer not_empty = post("/v1/key/import", import_body.dump());
            EXPECT_EQ(not_empty.status, 422);
            EXPECT_EQ(not_empty.body.member("code").string_or(""), "import_not_empty");
            ASSERT_TRUE(service_.forget_record(id, ""));

            json wrong = import_body;
            wrong["passphrase"] = json("not the passphrase");
            const answer failed = post("/v1/key/import", wrong.dump());
            EXPECT_EQ(failed.status, 422);
            EXPECT_EQ(failed.body.dump(), "{\"error\":\"wrong passphrase, or a damaged export\",\"code\":\"import_failed\"}");
            EXPECT_FALSE(service_.restart_requested());

            const std::string keys = join_path(service_.data_folder(), "keys");
            bool created = false;
            std::string current;
            ASSERT_TRUE(load_or_create_master_key(keys, current, created, reason)) << reason;
            const answer imported = post("/v1/key/import", import_body.dump());
            ASSERT_EQ(imported.status, 200) << imported.text;
            EXPECT_EQ(imported.text, "{}");
            EXPECT_TRUE(service_.restart_requested());
            EXPECT_TRUE(service_.key_import_pending());
            std::string loaded;
            ASSERT_TRUE(load_or_create_master_key(keys, loaded, created, reason));
            EXPECT_EQ(loaded, std::string(32, 'n'));
            // The replaced key waits beside it until a start works with the new one.
            EXPECT_TRUE(has_previous_master_key(keys));

            for (const char* path : {"/v1/key/export", "/v1/key/import"})
            {
                SCOPED_TRACE(path);
                const answer a = post(path, std::string(path).find("export") != std::string::npos
                                                ? "{\"passphrase\":\"twelve bytes\"}"
                                                : import_body.dump());
                EXPECT_EQ(a.status, 422);
                EXPECT_EQ(a.body.member("code").string_or(""), "stopping");
            }
            // A start that cannot use the new key puts the replaced one back.
            ASSERT_TRUE(restore_previous_master_key(keys, reason)) << reason;
            EXPECT_FALSE(has_previous_master_key(keys));
            ASSERT_TRUE(load_or_create_master_key(keys, loaded, created, reason));
            EXPECT_EQ(loaded, current);
        }

        TEST_F(service_routes, an_import_waits_for_the_protections_under_way_and_exports_differ)
        {
            std::string first, second;
            user_error error;
            ASSERT_TRUE(service_.export_key("twelve bytes", first, error));
            ASSERT_TRUE(service_.export_key("twelve bytes", second, error));
            EXPECT_NE(first, second);  // a fresh salt and counter block each time

            const std::string other = key_export_detail::export_master_key(std::string(32, 'n'), "passphrase 12", 100000);
            std::shared_lock<class operations_lock> protection(service_.operations_lock());
            auto import = std::async(std::launch::async, [&] {
                user_error refusal;
                return service_.import_key(other, "passphrase 12", refusal);
            });
            EXPECT_EQ(import.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            EXPECT_FALSE(service_.key_import_pending());
            protection.unlock();
            EXPECT_TRUE(import.get());
            EXPECT_TRUE(service_.key_import_pending());
            // A protection after the import refuses until the restart.
            std::string name;
            EXPECT_FALSE(service_.anonymize_name("Alice.txt", name, error));
            EXPECT_EQ(error.code, "stopping");
        }

        TEST_F(service_routes, restart_updates_and_documentation_routes)
        {
            EXPECT_EQ(get("/v1/updates", false).status, 200);
            EXPECT_EQ(post("/v1/updates/check", "").status, 202);
            const answer apply = post("/v1/updates/apply", "");
            EXPECT_EQ(apply.status, 409);
            EXPECT_EQ(apply.text, "{\"error\":\"no update is ready\",\"code\":\"update_not_ready\"}");
            EXPECT_FALSE(service_.restart_requested());
            auto c = client();
            auto docs = c.Get("/docs", local_host);
            ASSERT_TRUE(docs);
            EXPECT_EQ(docs->status, 302);
            EXPECT_EQ(docs->get_header_value("Location"), "/docs/");
            const answer restart = post("/v1/restart", "");
            EXPECT_EQ(restart.status, 200);
            EXPECT_EQ(restart.text, "{}");
            EXPECT_TRUE(service_.restart_requested());
        }

        TEST_F(service_routes, chunked_bodies_meet_their_route_limit_and_errors_close_without_keep_alive)
        {
            const std::string head = "Host: localhost:8444\r\nX-Morvantel-Admin: " + token_ +
                                     "\r\nTransfer-Encoding: chunked\r\n\r\n";
            std::string chunked;
            const std::string piece(1 << 20, ' ');
            for (int i = 0; i <= 16; ++i) chunked += "100000\r\n" + piece + "\r\n";
            chunked += "0\r\n\r\n";
            for (const char* target : {"PUT /v1/terms", "POST /v1/text/detect", "POST /v1/restart"})
            {
                SCOPED_TRACE(target);
                const std::string text = send_raw(std::string(target) + " HTTP/1.1\r\n" + head + chunked);
                EXPECT_EQ(text.substr(0, 12), "HTTP/1.1 413");
                EXPECT_NE(text.find("\"mb\":\"16\""), std::string::npos);
            }
            EXPECT_FALSE(service_.restart_requested());
            // A body for a path no route serves is not read.
            const std::string unknown = send_raw("POST /v1/nothing HTTP/1.1\r\n" + head + chunked);
            EXPECT_EQ(unknown.substr(0, 12), "HTTP/1.1 404");
            // One Connection: close, and no Keep-Alive terms beside it.
            const std::string error = send_raw("GET /v1/events HTTP/1.1\r\nHost: localhost:8444\r\n\r\n");
            EXPECT_EQ(error.substr(0, 12), "HTTP/1.1 401");
            EXPECT_EQ(error.find("Keep-Alive"), std::string::npos) << error;
            const std::size_t close = error.find("Connection: close");
            EXPECT_NE(close, std::string::npos);
            EXPECT_EQ(error.find("Connection:", close + 1), std::string::npos);
            // A good answer keeps the connection with the library's terms.
            const std::string good =
                send_raw("GET /v1/health HTTP/1.1\r\nHost: localhost:8444\r\nConnection: close\r\n\r\n");
            EXPECT_EQ(good.substr(0, 12), "HTTP/1.1 200");
        }

        TEST_F(service_routes, the_web_folder_is_served_at_the_root_with_revalidation_and_its_policies)
        {
            const struct
            {
                const char* path;
                int status;
                const char* body;
                const char* policy_start;
            } files[] = {
                {"/", 200, "<!doctype html><title>app</title>", "default-src 'self'; img-src 'self' data: blob:"},
                {"/index.html", 200, "<!doctype html><title>app</title>", "default-src 'self'; img-src 'self' data: blob:"},
                {"/docs/", 200, "<!doctype html><title>docs</title>", "default-src 'self'; img-src 'self' data:; style"},
                {"/openapi.json", 200, "{}", "default-src 'self'; img-src 'self' data: blob:"},
            };
            auto c = client();
            for (const auto& file : files)
            {
                SCOPED_TRACE(file.path);
                auto answer = c.Get(file.path, local_host);
                ASSERT_TRUE(answer);
                EXPECT_EQ(answer->status, file.status);
                EXPECT_EQ(answer->body, file.body);
                EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-cache");
                EXPECT_EQ(answer->get_header_value("Content-Security-Policy").rfind(file.policy_start, 0), 0u);
                EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
            }
            EXPECT_EQ(c.Get("/openapi.json", local_host)->get_header_value("Content-Type"), "application/json");
            // Paths that climb out of the folder are never served from the disk.
            for (const char* path : {"/../secret.txt", "/docs/../../secret.txt", "/%2e%2e/secret.txt", "/nothing.html"})
            {
                SCOPED_TRACE(path);
                const std::string text =
                    send_raw(std::string("GET ") + path + " HTTP/1.1\r\nHost: localhost:8444\r\n\r\n");
                EXPECT_EQ(text.substr(0, 12), "HTTP/1.1 404");
                EXPECT_EQ(text.find("outside the web folder"), std::string::npos);
            }
            // HEAD answers the file's headers; no route under /v1/ is shadowed.
            auto head = c.Head("/index.html", local_host);
            ASSERT_TRUE(head);
            EXPECT_EQ(head->status, 200);
            EXPECT_EQ(get("/v1/health", false).status, 200);
        }

        TEST_F(service_routes, a_missing_web_folder_is_logged_and_the_interface_works_on)
        {
            service other((box_ / "other-data").string());
            other.set_install_folder((box_ / "nowhere").string());
            route_server routes(other);
            const std::vector<std::string> lines = logged();
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "[warning] http: no web folder at " + (box_ / "nowhere/web").string()),
                      lines.end());
            httplib::Client c("127.0.0.1", routes.port());
            auto root = c.Get("/", local_host);
            ASSERT_TRUE(root);
            EXPECT_EQ(root->status, 404);
            EXPECT_EQ(c.Get("/v1/health", local_host)->status, 200);
        }
    }
}
