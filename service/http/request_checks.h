// The checks made around every request: the Host and Origin must name this
// server, a declared body must fit its route, administration routes need
// the token, and every answer leaves with the security headers.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace morvantel
{
    class service;

    // The body limit of every route but the two file routes.
    inline constexpr std::uint64_t small_body_limit = 16777216;

    std::string to_lower_ascii(std::string_view text);
    bool host_is_local(std::string_view host, int port);
    bool origin_is_local(std::string_view origin, int port);
    // A Content-Length of decimal digits alone that fits 64 bits; none for
    // anything else (sign, blanks, letters, empty, too many digits).
    std::optional<std::uint64_t> parse_content_length(std::string_view text);
    // The largest body the route of that path takes.
    std::uint64_t body_limit(const service& owner, const std::string& path);
    // The refusal of a body above limit: 413 file_too_large with args.mb.
    void reply_too_large(httplib::Response& response, std::uint64_t limit);

    // Writes a plain-text refusal and ends the connection.
    void reply_and_close(httplib::Response& response, int status, const std::string& message);

    // The pre-routing handler: Host, Origin and declared size.
    class pre_routing
    {
    public:
        pre_routing(int port, const service* owner) : port_(port), owner_(owner) {}
        httplib::Server::HandlerResponse operator()(const httplib::Request& request, httplib::Response& response) const;

    private:
        int port_;
        const service* owner_;
    };

    void post_routing(const httplib::Request& request, httplib::Response& response);
    void exception_answer(const httplib::Request& request, httplib::Response& response, std::exception_ptr error);
    // True when the request carries the service's administration token;
    // false after the 401 answer.
    bool check_admin_token(const service& owner, const httplib::Request& request, httplib::Response& response);
}
