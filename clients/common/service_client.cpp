/*
 * Talks to the local service over HTTPS and turns its answers into JSON plus an error text.
 * Construction loads the port, the token and the path of the authority file; requests then send
 * that token and check the service's certificate against that file. A request opens a client of
 * its own through make_client, except that get can go through one connection which the copies of a
 * service_client share under its mutex. The JSON calls end in read_response, while post_file hands
 * back the raw status, body and headers. A reload or a new endpoint counts for the requests that
 * follow it.
 */
#include "clients/common/service_client.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/http_error_text.h"
#include "foundation/paths.h"
#include "platform/percent_decoding.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <cmath>
#include <sys/socket.h>

namespace morvantel
{
    namespace
    {
        std::int64_t monotonic_ns()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }

        // A token file may end in a line break, which must not reach the request header. Text made
        // only of blanks gives an empty string, because begin then meets end.
        std::string trimmed(const std::string& text)
        {
            const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            std::size_t begin = 0;
            std::size_t end = text.size();
            while (begin < end && blank(text[begin]))
                ++begin;
            while (end > begin && blank(text[end - 1]))
                --end;
            return text.substr(begin, end - begin);
        }

        // The port of settings.json: 1..65535, fractions truncated toward
        // zero, anything else the default.
        int port_of(const json& settings)
        {
            const json& port = settings.member("port");
            if (!port.is_number())
                return default_service_port;
            std::int64_t value;
            // The bound keeps the cast inside the range of std::int64_t, outside which it is
            // undefined: 8444.9 becomes 8444, and 1e300 takes the default port.
            if (port.has_integer)
                value = port.integer;
            else if (std::isfinite(port.number) && std::fabs(port.number) <= 9.2e18)
                value = static_cast<std::int64_t>(port.number);
            else
                return default_service_port;
            return value >= 1 && value <= 65535 ? static_cast<int>(value) : default_service_port;
        }

