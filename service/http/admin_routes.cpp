/*
 * Answers the administration requests by handing each one to the service and turning the outcome
 * into JSON. The two imposed lists share one answer shape and one writing path, which take the
 * list's member name and the service's own setter and reader as parameters. The key handlers keep
 * the passphrase in a local string and wipe it once the service call returns. The update handlers
 * accept a service that has no updater, and a restart is requested after the answer is filled in.
 */
#include "service/http/admin_routes.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "service/core/service.h"
#include "service/http/answers.h"
#include "service/outbound/updater.h"

namespace morvantel
{
    namespace
    {
        json imposed_answer(const char* member, json list, const std::vector<std::string>& types)
        {
            // The limits and the allowed types travel with the list, so a client can check its
            // input against the same constants before it sends a change.
            json out;
            out[member] = std::move(list);
            out["max"] = json(most_imposed_items);
            out["max_length"] = json(longest_imposed_item);
            json names = json::empty_array();
            for (const std::string& type : types) names.push_back(json(type));
            out["types"] = std::move(names);
            return out;
        }

        using list_setter = bool (service::*)(const json&, user_error&);
        using list_reader = json (service::*)();

        // The member pointers must belong to the same list as the member name: the name selects
        // what is read from the body and labels what is sent back.
        void put_imposed(const route_call& call, const char* member, list_setter set, list_reader read)
        {
            json body;
            if (!parse_request_json(call.body, call.response, body)) return;
            user_error error;
            // A member absent from the body is not caught here; whatever member() yields for it
            // goes to the setter, which accepts or refuses it.
            if (!(call.owner.*set)(body.member(member), error))
            {
                // These two codes mean the service itself failed, so the client gets 500; any
                // other code blames the submitted list and gives 400.
                const bool server_side = error.code == "engine" || error.code == "database";
                reply_user_error(call.response, server_side ? 500 : 400, error);
                return;
            }
            json out;
            // The list is read again from the service after the change, so the answer shows what
            // is now in force and not an echo of the body.
            out[member] = (call.owner.*read)();
            reply_json(call.response, 200, out);
        }

        json status_of(const service& owner)
        {
            // Without an updater the status is an empty object, so the update routes still answer
            // with valid JSON.
            updater* holder = owner.updater_holder();
            return holder ? holder->status() : json::empty_object();
        }
    }

    void handle_get_terms(const route_call& call)
    {
        reply_json(call.response, 200, imposed_answer("terms", call.owner.terms_json(), term_types()));
    }

    void handle_put_terms(const route_call& call)
    {
        put_imposed(call, "terms", &service::set_terms, &service::terms_json);
    }

    void handle_get_columns(const route_call& call)
    {
        reply_json(call.response, 200, imposed_answer("columns", call.owner.columns_json(), column_types()));
    }

    void handle_put_columns(const route_call& call)
    {
        put_imposed(call, "columns", &service::set_columns, &service::columns_json);
    }

    void handle_key_export(const route_call& call)
    {
        json body;
        if (!parse_request_json(call.body, call.response, body)) return;
        std::string passphrase = body.member("passphrase").string_or("");
        std::string text;
        user_error error;
        const bool done = call.owner.export_key(passphrase, text, error);
        // Wiped before the outcome is tested, so the failing and the succeeding path both pass
        // through it.
        dlib::secure_release(passphrase);
        if (!done)
        {
            reply_user_error(call.response, 422, error);
            return;
        }
        json out;
        out["key"] = json(text);
        reply_json(call.response, 200, out);
    }

    void handle_key_import(const route_call& call)
    {
        json body;
        if (!parse_request_json(call.body, call.response, body)) return;
        std::string passphrase = body.member("passphrase").string_or("");
        user_error error;
        const bool done = call.owner.import_key(body.member("key").string_or(""), passphrase, error);
        dlib::secure_release(passphrase);
        if (!done)
        {
            reply_user_error(call.response, 422, error);
            return;
        }
        reply_json(call.response, 200, json::empty_object());
    }

    void handle_restart(const route_call& call)
    {
        // This fills the response object, which the HTTP library sends once the handler has
        // returned.
        reply_json(call.response, 200, json::empty_object());
        call.owner.restart();
    }

    void handle_updates(const route_call& call) { reply_json(call.response, 200, status_of(call.owner)); }

    void handle_updates_check(const route_call& call)
    {
        // The check is started before the status is read, so the answer can already reflect it.
        // With no updater nothing starts and the answer is 202 with an empty object.
        if (updater* holder = call.owner.updater_holder()) holder->start_check();
        reply_json(call.response, 202, status_of(call.owner));
    }

    void handle_updates_apply(const route_call& call)
    {
        // Preset for the case without an updater, where ready_to_apply is not called and could not
        // fill in an error.
        user_error error("no update is ready", "update_not_ready");
        updater* holder = call.owner.updater_holder();
        if (!holder || !holder->ready_to_apply(error))
        {
            reply_user_error(call.response, 409, error);
            return;
        }
        reply_json(call.response, 202, json::empty_object());
        call.owner.restart();
    }
}
