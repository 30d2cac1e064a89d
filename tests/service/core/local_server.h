// Reaching a service that serves on 127.0.0.1 in a test: a free port for
// it, and one GET over TLS (the certificate is not checked: the test only
// needs to see that the server answers).
#pragma once

#include <httplib.h>

#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvantel::testing
{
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
