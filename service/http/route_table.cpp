// The route table of the HTTPS interface, and its registration: the checks
// around every request, then the routes under /v1/ in their fixed order.
#include "service/http/route_table.h"

#include "service/core/route_installer.h"
#include "service/core/service.h"
#include "service/http/admin_routes.h"
#include "service/http/answers.h"
#include "service/http/connection_end.h"
#include "service/http/file_routes.h"
#include "service/http/record_routes.h"
#include "service/http/request_checks.h"
#include "service/http/settings_routes.h"
#include "service/http/status_routes.h"
#include "service/http/text_routes.h"
#include "service/http/web_folder.h"

namespace morvantel
{
    namespace
    {
        void anonymize_route(const route_call& call)
        {
            handle_anonymize(call.owner, call.request, call.response, *call.reader);
        }
        void restore_route(const route_call& call)
        {
            handle_restore(call.owner, call.request, call.response, *call.reader);
        }
        void lookup_route(const route_call& call) { handle_lookup(call.owner, call.request, call.response); }

        // Runs a route once its token (when it needs one) and its body
        // (read whole within the limit of the JSON routes) are settled.
        void run_route(const route_entry& route, service& owner, const httplib::Request& request,
                       httplib::Response& response, const httplib::ContentReader* reader)
        {
            if (route.token && !check_admin_token(owner, request, response)) return;
            std::string body;
            if (reader && route.body != route_body::file)
            {
                // Chunked bodies carry no length for the check before
                // routing: they are counted here as they arrive. A route
                // without a body still reads what was sent, so that nothing
                // is left on the connection.
                switch (read_plain_body(*reader, body, small_body_limit))
                {
                case body_outcome::read:
                    break;
                case body_outcome::too_large:
                    reply_too_large(response, small_body_limit);
                    return;
                case body_outcome::failed:
                    reply_error(response, 400, "the body must be a JSON object", "bad_request");
                    return;
                }
                if (route.body == route_body::none) body.clear();
            }
            route.handler(route_call{owner, request, response, body, reader});
        }

        // A path that no route of its verb serves: 404 with an empty body,
        // before any of the body is read.
        void no_route(const httplib::Request&, httplib::Response& response, const httplib::ContentReader&)
        {
            response.status = 404;
        }

        constexpr int ok = 200;
    }

