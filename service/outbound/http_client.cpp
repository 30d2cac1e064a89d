/*
 * Fetches over HTTP and HTTPS, either a whole body into a string or a byte range handed to a
 * receiver, and lets another thread cancel. Both fetches run the same loop: begin_request checks
 * the address, picks the proxy, tests that the host answers and builds a client; the request runs,
 * and check_redirect supplies the address of a further round. Name resolution and the connection
 * test poll a shared cancelled flag, while a client busy with its request is stopped through the
 * registry. Once set, the flag refuses new fetches until reset_downloads clears it.
 */
#include "service/outbound/http_client.h"

#include "foundation/http_error_text.h"
#include "service/outbound/proxy_selection.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvantel
{
    namespace
    {
        using client_ref = std::shared_ptr<httplib::Client>;
        using steady = std::chrono::steady_clock;

        // Thrown by the socket hook of a client once downloads are cancelled;
        // caught by the fetch operations, never leaves this file.
        struct connection_cancelled
        {
        };

        // Shared by the fetching threads and cancel_downloads. The mutex guards active_clients and
        // reason; cancelled is atomic, so polling loops and transfer callbacks read it without the
        // lock.
        struct registry
        {
            std::mutex mutex;
            std::set<client_ref> active_clients;
            // Written before cancelled is set, so a thread that has seen the flag finds a reason
            // for it.
            std::string reason;
            std::atomic<bool> cancelled{false};
        };

        registry& downloads()
        {
            static registry state;
            return state;
        }

        // Returns a copy made under the lock, since a later cancellation may replace the string.
        std::string cancel_reason()
        {
            registry& r = downloads();
            std::lock_guard<std::mutex> lock(r.mutex);
            return r.reason;
        }

        bool is_cancelled() { return downloads().cancelled.load(); }

        // Holds a client in active_clients while it lives.
        class client_registration
        {
        public:
            explicit client_registration(client_ref client) : client_(std::move(client))
            {
                registry& r = downloads();
                std::lock_guard<std::mutex> lock(r.mutex);
                // The set shares ownership, so a reference copied from it stays valid after the
                // fetch has returned.
                r.active_clients.insert(client_);
            }
            ~client_registration()
            {
                registry& r = downloads();
                std::lock_guard<std::mutex> lock(r.mutex);
                r.active_clients.erase(client_);
            }
            // The destructor of a copy would take the client out of the set while the original
            // still relied on the entry.
            client_registration(const client_registration&) = delete;
            client_registration& operator=(const client_registration&) = delete;

        private:
            client_ref client_;
        };

        // A name resolution under way. Left allocated when a cancelled
        // resolution does not complete in time, since the resolver may still
        // write into it.
        struct pending_resolution
        {
            // Owns the text that request.ar_name points to. Like hints, it must stay at a fixed
            // address while the resolver works, which is why the object is allocated on the heap.
            std::string host;
            addrinfo hints{};
            gaicb request{};

            ~pending_resolution()
            {
                // Frees the address list, so whoever walks the list must keep this object alive.
                if (request.ar_result) freeaddrinfo(request.ar_result);
            }
        };

        // A failed or cancelled resolution counts as done too; gai_error tells the outcomes apart
        // afterwards.
        bool resolution_done(pending_resolution& p) { return gai_error(&p.request) != EAI_INPROGRESS; }

        // Waits up to a time for a resolution to complete, in steps short
        // enough to see a cancellation when watch_stop is set.
        bool wait_resolution(pending_resolution& p, std::chrono::milliseconds limit, bool watch_stop)
        {
            const auto deadline = steady::now() + limit;
            // Completion is tested first, so a resolution that finishes just as the time runs out
            // still counts.
            while (!resolution_done(p))
            {
                if (watch_stop && is_cancelled()) return false;
                if (steady::now() >= deadline) return false;
                const gaicb* list[] = {&p.request};
                // A step lasts at most 50 ms. The result of gai_suspend is not needed, as the loop
                // tests the request itself on its next turn.
                timespec step{0, 50 * 1000 * 1000};
                gai_suspend(list, 1, &step);
            }
            return true;
        }

        // Resolves a host within 10 s. No result with an empty error when
        // the resolver cannot be started: the caller then goes on without a
        // connection test.
        std::unique_ptr<pending_resolution> resolve_with_timeout(const std::string& host, std::string& error)
        {
            error.clear();
            auto p = std::make_unique<pending_resolution>();
            p->host = host;
            p->hints.ai_family = AF_UNSPEC;
            p->hints.ai_socktype = SOCK_STREAM;
            p->request.ar_name = p->host.c_str();
            p->request.ar_request = &p->hints;
            gaicb* list[] = {&p->request};
            if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return nullptr;
            if (!wait_resolution(*p, std::chrono::seconds(outbound_resolve_seconds), true))
            {
                // Read before the clean-up, which may take 2 s, so that a cancellation arriving
                // meanwhile does not relabel a timeout.
                const bool stopped = is_cancelled();
                gai_cancel(&p->request);
                // Cancelling can fail while the resolver is at work, hence up to 2 s more.
                // watch_stop is false because a set flag would end this wait immediately.
                // Releasing the pointer skips the destructor and leaves the memory to the
                // resolver.
                if (!wait_resolution(*p, std::chrono::milliseconds(2000), false)) (void)p.release();
                error = stopped ? cancel_reason()
                                : "the name of the server was not resolved within " +
                                      std::to_string(outbound_resolve_seconds) + " s";
                return nullptr;
            }
            const int code = gai_error(&p->request);
            if (code != 0)
            {
                error = "the name of the server cannot be resolved (error " + std::to_string(code) + ")";
                return nullptr;
            }
            return p;
        }

        // Closes the descriptor on whichever path the probe returns; a negative one, from a failed
        // socket call, is left alone.
        class socket_holder
        {
        public:
            explicit socket_holder(int fd) : fd_(fd) {}
            ~socket_holder()
            {
                if (fd_ >= 0) ::close(fd_);
            }
            socket_holder(const socket_holder&) = delete;
            socket_holder& operator=(const socket_holder&) = delete;
            int get() const { return fd_; }

        private:
            int fd_;
        };

        // Whether one address takes a TCP connection before the deadline.
        bool probe_address(const addrinfo* a, int port, steady::time_point deadline)
        {
            // The resolver was given no service, so its addresses carry no port. The port is
            // written into a copy, and the list stays untouched.
            sockaddr_storage address{};
            if (a->ai_addrlen > sizeof(address)) return false;
            std::memcpy(&address, a->ai_addr, a->ai_addrlen);
            // connect_probe lets only IPv4 and IPv6 through, so the other branch is IPv6.
            if (a->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<std::uint16_t>(port));
            else
                reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<std::uint16_t>(port));
            // Non-blocking, so that connect returns at once and the wait can be cut short by a
            // cancellation or the deadline.
            socket_holder sock(::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
            if (sock.get() < 0) return false;
            if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address), a->ai_addrlen) == 0) return true;
            // These two codes mean that the connection is still being set up; another one, such as
            // a refusal, rules the address out.
            if (errno != EINPROGRESS && errno != EWOULDBLOCK) return false;
            while (!is_cancelled() && steady::now() < deadline)
            {
                pollfd watched{sock.get(), POLLOUT, 0};
                // Waking after 100 ms bounds how late a cancellation or the deadline is noticed.
                const int ready = ::poll(&watched, 1, 100);
                if (ready < 0) return false;
                if (ready == 0) continue;
                if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
                // A writable socket only says that the attempt has ended; SO_ERROR says whether it
                // succeeded.
                int so_error = 0;
                socklen_t length = sizeof(so_error);
                if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &so_error, &length) != 0 || so_error != 0)
                    return false;
                return true;
            }
            return false;
        }

        // Tries the addresses in order within one deadline of 10 s.
        bool connect_probe(const addrinfo* list, int port, std::string& error)
        {
            // The deadline covers the whole list: of 10 s, a first address refused after 1 s
            // leaves 9 s for the others, and one silent throughout leaves nothing.
            const auto deadline = steady::now() + std::chrono::seconds(outbound_probe_seconds);
            for (const addrinfo* a = list; a; a = a->ai_next)
            {
                if (steady::now() >= deadline) break;
                if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || !a->ai_addr) continue;
                if (probe_address(a, port, deadline)) return true;
                // The probe returns false both for a dead address and for a cancellation. The flag
                // separates them, so that the reason is reported and no further address is tried.
                if (is_cancelled())
                {
                    error = cancel_reason();
                    return false;
                }
            }
            error = "no answer within " + std::to_string(outbound_probe_seconds) + " s";
            return false;
        }

        // Tests a host in steps that notice a cancellation, before a client is built for it. The
        // test connection is closed again and the client opens its own. localhost skips both
        // lookup and test.
        bool open_connection(const std::string& host, int port, std::string& error)
        {
            if (host == "localhost") return true;
            std::unique_ptr<pending_resolution> resolved = resolve_with_timeout(host, error);
            // An empty error means that the resolver could not start; this counts as reachable and
            // leaves the attempt to the client.
            if (!resolved) return error.empty();
            std::string probe_error;
            if (!connect_probe(resolved->request.ar_result, port, probe_error))
            {
                error = "the server does not answer: " + probe_error;
                return false;
            }
            return true;
        }

        // Builds a client for a single request. Its socket hook covers the gap between the last
        // look at the flag and the opening of the client's own socket.
        client_ref make_client(const std::string& base, const std::string& proxy, int time_limit_seconds)
        {
            auto client = std::make_shared<httplib::Client>(base);
            proxy_address address;
            if (!proxy.empty() && parse_proxy_address(proxy, address))
            {
                client->set_proxy(address.host, address.port);
                if (!address.user.empty()) client->set_proxy_basic_auth(address.user, address.password);
            }
            // Redirections come back to the fetch loop, where check_redirect sees each target and
            // the proxy is chosen anew for it.
            client->set_follow_location(false);
            client->set_socket_options([](int sock) {
                // The exception leaves the library before it can take charge of the descriptor, so
                // the socket is closed first.
                if (is_cancelled())
                {
                    ::close(sock);
                    throw connection_cancelled{};
                }
            });
            client->set_connection_timeout(outbound_connect_seconds, 0);
            // Limits the wait for each read, not the whole transfer: a large download may take
            // longer as long as bytes keep arriving.
            client->set_read_timeout(time_limit_seconds, 0);
            client->set_write_timeout(time_limit_seconds, 0);
            client->set_keep_alive(false);
            client->set_default_headers({{"User-Agent", std::string(outbound_user_agent)}});
            return client;
        }

        // Tests the host that will really be connected to: the proxy when one is set and can be
        // parsed, otherwise the server. The condition must stay the same as in make_client, or one
        // host would be tested and another used.
        client_ref prepare_connection(const std::string& base, int time_limit_seconds, std::string& error)
        {
            const std::string proxy = proxy_for(base);
            proxy_address address;
            bool reached;
            if (!proxy.empty() && parse_proxy_address(proxy, address))
            {
                // open_connection compares with "localhost" exactly, so a proxy written as
                // LocalHost matches only once lowered.
                std::string host = address.host;
                for (char& c : host)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                reached = open_connection(host, address.port, error);
            }
            else
            {
                reached = open_connection(url_host(base), url_port(base), error);
            }
            if (!reached) return nullptr;
            return make_client(base, proxy, time_limit_seconds);
        }

        bool starts_with(std::string_view text, std::string_view lead) { return text.substr(0, lead.size()) == lead; }

        // Leading decimal digits as a number (0 when none).
        std::uint64_t leading_number(std::string_view text)
        {
            std::uint64_t value = 0;
            for (char c : text)
            {
                if (c < '0' || c > '9') break;
                const auto digit = static_cast<std::uint64_t>(c - '0');
                // Saturates instead of wrapping. After 1844674407370955161 a digit 5 gives exactly
                // UINT64_MAX; a digit 6 lowers the bound to 1844674407370955160 and ends here.
                if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
                value = value * 10 + digit;
            }
            return value;
        }

        // What one request of the redirection loop needs beside its client.
        struct request_plan
        {
            // Scheme, host and optional port, without a trailing slash; path begins with a slash
            // and keeps the query.
            std::string base;
            std::string path;
        };

        // The steps of the redirection loop shared by both fetches before a
        // request: the redirection count, the address, the cancellation and
        // the client. No client with error set when the request cannot go.
        client_ref begin_request(const std::string& url, int redirects, int time_limit_seconds, request_plan& plan,
                                 std::string& error)
        {
            // The count is 0 for the first address, so a limit of 5 would allow 5 redirections and
            // 6 requests.
            if (redirects > outbound_redirect_limit)
            {
                error = "the download meets too many redirections";
                return nullptr;
            }
            if (!split_url(url, plan.base, plan.path))
            {
                error = "the address of the download is not valid";
                return nullptr;
            }
            if (is_cancelled())
            {
                error = cancel_reason();
                return nullptr;
            }
            std::string why;
            client_ref client = prepare_connection(plan.base, time_limit_seconds, why);
            if (!client) error = "the download failed: " + why;
            return client;
        }

        std::string library_failure(const httplib::Result& result)
        {
            return "the download failed: " + std::string(library_error_text(result.error()));
        }
    }

    bool split_url(std::string_view url, std::string& base, std::string& path)
    {
        if (url.size() <= 2) return false;
        const std::size_t scheme_end = url.find("://");
        if (scheme_end == std::string_view::npos) return false;
        const std::string_view scheme = url.substr(0, scheme_end);
        if (scheme != "http" && scheme != "https") return false;
        const std::size_t slash = url.find('/', scheme_end + 3);
        const std::string_view b = url.substr(0, slash);
        if (b.size() <= scheme_end + 3) return false;
        base.assign(b);
        path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
        return true;
    }

    int url_port(std::string_view base)
    {
        const int fallback = starts_with(base, "https://") ? 443 : 80;
        const std::size_t scheme_end = base.find("://");
        std::size_t from = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
        const std::size_t bracket = base.find(']', from);
        if (bracket != std::string_view::npos) from = bracket;
        const std::size_t colon = base.find(':', from);
        if (colon == std::string_view::npos) return fallback;
        const std::string_view digits = base.substr(colon + 1);
        if (digits.empty() || digits[0] < '0' || digits[0] > '9') return fallback;
        const std::uint64_t port = leading_number(digits);
        return port >= 1 && port <= 65535 ? static_cast<int>(port) : fallback;
    }

    // Turns a Location value into a full address in next. current must already have passed
    // split_url, as begin_request ensures in both fetches; the split here is therefore not tested.
    bool check_redirect(const std::string& current, const std::string& location, std::string& next,
                        std::string& error)
    {
        std::string base, path;
        split_url(current, base, path);
        if (location.find("://") != std::string::npos)
        {
            next = location;
        }
        else if (starts_with(location, "//"))
        {
            // Two slashes name a new host and keep the current scheme. This case must come before
            // the single slash, which would match it too.
            next = current.substr(0, current.find("://")) + ":" + location;
        }
        else if (starts_with(location, "/"))
        {
            next = base + location;
        }
        else
        {
            // Resolves against the folder of the current path, without its query: from
            // /a/b.bin?v=2 the folder is /a/, and c.bin becomes /a/c.bin. The path starts with a
            // slash, so rfind finds one.
            std::string folder = path.substr(0, path.find('?'));
            folder.erase(folder.rfind('/') + 1);
            next = base + folder + location;
        }
        // Applied at each redirection, so a fetch cannot leave https once it is on it; going from
        // http to https is allowed.
        if (starts_with(current, "https://") && !starts_with(next, "https://"))
        {
            error = "the server redirects to an address without https";
            return false;
        }
        return true;
    }

    // Succeeds only when the status is 200 and the library reports a finished transfer; a body of
    // exactly largest_body bytes still passes. The callbacks merely record what happened and end
    // the transfer, and the tests after the request choose the error. On false, body may hold part
    // of an answer.
    bool http_get(const std::string& url, std::string& body, std::string& error, std::uint64_t largest_body,
                  int time_limit_seconds)
    {
        std::string address = url;
        for (int redirects = 0;; ++redirects)
        {
            request_plan plan;
            client_ref client = begin_request(address, redirects, time_limit_seconds, plan, error);
            if (!client) return false;
            client_registration registration(client);
            // Closes the race with cancel_downloads, which sets the flag and copies the set under
            // one lock: a client registered too late for the copy finds the flag set here, and an
            // earlier one is in the copy and gets stopped.
            if (is_cancelled())
            {
                error = cancel_reason();
                return false;
            }
            body.clear();
            int status = 0;
            std::string location;
            bool too_large = false;
            bool answered = false;
            std::string library_error;
            try
            {
                httplib::Result result = client->Get(
                    plan.path,
                    [&](const httplib::Response& response) {
                        status = response.status;
                        if (status >= 300 && status <= 399) location = response.get_header_value("Location");
                        // Refusing here skips the body of redirections and error pages. Get then
                        // reports a failure, so the saved status and location decide what follows.
                        return status == 200 && !is_cancelled();
                    },
                    [&](const char* bytes, std::size_t length) {
                        if (is_cancelled()) return false;
                        if (body.size() + length > largest_body)
                        {
                            too_large = true;
                            return false;
                        }
                        body.append(bytes, length);
                        return true;
                    });
                answered = static_cast<bool>(result);
                if (!answered) library_error = library_failure(result);
            }
            catch (const connection_cancelled&)
            {
            }
            // Asked first, because a stopped client looks like an ordinary library error, which
            // would hide the reason.
            if (is_cancelled())
            {
                error = cancel_reason();
                return false;
            }
            if (!location.empty())
            {
                std::string next;
                if (!check_redirect(address, location, next, error)) return false;
                address = next;
                continue;
            }
            if (too_large)
            {
                error = "the download is larger than expected";
                return false;
            }
            // Also catches a redirection status without a Location. A status of 0 means that no
            // response arrived, and is left to the library's error.
            if (status != 0 && status != 200)
            {
                error = "the server answered with the status " + std::to_string(status);
                return false;
            }
            if (answered) return true;
            error = library_error;
            return false;
        }
    }

    // A negative last_byte means up to the end. 0 and -1 ask for the whole file without a Range
    // header; 100 and 199 send bytes=100-199 and expect 100 bytes. The receiver may already have
    // taken bytes when false is returned.
    bool http_get_range(const std::string& url, std::uint64_t first_byte, std::int64_t last_byte,
                        const download_receiver& receive, std::string& error, std::uint64_t* total)
    {
        const bool ranged = first_byte != 0 || last_byte >= 0;
        httplib::Headers headers;
        if (ranged)
        {
            std::string range = "bytes=" + std::to_string(first_byte) + "-";
            if (last_byte >= 0) range += std::to_string(last_byte);
            headers.emplace("Range", range);
        }
        const bool length_known = last_byte >= 0 && static_cast<std::uint64_t>(last_byte) >= first_byte;
        const std::uint64_t expected = length_known ? static_cast<std::uint64_t>(last_byte) - first_byte + 1 : 0;

        std::string address = url;
        for (int redirects = 0;; ++redirects)
        {
            request_plan plan;
            client_ref client = begin_request(address, redirects, outbound_stream_seconds, plan, error);
            if (!client) return false;
            client_registration registration(client);
            if (is_cancelled())
            {
                error = cancel_reason();
                return false;
            }
            std::uint64_t received = 0;
            bool stopped = false, complete = false, range_ignored = false, range_mismatch = false;
            int status = 0;
            std::string location;
            bool answered = false;
            std::string library_error;
            try
            {
                httplib::Result result = client->Get(
                    plan.path, headers,
                    [&](const httplib::Response& response) {
                        status = response.status;
                        if (status >= 300 && status <= 399)
                        {
                            location = response.get_header_value("Location");
                            return false;
                        }
                        const std::string content_range = response.get_header_value("Content-Range");
                        if (total)
                        {
                            *total = 0;
                            // The number after the slash is the size of the whole file, whereas
                            // the Content-Length of a 206 counts only the part sent: bytes
                            // 500-999/1234 gives 1234.
                            const std::size_t slash = content_range.find('/');
                            if (slash != std::string::npos && content_range.substr(slash + 1) != "*")
                                *total = leading_number(std::string_view(content_range).substr(slash + 1));
                            else if (status == 200 && response.has_header("Content-Length"))
                                *total = leading_number(response.get_header_value("Content-Length"));
                        }
                        // A 200 sends the file from its beginning, and those bytes would be taken
                        // as if they began at first_byte. From first_byte 0 a 200 is usable, as
                        // the data callback cuts it to a known length.
                        if (first_byte > 0 && status == 200)
                        {
                            range_ignored = true;
                            return false;
                        }
                        if (ranged && status == 206)
                        {
                            const std::size_t lead = content_range.find("bytes ");
                            const std::string_view from =
                                lead == std::string::npos ? std::string_view()
                                                          : std::string_view(content_range).substr(lead + 6);
                            // bytes 500-999/1234 leaves 500-999/1234, whose leading number must
                            // equal first_byte. The digit test is needed because leading_number
                            // gives 0 for no digits, which would match a first_byte of 0.
                            if (from.empty() || from[0] < '0' || from[0] > '9' || leading_number(from) != first_byte)
                            {
                                range_mismatch = true;
                                return false;
                            }
                        }
                        return (status == 200 || status == 206) && !is_cancelled();
                    },
                    [&](const char* bytes, std::size_t length) {
                        // Cuts off what a server sends beyond the range: with 100 expected and 90
                        // received, a block of 50 becomes 10. The subtraction cannot wrap, since
                        // reaching expected ends the transfer.
                        if (length_known) length = static_cast<std::size_t>(std::min<std::uint64_t>(length, expected - received));
                        if (is_cancelled())
                        {
                            stopped = true;
                            return false;
                        }
                        if (length != 0 && !receive(bytes, length))
                        {
                            stopped = true;
                            return false;
                        }
                        received += length;
                        // Returning false makes Get report a failure although the range is in;
                        // complete marks it as a success and is therefore tested before answered.
                        if (length_known && received >= expected)
                        {
                            complete = true;
                            return false;
                        }
                        return true;
                    });
                answered = static_cast<bool>(result);
                if (!answered) library_error = library_failure(result);
            }
            catch (const connection_cancelled&)
            {
            }
            // A cancellation outranks even a completed range. A refusal by the receiver has no
            // reason of its own and gives "stopped".
            if (is_cancelled() || stopped)
            {
                error = is_cancelled() ? cancel_reason() : std::string("stopped");
                return false;
            }
            if (complete) return true;
            if (!location.empty())
            {
                std::string next;
                if (!check_redirect(address, location, next, error)) return false;
                address = next;
                continue;
            }
            if (range_ignored)
            {
                error = "the server does not resume downloads";
                return false;
            }
            if (range_mismatch)
            {
                error = "the server answered with another range than the one asked";
                return false;
            }
            // Only 200 and 206 get past the response callback, so a successful Get needs no
            // further test of the status.
            if (answered) return true;
            if (status != 0)
            {
                error = "the server answered with the status " + std::to_string(status);
                return false;
            }
            error = library_error;
            return false;
        }
    }

    void cancel_downloads(const std::string& reason)
    {
        registry& r = downloads();
        // Copied so that the stops run without the mutex, which ending fetches need to leave the
        // set. The copied references keep each client alive until its stop has run.
        std::vector<client_ref> clients;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.reason = reason;
            r.cancelled.exchange(true);
            clients.assign(r.active_clients.begin(), r.active_clients.end());
        }
        // Each stop runs on its own thread, so that no blocked read or write
        // outlives the stop and this call waits for none of them.
        for (client_ref& client : clients) std::thread([c = std::move(client)] { c->stop(); }).detach();
    }

    // Clears only the flag; the reason stays until the next cancellation replaces it. Fetches read
    // the flag as they go, so one still winding down would miss its cancellation: call this once
    // they have returned.
    void reset_downloads() { downloads().cancelled.exchange(false); }

    bool downloads_cancelled() { return is_cancelled(); }
}