        httplib::Headers admin_headers(const std::string& token)
        {
            return httplib::Headers{{"X-Morvantel-Admin", token}};
        }
    }

    // Defined here, as the destructor is, because the header only declares SSLClient and
    // unique_ptr needs the complete type to destroy it.
    service_client::kept_connection::kept_connection() : clock(monotonic_ns) {}
    service_client::kept_connection::~kept_connection() = default;

    service_client::service_client() : kept_(std::make_shared<kept_connection>())
    {
        // TLS writes go through write(2): a service that closes a connection
        // while a request is written (a refused large body) must give the
        // call an error, not end the program with SIGPIPE.
        static std::once_flag ignored;
        std::call_once(ignored, [] { std::signal(SIGPIPE, SIG_IGN); });
        load_configuration();
    }

    service_client::~service_client() = default;

    void service_client::load_configuration()
    {
        // The qualified name reaches the free function; inside the class the bare name means the
        // getter.
        data_folder_ = morvantel::data_folder();
        authority_file_ = join_path(join_path(data_folder_, "certificates"), "morvantel-authority.crt");
        std::string token;
        // A file that cannot be read leaves the value held before, so a reload keeps the old token
        // or port. On the first load that means an empty token and port 8444.
        if (read_file(join_path(data_folder_, "admin.token"), token, token_read_limit))
            token_ = trimmed(token);
        std::string settings;
        if (read_file(join_path(data_folder_, "settings.json"), settings, client_settings_limit))
            port_ = port_of(json::parse_or_null(settings));
    }

    std::unique_ptr<httplib::SSLClient> service_client::make_client(int port, const std::string& authority_file,
                                                                    int timeout_seconds)
    {
        auto client = std::make_unique<httplib::SSLClient>("localhost", port);
        // The connection goes to 127.0.0.1 while the Host header, the server
        // name and the name check stay "localhost".
        client->set_hostname_addr_map({{"localhost", "127.0.0.1"}});
        client->set_address_family(AF_INET);
        // The authority file is the only trust anchor.
        client->set_ca_cert_path(authority_file, "");
        client->enable_server_certificate_verification(true);
        client->set_connection_timeout(service_connect_seconds, 0);
        client->set_read_timeout(timeout_seconds, 0);
        client->set_write_timeout(timeout_seconds, 0);
        // One request per connection; get_kept turns keep-alive on for the client it shares.
        client->set_keep_alive(false);
        return client;
    }

    // Without an HTTP answer, answer keeps what the caller put in it. With one it is filled even
    // when the status is 400 or more, so the caller can still read the code and arguments of the
    // failure. error is written only on failure.
    bool service_client::read_response(const httplib::Result& result, json& answer, std::string& error)
    {
        if (!result) {
            error = std::string(library_error_text(result.error()));
            return false;
        }
        answer = json::parse_or_null(result->body);
        if (result->status < 400)
            return true;
        // Two shapes are read, {"error":"text"} and {"error":{"message":"text"}}; a 502 with
        // neither gives "status 502".
        if (answer.member("error").is_string())
            error = answer.member("error").text;
        else if (answer.member("error").member("message").is_string())
            error = answer.member("error").member("message").text;
        else
            error = "status " + std::to_string(result->status);
        return false;
    }

    bool service_client::get(const std::string& path, json& answer, std::string& error, int timeout_seconds)
    {
        if (keep_gets_)
            return get_kept(path, answer, error, timeout_seconds);
        const auto client = make_client(port_, authority_file_, timeout_seconds);
        return read_response(client->Get(path.c_str(), admin_headers(token_)), answer, error);
    }

    // The mutex is held for the whole exchange, so GETs through copies of a client run one after
    // the other. The token goes with each request, so a new token needs no new connection.
    bool service_client::get_kept(const std::string& path, json& answer, std::string& error, int timeout_seconds)
    {
        kept_connection& kept = *kept_;
        const std::lock_guard<std::mutex> lock(kept.mutex);
        const std::int64_t now = kept.clock();
        // Copies can hold different ports or authority files, so a connection made for another
        // endpoint is not reused. Exactly 20 seconds without use still keeps it; one nanosecond
        // more drops it.
        if (kept.client &&
            (kept.port != port_ || kept.authority_file != authority_file_ || now - kept.last_use > kept_idle_limit_ns))
            kept.client.reset();
        const httplib::Headers headers = admin_headers(token_);
        httplib::Result result(nullptr, httplib::Error::Unknown);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!kept.client) {
                kept.client = make_client(port_, authority_file_, timeout_seconds);
                kept.client->set_keep_alive(true);
                kept.port = port_;
                kept.authority_file = authority_file_;
            }
            kept.client->set_read_timeout(timeout_seconds, 0);
            kept.client->set_write_timeout(timeout_seconds, 0);
            // Read before the request: a failure on a socket that was already open may only mean
            // that the service closed the idle connection, which is worth one retry on a new one.
            // A new client starts closed, so its failure ends the loop.
            const bool was_open = kept.client->is_socket_open() != 0;
            result = kept.client->Get(path.c_str(), headers);
            kept.last_use = kept.clock();
            if (result)
                break;
            kept.client.reset();
            if (!was_open)
                break;
        }
        return read_response(result, answer, error);
    }

    bool service_client::send_json(const std::string& method, const std::string& path, const json& body,
                                   json& answer, std::string& error, int timeout_seconds)
    {
        if (method != "POST" && method != "PUT" && method != "DELETE") {
            error = "unknown method";
            return false;
        }
        const auto client = make_client(port_, authority_file_, timeout_seconds);
        // A null body is sent as empty text, not as "null"; DELETE sends no body at all.
        const std::string text = body.is_null() ? std::string() : body.dump();
        const httplib::Headers headers = admin_headers(token_);
        if (method == "POST")
            return read_response(client->Post(path.c_str(), headers, text, "application/json"), answer, error);
        if (method == "PUT")
            return read_response(client->Put(path.c_str(), headers, text, "application/json"), answer, error);
        return read_response(client->Delete(path.c_str(), headers), answer, error);
    }

    bool service_client::post_file(const std::string& path, std::string_view bytes, file_response& response,
                                   std::string& error, int timeout_seconds)
    {
        const auto client = make_client(port_, authority_file_, timeout_seconds);
        const httplib::Result result =
            client->Post(path.c_str(), admin_headers(token_), bytes.data(), bytes.size(), "application/octet-stream");
        if (!result) {
            error = std::string(library_error_text(result.error()));
            return false;
        }
        response.status = result->status;
        response.body = result->body;
        // The caller may reuse response, so the headers of an earlier answer have to go.
        response.headers.clear();
        for (const auto& [name, value] : result->headers) {
            // Lower case lets response_header find a name however the service wrote it; its
            // callers must pass the name in lower case.
            std::string lower = name;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            response.headers[lower] = value;
        }
        return true;
    }

    std::string service_client::base_url() const
    {
        return "https://127.0.0.1:" + std::to_string(port_) + "/";
    }

    std::string percent_decode_value(std::string_view text)
    {
        return platform::percent_decode(text);
    }

    std::string response_header(const file_response& response, std::string_view name)
    {
        // The HTTP library percent-decodes header values as it reads them:
        // the value it gives is the text the service encoded, and decoding
        // it again would turn a "%41" of a name into "A".
        const auto found = response.headers.find(std::string(name));
        return found == response.headers.end() ? std::string() : found->second;
    }
}
