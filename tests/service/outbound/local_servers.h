// Servers for the outbound tests, all on 127.0.0.1 with ephemeral ports and
// stopped when they go: a raw HTTP server answering canned bytes (or
// nothing, to stall), a cpp-httplib HTTPS server, the python3 test proxy,
// and a small certificate authority made with openssl.
#pragma once

#include "tests/engine/formats/text/text_test_support.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace outbound_test
{
    using textfmt_test::have_tool;
    using textfmt_test::run_command;

    inline int listen_loopback(int& port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
        return fd;
    }

    // Answers each request with the bytes the handler makes of it; an empty
    // answer keeps the connection open without a byte until the server
    // stops (a stalled server). Connections that send nothing (connection
    // tests) are closed.
    class canned_server
    {
    public:
        using handler = std::function<std::string(const std::string& request)>;

        explicit canned_server(handler h) : handler_(std::move(h))
        {
            listener_ = listen_loopback(port_);
            thread_ = std::thread([this] { run(); });
        }
        ~canned_server()
        {
            stop_ = true;
            thread_.join();
            for (int fd : held_) ::close(fd);
            ::close(listener_);
        }
        canned_server(const canned_server&) = delete;
        canned_server& operator=(const canned_server&) = delete;

        int port() const { return port_; }
        std::string url(const std::string& path) const
        {
            return "http://127.0.0.1:" + std::to_string(port_) + path;
        }
        std::vector<std::string> requests()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return requests_;
        }

    private:
        void run()
        {
            // Bounded in time whatever the test does.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!stop_ && std::chrono::steady_clock::now() < end)
            {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                const std::string request = read_head(fd);
                if (request.empty())
                {
                    ::close(fd);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                const std::string answer = handler_(request);
                if (answer.empty())
                {
                    held_.push_back(fd);
                    continue;
                }
                std::size_t done = 0;
                while (done < answer.size())
                {
                    const ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                ::shutdown(fd, SHUT_WR);
                ::close(fd);
            }
        }

        std::string read_head(int fd)
        {
            std::string head;
            char buffer[4096];
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end && !stop_)
            {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            return head.find("\r\n\r\n") == std::string::npos ? std::string() : head;
        }

        handler handler_;
        int listener_ = -1;
        int port_ = 0;
        std::atomic<bool> stop_{false};
        std::thread thread_;
        std::mutex mutex_;
        std::vector<std::string> requests_;
        std::vector<int> held_;
    };

    // An answer with a status, headers and a body; Content-Length is added.
    inline std::string answer(int status, const std::string& body, const std::vector<std::string>& headers = {})
    {
        std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        for (const std::string& h : headers) out += h + "\r\n";
        out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return out;
    }

    // The value of a request header (name as written), empty when absent.
    inline std::string header_of(const std::string& request, const std::string& name)
    {
        const std::size_t at = request.find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        const std::size_t start = at + name.size() + 4;
        return request.substr(start, request.find("\r\n", start) - start);
    }

    // A cpp-httplib server (HTTPS when given a certificate) on its own
    // thread.
    class library_server
    {
    public:
        library_server(const std::string& certificate, const std::string& key)
            : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str()))
        {
        }
        library_server() : server_(std::make_unique<httplib::Server>()) {}
        ~library_server() { stop(); }
        library_server(const library_server&) = delete;
        library_server& operator=(const library_server&) = delete;

        httplib::Server& routes() { return *server_; }
        void start()
        {
            port_ = server_->bind_to_any_port("127.0.0.1");
            thread_ = std::thread([this] { server_->listen_after_bind(); });
            while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        void stop()
        {
            if (thread_.joinable())
            {
                server_->stop();
                thread_.join();
            }
        }
        int port() const { return port_; }

    private:
        std::unique_ptr<httplib::Server> server_;
        std::thread thread_;
        int port_ = 0;
    };

    // The python3 test proxy (test_proxy.py): absolute-form requests are
    // answered by the proxy itself with what it saw; CONNECT tunnels to the
    // given local port whatever host it names.
    class test_proxy
    {
    public:
        explicit test_proxy(int tunnel_port)
        {
            int out[2];
            if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            const std::string script = std::string(MVT_SOURCE_DIR) + "/tests/service/outbound/test_proxy.py";
            const std::string tunnel = std::to_string(tunnel_port);
            const char* argv[] = {"python3", script.c_str(), tunnel.c_str(), nullptr};
            if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
            posix_spawn_file_actions_destroy(&actions);
            ::close(out[1]);
            std::string line;
            char c;
            pollfd p{out[0], POLLIN, 0};
            while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
            ::close(out[0]);
            port_ = line.empty() ? 0 : std::stoi(line);
        }
        ~test_proxy()
        {
            if (pid_ > 0)
            {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        test_proxy(const test_proxy&) = delete;
        test_proxy& operator=(const test_proxy&) = delete;

        bool ready() const { return port_ > 0; }
        int port() const { return port_; }

    private:
        pid_t pid_ = -1;
        int port_ = 0;
    };

    // A test authority and server certificates made with openssl in a
    // folder: ca.crt/ca.key, and NAME.crt/NAME.key for each leaf asked.
    inline bool make_openssl_authority(const std::filesystem::path& folder)
    {
        bool ok;
        run_command("cd '" + folder.string() +
                        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key"
                        " -out ca.crt -days 2 -subj '/CN=Outbound Test Authority' >/dev/null 2>&1",
                    ok);
        return ok;
    }

    inline bool make_openssl_leaf(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& alt_names)
    {
        bool ok;
        run_command("cd '" + folder.string() + "' && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256"
                        " -nodes -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" + name +
                        "' >/dev/null 2>&1 && printf 'subjectAltName=" + alt_names + "\\n' > " + name +
                        ".ext && openssl x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial"
                        " -days 2 -extfile " + name + ".ext -out " + name + ".crt >/dev/null 2>&1",
                    ok);
        return ok;
    }
}
