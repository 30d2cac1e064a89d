// The route table of the HTTPS interface: the checks around every request,
// then the routes under /v1/ in their fixed order.
#include "service/core/route_installer.h"

#include "service/core/service.h"
#include "service/http/connection_end.h"
#include "service/http/file_routes.h"
#include "service/http/request_checks.h"

#include <httplib.h>

namespace morvantel
{
    void install_routes(httplib::Server& server, service& owner)
    {
        service* const self = &owner;
        server.set_pre_routing_handler(pre_routing(owner.port(), self));
        server.set_post_routing_handler(post_routing);
        server.set_exception_handler(exception_answer);
        // Runs once an answer is written: an error answer ends its connection.
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            if (response.status >= 400) end_connection_after_answer(request);
        });

        server.Post("/v1/anonymize", [self](const httplib::Request& request, httplib::Response& response,
                                            const httplib::ContentReader& reader) {
            handle_anonymize(*self, request, response, reader);
        });
        server.Post("/v1/restore", [self](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader& reader) {
            handle_restore(*self, request, response, reader);
        });
    }
}
