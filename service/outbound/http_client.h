// The one way the service reaches web servers outside the computer.
//
// http_get fetches a small document into memory; http_get_range streams a
// download to a receiver, optionally from a byte offset. Around the HTTP
// library's client both add the proxy of proxy_selection.h, a name
// resolution and a connection test under hard time limits that a stop
// interrupts, their own following of redirections (never from https to
// another scheme, at most 5), a size limit, the checks of a ranged answer,
// one User-Agent, and the cancellation of every running request at a stop.
// Certificates are checked against the machine's trusted roots, with the
// host name.
//
// Failures come back as English texts for the caller's own error; nothing
// here raises. The state of the cancellation is process-wide and outlives
// runs of the service: a run starts with reset_downloads and ends with
// cancel_downloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morvantel
{
    // The User-Agent of every outbound request.
    inline constexpr std::string_view outbound_user_agent = "Morvantel/1.0.11";
    // Redirections followed by one request (6 requests in all).
    inline constexpr int outbound_redirect_limit = 5;
    // Name resolution, connection test and the library's own connection.
    inline constexpr int outbound_resolve_seconds = 10;
    inline constexpr int outbound_probe_seconds = 10;
    inline constexpr int outbound_connect_seconds = 10;
    // Read and write limit of a streamed download.
    inline constexpr int outbound_stream_seconds = 30;

    // Gets one chunk of a streamed download; false stops the download.
    using download_receiver = std::function<bool(const char* bytes, std::size_t length)>;

    // GET of url into body: true when the whole body came with status 200
    // and is at most largest_body bytes. read and write time limit in
    // seconds. On failure error holds why and body nothing useful; on
    // success error is unchanged.
    bool http_get(const std::string& url, std::string& body, std::string& error, std::uint64_t largest_body,
                  int time_limit_seconds);

    // GET of the bytes first_byte to last_byte (a negative last_byte for the
    // end) of url, handed to receive in order on the calling thread. total,
    // when given, gets the size of the whole resource the server names (0
    // when it names none). The receiver may see the first bytes of an answer
    // that fails afterwards.
    bool http_get_range(const std::string& url, std::uint64_t first_byte, std::int64_t last_byte,
                        const download_receiver& receive, std::string& error, std::uint64_t* total = nullptr);

    // Makes every running and later request fail with reason, until
    // reset_downloads. Returns at once: the connections under way are
    // stopped from their own short-lived threads.
    void cancel_downloads(const std::string& reason);
    void reset_downloads();
    bool downloads_cancelled();

    // The parts of an address: base is scheme "://" host [":" port], path
    // the rest from the first "/" after "://" ("/" when none). Only http
    // and https; false for anything else.
    bool split_url(std::string_view url, std::string& base, std::string& path);

    // The port a base names, else 443 for https and 80 for http.
    int url_port(std::string_view base);

    // Where a redirection from current to location leads; false with error
    // when it leaves https.
    bool check_redirect(const std::string& current, const std::string& location, std::string& next,
                        std::string& error);
}