    const std::vector<route_entry>& route_table()
    {
        using b = route_body;
        static const std::vector<route_entry> table = {
            {"GET", "/v1/health", "/v1/health", false, false, b::none, {ok}, handle_health},
            {"GET", "/v1/info", "/v1/info", false, false, b::none, {ok}, handle_info},
            {"POST", "/v1/anonymize", "/v1/anonymize", false, true, b::file, {ok, 400, 413, 422, 503},
             anonymize_route},
            {"POST", "/v1/restore", "/v1/restore", false, true, b::file, {ok, 400, 404, 410, 413, 422, 503},
             restore_route},
            {"GET", "/v1/lookup", "/v1/lookup", false, false, b::none, {ok}, lookup_route},
            {"POST", R"(/v1/records/(\d+)/location)", "/v1/records/{id}/location", true, false, b::json,
             {ok, 400, 401, 404, 413}, handle_record_location},
            {"POST", "/v1/text/anonymize", "/v1/text/anonymize", false, true, b::json, {ok, 400, 413, 422, 503},
             handle_text_anonymize},
            {"POST", "/v1/text/restore", "/v1/text/restore", false, true, b::json, {ok, 400, 413, 422, 503},
             handle_text_restore},
            {"POST", "/v1/text/detect", "/v1/text/detect", false, true, b::json, {ok, 400, 413, 422, 503},
             handle_text_detect},
            {"POST", "/v1/names/anonymize", "/v1/names/anonymize", false, true, b::json, {ok, 400, 413, 422, 503},
             handle_names_anonymize},
            {"POST", "/v1/names/restore", "/v1/names/restore", false, true, b::json, {ok, 400, 413, 503},
             handle_names_restore},
            {"GET", "/v1/drive", "/v1/drive", false, false, b::none, {ok}, handle_drive},
            {"GET", "/v1/events", "/v1/events", true, false, b::none, {ok, 401}, handle_events},
            {"GET", "/v1/tolvane", "/v1/tolvane", false, false, b::none, {ok}, handle_describer_status},
            {"GET", "/v1/records", "/v1/records", true, false, b::none, {ok, 401}, handle_records},
            {"GET", R"(/v1/records/(\d+)/original)", "/v1/records/{id}/original", true, true, b::none,
             {ok, 401, 404, 503}, handle_record_original},
            {"DELETE", R"(/v1/records/(\d+))", "/v1/records/{id}", true, false, b::none, {ok, 401, 404},
             handle_record_delete},
            {"GET", "/v1/settings", "/v1/settings", true, false, b::none, {ok, 401}, handle_get_settings},
            {"PUT", "/v1/settings", "/v1/settings", true, false, b::json, {ok, 400, 401, 413, 500},
             handle_put_settings},
            {"GET", "/v1/terms", "/v1/terms", true, false, b::none, {ok, 401}, handle_get_terms},
            {"PUT", "/v1/terms", "/v1/terms", true, false, b::json, {ok, 400, 401, 413, 500}, handle_put_terms},
            {"GET", "/v1/columns", "/v1/columns", true, false, b::none, {ok, 401}, handle_get_columns},
            {"PUT", "/v1/columns", "/v1/columns", true, false, b::json, {ok, 400, 401, 413, 500},
             handle_put_columns},
            {"POST", "/v1/restart", "/v1/restart", true, false, b::none, {ok, 401}, handle_restart},
            {"GET", "/v1/updates", "/v1/updates", false, false, b::none, {ok}, handle_updates},
            {"POST", "/v1/updates/check", "/v1/updates/check", true, false, b::none, {202, 401},
             handle_updates_check},
            {"POST", "/v1/updates/apply", "/v1/updates/apply", true, false, b::none, {202, 401, 409},
             handle_updates_apply},
            {"POST", "/v1/key/export", "/v1/key/export", true, false, b::json, {ok, 400, 401, 413, 422},
             handle_key_export},
            {"POST", "/v1/key/import", "/v1/key/import", true, false, b::json, {ok, 400, 401, 413, 422},
             handle_key_import},
            {"GET", "/v1/logs", "/v1/logs", true, false, b::none, {ok, 401}, handle_logs},
            {"GET", "/docs", "/docs", false, false, b::none, {302}, handle_docs_redirect},
        };
        return table;
    }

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

        for (const route_entry& route : route_table())
        {
            const route_entry* entry = &route;
            const std::string verb = route.verb;
            const auto plain = [self, entry](const httplib::Request& request, httplib::Response& response) {
                run_route(*entry, *self, request, response, nullptr);
            };
            // Every route that may carry a body reads it itself, so that a
            // chunked body meets its route's limit.
            const auto reading = [self, entry](const httplib::Request& request, httplib::Response& response,
                                               const httplib::ContentReader& reader) {
                run_route(*entry, *self, request, response, &reader);
            };
            if (verb == "GET") server.Get(route.pattern, plain);
            else if (verb == "DELETE")
            {
                // A DELETE with a Content-Length goes to the readers, one
                // without to the plain handlers.
                server.Delete(route.pattern, reading);
                server.Delete(route.pattern, plain);
            }
            else if (verb == "POST") server.Post(route.pattern, reading);
            else if (verb == "PUT") server.Put(route.pattern, reading);
        }
        // GET and HEAD look in the web folder before the routes.
        mount_web_folder(server, owner);
        // Bodies sent to paths that no route serves are never read.
        server.Post(".*", no_route);
        server.Put(".*", no_route);
        server.Patch(".*", no_route);
        server.Delete(".*", no_route);
    }
}
