// The routes of the HTTPS interface, put on the server of one run before it
// serves.
#pragma once

namespace httplib
{
    class Server;
}

namespace morvantel
{
    class service;

    void install_routes(httplib::Server& server, service& owner);
}
