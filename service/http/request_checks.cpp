/*
 * Wraps the routes with checks and common headers. pre_routing tests Host, Origin, load and
 * declared length in that order and ends the request at the first refusal; run_route then calls
 * check_admin_token for the routes that need it. post_routing adds the headers to the finished
 * answer, and exception_answer turns an exception into a logged 500. A request without
 * Content-Length passes the size test here, so a chunked body has to be counted while it is read.
 */
#include "service/http/request_checks.h"

#include "service/core/server_pool.h"
#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/http/answers.h"

#include <limits>
#include <stdexcept>

namespace morvantel
{
    namespace
    {
        // Sent for paths that begin with "/docs". The policy below it serves the other paths: it
        // also admits blob: images, and forbids base addresses and form targets.
        constexpr const char* documentation_policy =
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "connect-src 'self'; frame-ancestors 'none'";
        constexpr const char* application_policy =
            "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

        std::string header_of(const httplib::Request& request, const char* name)
        {
            return request.get_header_value(name);
        }
    }

    // Changes the letters A to Z alone, whatever the locale, so the bytes of UTF-8 text stay as
    // they are.
    std::string to_lower_ascii(std::string_view text)
    {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }

    // The port may be left out, but a port that is given must match. For port 8443, "LOCALHOST"
    // and "[::1]:8443" pass, while "localhost:9000" and an empty host do not.
    bool host_is_local(std::string_view host, int port)
    {
        const std::string value = to_lower_ascii(host);
        const std::string suffix = ":" + std::to_string(port);
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"})
            if (value == name || value == std::string(name) + suffix) return true;
        return false;
    }

    // Unlike the Host, an Origin needs its port: browsers leave it out for the default port 443
    // alone, and the settings take ports from 1024 up. Plain http and the origin "null" are
    // refused.
    bool origin_is_local(std::string_view origin, int port)
    {
        const std::string value = to_lower_ascii(origin);
        const std::string suffix = ":" + std::to_string(port);
        for (const char* name : {"https://localhost", "https://127.0.0.1", "https://[::1]"})
            if (value == std::string(name) + suffix) return true;
        return false;
    }

