// The only road from the command program and the tray to the service: the
// data folder, port, authority file and token found as the service finds
// them, HTTPS to 127.0.0.1 that trusts nothing but the local authority's
// file, and each answer turned into a JSON value plus an error text.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib
{
    class SSLClient;
    class Result;
}

namespace morvantel
{
    inline constexpr int default_service_port = 8444;
    // admin.token and settings.json are read whole up to these sizes.
    inline constexpr std::uint64_t token_read_limit = 4096;
    inline constexpr std::uint64_t client_settings_limit = 1048576;
    inline constexpr int service_connect_seconds = 3;
    // The tray's kept connection is dropped after this long without use.
    inline constexpr std::int64_t kept_idle_limit_ns = 20000000000;

    // An answer of post_file; header names are lower-cased and a repeated
    // header keeps the value read last.
    struct file_response
    {
        int status = 0;
        std::string body;
        std::map<std::string, std::string> headers;
    };

    class service_client
    {
    public:
        // The tray's one connection for its GETs, shared by the copies of a
        // client.
        struct kept_connection
        {
            kept_connection();
            ~kept_connection();

            std::mutex mutex;
            std::unique_ptr<httplib::SSLClient> client;
            int port = 0;
            std::string authority_file;
            std::int64_t last_use = 0;
            // The monotonic clock in nanoseconds; tests replace it.
            std::function<std::int64_t()> clock;
        };

        service_client();
        service_client(const service_client&) = default;
        service_client& operator=(const service_client&) = default;
        ~service_client();

        void load_configuration();
        // Makes get go through the kept connection (the tray's GETs).
        void keep_get_connection(bool keep) { keep_gets_ = keep; }

        static std::unique_ptr<httplib::SSLClient> make_client(int port, const std::string& authority_file,
                                                               int timeout_seconds);

        // True when the service answered with a status below 400.
        bool get(const std::string& path, json& answer, std::string& error, int timeout_seconds);
        // method "POST", "PUT" or "DELETE".
        bool send_json(const std::string& method, const std::string& path, const json& body, json& answer,
                       std::string& error, int timeout_seconds);
        // True whenever the service answered, whatever the status.
        bool post_file(const std::string& path, std::string_view bytes, file_response& response, std::string& error,
                       int timeout_seconds);
        static bool read_response(const httplib::Result& result, json& answer, std::string& error);

        // "https://127.0.0.1:<port>/", the address the tray opens.
        std::string base_url() const;

        const std::string& data_folder() const { return data_folder_; }
        const std::string& authority_file() const { return authority_file_; }
        const std::string& token() const { return token_; }
        int port() const { return port_; }
        const std::shared_ptr<kept_connection>& kept() const { return kept_; }
        // For tests and for settings the caller already knows.
        void set_endpoint(int port, const std::string& authority_file)
        {
            port_ = port;
            authority_file_ = authority_file;
        }

    private:
        bool get_kept(const std::string& path, json& answer, std::string& error, int timeout_seconds);

        std::string data_folder_;
        std::string authority_file_;
        std::string token_;
        int port_ = default_service_port;
        std::shared_ptr<kept_connection> kept_;
        bool keep_gets_ = false;
    };

    // The bytes of a percent-encoded header value.
    std::string percent_decode_value(std::string_view text);
    // A header of the answer (name in lower case), as the service encoded
    // it (the library has decoded it); empty when absent.
    std::string response_header(const file_response& response, std::string_view name);
}
