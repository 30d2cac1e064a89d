// Ends the connection of a request whose answer has been written. The server
// library keeps a connection open whatever the answer says, so the socket
// of the request is found by its two ends and its reading side shut: the
// answer is written already, and the next read ends the connection.
#pragma once

#include <httplib.h>

namespace morvantel
{
    // False when no socket of this process has the request's two ends.
    bool end_connection_after_answer(const httplib::Request& request);
}
