// A stand-in of the service's routes that the tray uses, over HTTPS with an
// authority of the test written where the clients look for it, noting every
// request; the data folder's settings and token name it.
#pragma once

#include "tests/clients/tray/tray_fixture.h"
#include "tests/service/outbound/local_servers.h"

#include <httplib.h>

#include <map>

namespace morvantel::testing
{
    namespace fs = std::filesystem;

    // Serves canned JSON over HTTPS on a local port and notes each request its routes handle, so
    // that a test can compare what the client asked. The constructor makes the certificates, sets
    // the routes, starts the server and then writes the authority, port and token into the data
    // folder, so a client has to read its settings after that. Handlers run on the server's
    // threads while the test changes answers and takes requests, and one mutex guards both
    // collections. Check ready() before anything else: without certificates there is no server for
    // stop() and port() to use.
    struct seen_request
    {
        std::string method;
        std::string path;
        std::string body;
        std::string token;
    };

    class stand_in
    {
    public:
        explicit stand_in(const fs::path& folder)
        {
            fs::create_directories(folder);
            ready_ = outbound_test::make_openssl_authority(folder) &&
                     outbound_test::make_openssl_leaf(folder, "server", "DNS:localhost");
            if (!ready_)
                return;
            server_ = std::make_unique<outbound_test::library_server>((folder / "server.crt").string(),
                                                                      (folder / "server.key").string());
            auto& routes = server_->routes();
            // The tray's kept connection does not hold up the stand-in's end.
            routes.set_keep_alive_timeout(1);
            // Makes a route's handler from its default answer. The handler keeps its own copies of
            // status and body because it runs long after this call has returned.
            const auto answer = [this](int status, std::string body) {
                return [this, status, body](const httplib::Request& q, httplib::Response& a) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    // The path of the request comes without its query, so `since` is put back for
                    // the note: "/v1/events?since=7". It is the one parameter noted.
                    std::string path = q.path;
                    if (!q.params.empty())
                        path += "?since=" + q.get_param_value("since");
                    seen_.push_back({q.method, path, q.body, q.get_header_value("X-Morvantel-Admin")});
                    // An answer from set_answer wins over the default. The search uses the path
                    // without the query, so one entry for "/v1/events" serves every value of
                    // `since`.
                    const auto set = answers_.find(q.path);
                    a.status = set == answers_.end() ? status : set->second.first;
                    a.set_content(set == answers_.end() ? body : set->second.second, "application/json");
                };
            };
            routes.Get("/v1/info", answer(200, R"({"version":"1.0.11","drive":{"letter":"M","mounted":true},"records":3})"));
            routes.Get("/v1/updates", answer(200, R"({"state":"idle"})"));
            routes.Get("/v1/events", answer(200, R"({"events":[{"id":7,"kind":"dropped"}]})"));
            routes.Post("/v1/updates/check", answer(202, R"({"state":"checking"})"));
            routes.Post("/v1/updates/apply", answer(409, R"({"error":"no update is ready","code":"update_not_ready"})"));
            routes.Post("/v1/restart", answer(200, R"({"restarting":true})"));
            server_->start();
            const fs::path data = data_folder();
            write_text(data / "certificates/morvantel-authority.crt", read_all(folder / "ca.crt"));
            write_text(data / "settings.json", "{\"port\": " + std::to_string(server_->port()) + "}");
            // The line break belongs to the file only; the tray's requests carry "tok123" without
            // it.
            write_text(data / "admin.token", "tok123\n");
        }

        bool ready() const { return ready_; }
        // Answers this route so from now on.
        void set_answer(const std::string& path, int status, const std::string& body)
        {
            // Status and body change together under the lock, so no request gets the new status
            // with the old body.
            const std::lock_guard<std::mutex> lock(mutex_);
            answers_[path] = {status, body};
        }
        void stop() { server_->stop(); }
        int port() const { return server_->port(); }
        std::vector<seen_request> taken()
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::vector<seen_request> out;
            // The swap leaves the notes empty, so each call returns only the requests since the
            // one before.
            out.swap(seen_);
            return out;
        }

    private:
        static std::string read_all(const fs::path& path)
        {
            std::ifstream in(path, std::ios::binary);
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }

        bool ready_ = false;
        std::unique_ptr<outbound_test::library_server> server_;
        std::mutex mutex_;
        std::vector<seen_request> seen_;
        std::map<std::string, std::pair<int, std::string>> answers_;
    };
}
