/*
 * Runs the text and name operations of the service for the HTTP routes. The public handlers only
 * choose the operation or direction; handle_text and handle_names do the work in the same order:
 * take a worker slot, read the JSON body, check it, call the service and answer. A malformed
 * request gets 400 and an operation that fails gets 422.
 */
#include "service/http/text_routes.h"

#include "service/core/service.h"
#include "service/http/answers.h"

namespace morvantel
{
    namespace
    {
        // Takes a worker slot and reads the JSON object of the body; false
        // once the answer is written.
        bool slot_and_body(const route_call& call, worker_slot_guard& slot, json& body)
        {
            // The slot is tested before the body is parsed, so a busy service spends no work on
            // the JSON.
            if (!reply_busy(slot, call.response)) return false;
            return parse_request_json(call.body, call.response, body);
        }

        void handle_text(const route_call& call, const char* operation)
        {
            // The guard belongs to the handler rather than to slot_and_body, so the slot stays
            // taken until the operation is done and answered.
            worker_slot_guard slot(call.owner.slots(), acquire_worker_slot(call.owner.slots(), worker_slot_wait_ms));
            json body;
            if (!slot_and_body(call, slot, body)) return;
            const json& given_tags = body.member("tags");
            // A boolean in the body overrides the setting for this request; a missing member or
            // another type falls back to the setting.
            const bool tags = given_tags.is_boolean() ? given_tags.flag : call.owner.settings().tags;
            // A missing list is allowed, but a member of the wrong type is refused instead of
            // being ignored.
            if (body.has_member("substitutions") && !body.member("substitutions").is_array())
            {
                reply_error(call.response, 400, "substitutions must be a list of {substitute, tag}", "bad_request");
                return;
            }
            json answer = json::empty_object();
            user_error error;
            if (!call.owner.text_operation(operation, body.member("text").string_or(""), answer, error, tags,
                                           body.member("substitutions")))
            {
                reply_user_error(call.response, 422, error);
                return;
            }
            reply_json(call.response, 200, answer);
        }

        void handle_names(const route_call& call, bool anonymize)
        {
            worker_slot_guard slot(call.owner.slots(), acquire_worker_slot(call.owner.slots(), worker_slot_wait_ms));
            json body;
            if (!slot_and_body(call, slot, body)) return;
            const std::string name = body.member("name").string_or("");
            // Checked for both directions, before the service sees the name.
            if (!is_name_alone(name))
            {
                reply_error(call.response, 400, "the name must be a name alone, of 1024 bytes at most",
                            "bad_request");
                return;
            }
            json answer;
            if (!anonymize)
            {
                answer["name"] = json(call.owner.restore_name(name));
                reply_json(call.response, 200, answer);
                return;
            }
            std::string protected_name;
            user_error error;
            if (!call.owner.anonymize_name(name, protected_name, error))
            {
                reply_user_error(call.response, 422, error);
                return;
            }
            // An empty result with success means there is no replacement, and the name is answered
            // as it came.
            answer["name"] = json(protected_name.empty() ? name : protected_name);
            reply_json(call.response, 200, answer);
        }
    }

    bool is_name_alone(std::string_view name)
    {
        if (name.empty() || name.size() > longest_route_name || name == "." || name == "..") return false;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control bytes.
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') return false;
        return true;
    }

    void handle_text_anonymize(const route_call& call) { handle_text(call, "anonymize_text"); }
    void handle_text_restore(const route_call& call) { handle_text(call, "restore_text"); }
    void handle_text_detect(const route_call& call) { handle_text(call, "detect"); }
    void handle_names_anonymize(const route_call& call) { handle_names(call, true); }
    void handle_names_restore(const route_call& call) { handle_names(call, false); }
}
