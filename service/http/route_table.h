// The route table of the HTTPS interface: for every route its verb, the
// pattern its path must match whole, the path as the interface description
// writes it, whether it needs the administration token, whether it drives
// the engine, how its body is read, the statuses it answers, and its
// handler. install_routes registers the table in its order; the interface
// description (web/openapi.json) must name the same routes and statuses.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

namespace morvantel
{
    class service;

    // What a handler is given: the body is the JSON text of a JSON route
    // (read whole within its limit), the reader that of a file route.
    struct route_call
    {
        service& owner;
        const httplib::Request& request;
        httplib::Response& response;
        const std::string& body;
        const httplib::ContentReader* reader;
    };

    using route_handler = void (*)(const route_call& call);

    enum class route_body
    {
        none,
        json,
        file,
    };

    struct route_entry
    {
        const char* verb;
        const char* pattern;
        const char* documented_path;
        bool token;
        bool slot;
        route_body body;
        std::vector<int> statuses;
        route_handler handler;
    };

    const std::vector<route_entry>& route_table();
}
