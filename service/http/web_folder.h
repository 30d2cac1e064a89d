// The web folder beside the service program, served at "/": the browser
// interface, the interface description and the documentation page. Every
// file it answers is revalidated, and /docs leads to /docs/.
#pragma once

#include "service/http/route_table.h"

#include <httplib.h>

#include <string>

namespace morvantel
{
    // "web" in the install folder.
    std::string web_folder(const service& owner);
    // Mounts the folder at "/" with its file handler; a missing folder is
    // logged and the routes under /v1/ work on.
    void mount_web_folder(httplib::Server& server, const service& owner);
    void handle_static_file(const httplib::Request& request, httplib::Response& response);
    void handle_docs_redirect(const route_call& call);
}