    std::optional<std::uint64_t> parse_content_length(std::string_view text)
    {
        // Without this test the loop would not run and empty text would count as a length of 0.
        if (text.empty()) return std::nullopt;
        std::uint64_t value = 0;
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        for (char c : text)
        {
            if (c < '0' || c > '9') return std::nullopt;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tested before the multiplication, which would otherwise wrap around to a small
            // length. 18446744073709551615 is accepted; ending in 6 instead, it gives no value.
            if (value > (most - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }

    std::uint64_t body_limit(const service& owner, const std::string& path)
    {
        if (path == "/v1/anonymize" || path == "/v1/restore")
        {
            // A negative setting is raised to 0 before the cast, which would otherwise turn it
            // into a huge unsigned limit.
            const auto mb = static_cast<std::uint64_t>(std::max<std::int32_t>(owner.settings().max_file_mb, 0));
            // One megabyte above the setting: a max_file_mb of 100 lets a body of 101 MB through
            // to the route.
            return (mb + 1) * bytes_per_mb;
        }
        return small_body_limit;
    }

    void reply_too_large(httplib::Response& response, std::uint64_t limit)
    {
        user_error error("the request is larger than the service takes", "file_too_large");
        error.set_arg("mb", std::to_string(limit / bytes_per_mb));
        // The body may still be unread. On a connection kept open, its bytes would be taken for
        // the next request.
        response.set_header("Connection", "close");
        reply_user_error(response, 413, error);
    }

    void reply_and_close(httplib::Response& response, int status, const std::string& message)
    {
        response.status = status;
        response.set_header("Connection", "close");
        response.set_content(message, "text/plain");
    }

    httplib::Server::HandlerResponse pre_routing::operator()(const httplib::Request& request,
                                                            httplib::Response& response) const
    {
        using result = httplib::Server::HandlerResponse;
        // A request without a Host header reads as empty text and is refused too.
        if (!host_is_local(header_of(request, "Host"), port_))
        {
            reply_and_close(response, 421, "misdirected request");
            return result::Handled;
        }
        const std::string origin = header_of(request, "Origin");
        // A missing Origin is accepted, since programs other than browsers usually send none.
        if (!origin.empty() && !origin_is_local(origin, port_))
        {
            reply_and_close(response, 403, "cross-origin requests are refused");
            return result::Handled;
        }
        if (server_pool::answering_busy())
        {
            reply_busy_answer(response);
            return result::Handled;
        }
        if (request.has_header("Content-Length"))
        {
            const std::optional<std::uint64_t> length = parse_content_length(header_of(request, "Content-Length"));
            if (!length)
            {
                response.set_header("Connection", "close");
                reply_error(response, 400, "the Content-Length of the request is not a number", "bad_request");
                return result::Handled;
            }
            const std::uint64_t limit = body_limit(*owner_, request.path);
            // A body of exactly the limit passes.
            if (*length > limit)
            {
                reply_too_large(response, limit);
                return result::Handled;
            }
        }
        // Unhandled lets the library go on to the routes; Handled, returned above, sends the
        // answer as it stands.
        return result::Unhandled;
    }

    void post_routing(const httplib::Request& request, httplib::Response& response)
    {
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Cross-Origin-Opener-Policy", "same-origin");
        response.set_header("Cross-Origin-Resource-Policy", "same-origin");
        const std::string& path = request.path;
        response.set_header("Content-Security-Policy",
                            path.compare(0, 5, "/docs") == 0 ? documentation_policy : application_policy);
        // Keeps the answers of the interface, which can hold records and settings, out of caches.
        if (path.compare(0, 4, "/v1/") == 0) response.set_header("Cache-Control", "no-store");
        // An error answer ends its connection: one "Connection: close", and
        // none of the library's Keep-Alive terms, which would say otherwise.
        if (response.status >= 400)
        {
            // The headers are a multimap and set_header adds an entry, so without the erase an
            // answer from reply_and_close would carry "Connection: close" twice.
            response.headers.erase("Connection");
            response.headers.erase("Keep-Alive");
            response.set_header("Connection", "close");
        }
    }

    void exception_answer(const httplib::Request& request, httplib::Response& response, std::exception_ptr error)
    {
        std::string description = "internal error";
        try
        {
            // Rethrowing is the way to look inside an exception_ptr. A null pointer, or an
            // exception not derived from std::exception, leaves the description at "internal
            // error".
            if (error) std::rethrow_exception(error);
        }
        catch (const std::exception& failure)
        {
            description = failure.what();
        }
        catch (...)
        {
        }
        // The description goes to the log; the client gets a fixed text.
        log_error("http: " + request.method + " " + request.path + ": " + description);
        reply_error(response, 500, "the service could not process the request", "server_error");
    }

    bool check_admin_token(const service& owner, const httplib::Request& request, httplib::Response& response)
    {
        const std::string& token = owner.admin_token();
        const std::string given = header_of(request, "X-Morvantel-Admin");
        // An empty token accepts nobody. The equal length is also what allows the loop below to
        // index given by the positions of token.
        bool accepted = !token.empty() && given.size() == token.size();
        if (accepted)
        {
            unsigned char difference = 0;
            // Collects the differing bits of the whole token instead of stopping at the first
            // mismatch, so the time taken does not depend on where the mismatch lies. One
            // differing byte is enough to leave difference nonzero.
            for (std::size_t i = 0; i < token.size(); ++i)
                difference |= static_cast<unsigned char>(token[i] ^ given[i]);
            accepted = difference == 0;
        }
        if (accepted) return true;
        // run_route makes this check before it reads the body, so the connection ends rather than
        // carry on with unread bytes.
        response.set_header("Connection", "close");
        reply_error(response, 401, "this operation requires the administration token", "authentication");
        return false;
    }
}
