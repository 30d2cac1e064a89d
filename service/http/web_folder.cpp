/*
 * Serves the web folder as static files and redirects to the documentation page.
 */
#include "service/http/web_folder.h"

#include "foundation/paths.h"
#include "service/core/service.h"
#include "service/core/service_log.h"

namespace morvantel
{
    std::string web_folder(const service& owner) { return join_path(owner.install_folder(), "web"); }

    void mount_web_folder(httplib::Server& server, const service& owner)
    {
        const std::string folder = web_folder(owner);
        // A failed mount only logs a warning, so the server can still start.
        if (!server.set_mount_point("/", folder)) log_warning("http: no web folder at " + folder);
        server.set_file_request_handler(handle_static_file);
    }

    void handle_static_file(const httplib::Request&, httplib::Response& response)
    {
        // With no-cache a browser may keep its copy but must revalidate it before each use.
        response.set_header("Cache-Control", "no-cache");
    }

    void handle_docs_redirect(const route_call& call) { call.response.set_redirect("/docs/", 302); }
}
