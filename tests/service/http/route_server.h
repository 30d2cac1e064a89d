// The routes of a service on a plain server of a free port (the routes do
// not depend on TLS), served on a thread for as long as the object lives.
#pragma once

#include "service/core/route_installer.h"
#include "tests/service/core/local_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <string>
#include <thread>

namespace morvantel::testing
{
    // A connection to the port on 127.0.0.1 whose reads wait at most
    // wait_ms; -1 when it cannot be made.
    inline int connect_local(int port, int wait_ms)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            ::close(s);
            return -1;
        }
        timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        return s;
    }

    // Sends every byte; false when the connection refuses some.
    inline bool send_all(int s, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    class route_server
    {
    public:
        explicit route_server(service& owner) : port_(free_port())
        {
            install_routes(server_, owner);
            EXPECT_TRUE(server_.bind_to_port("127.0.0.1", port_));
            thread_ = std::thread([this] { server_.listen_after_bind(); });
            while (!server_.is_running()) std::this_thread::yield();
        }
        ~route_server()
        {
            server_.stop();
            thread_.join();
        }
        route_server(const route_server&) = delete;
        route_server& operator=(const route_server&) = delete;

        int port() const { return port_; }
        httplib::Server& server() { return server_; }

    private:
        httplib::Server server_;
        int port_;
        std::thread thread_;
    };
}
