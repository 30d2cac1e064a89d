// Reaching a service that serves on 127.0.0.1 in a test: a free port for
// it, and one GET over TLS (the certificate is not checked: the test only
// needs to see that the server answers).
#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvantel::testing
{
    // A port nobody listens on now.
    inline int free_port()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

    // The status of GET / over TLS, asking the server to close the
    // connection; 0 when nothing answers.
    inline int status_of_get(int port)
    {
        httplib::SSLClient client("127.0.0.1", port);
        client.enable_server_certificate_verification(false);
        client.set_connection_timeout(2, 0);
        const auto answer = client.Get("/", httplib::Headers{{"Connection", "close"}});
        return answer ? answer->status : 0;
    }
}
