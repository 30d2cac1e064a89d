/*
 * Serves the upload routes that protect and restore a file, and the lookup that tells whether a
 * file is known. An upload passes through file_route, which takes a worker slot, reads the body,
 * runs the route's work function and wipes the body. Each step that fails writes its own answer
 * and ends the chain. Both work functions finish in answer_file, so the two routes return files in
 * the same form.
 */
#include "service/http/file_routes.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "service/core/service.h"
#include "service/http/answers.h"
#include "service/http/request_checks.h"
#include "foundation/time_stamps.h"
#include "service/records/records_database.h"

namespace morvantel
{
    namespace
    {
        std::string query(const httplib::Request& request, const char* name)
        {
            // An absent parameter and an empty one look the same to the callers.
            return request.has_param(name) ? request.get_param_value(name) : std::string();
        }

        // Reads the body within the route's limit and settles the file
        // name; false once the answer is written.
        bool read_upload(service& owner, const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader, std::string& body, std::string& name)
        {
            // The limit depends on the request's path, so routes can allow different sizes.
            const std::uint64_t limit = body_limit(owner, request.path);
            std::string file_name;
            switch (read_file_body(request, reader, body, file_name, limit))
            {
            case body_outcome::read:
                break;
            case body_outcome::too_large:
                // A stopped read may have left part of the file in body, so the failing cases wipe
                // it too; file_route returns without doing so.
                dlib::secure_release(body);
                reply_too_large(response, limit);
                return false;
            case body_outcome::failed:
                dlib::secure_release(body);
                reply_error(response, 400, "the file of the request cannot be read", "bad_request");
                return false;
            }
            // The name in the query wins over the one in the form. Either is cleaned by
            // upload_name, and "document" stands in when nothing usable remains.
            const std::string given = query(request, "name");
            name = upload_name(given.empty() ? file_name : given, "document");
            return true;
        }

        // The file answer of both routes: how the file came out (under the
        // route's member name), its record and its report.
        void answer_file(const httplib::Request& request, httplib::Response& response, const char* kind_member,
                         const std::string& kind, std::int64_t record, const json& report, const std::string& bytes,
                         const std::string& name)
        {
            json extra;
            extra[kind_member] = json(kind);
            extra["record"] = json(record);
            extra["report"] = report;
            reply_file(request, response, bytes, name, extra);
        }

        // Waits for a worker slot, reads the upload, then hands its bytes and
        // name to work; the slot is held until work has answered.
        template <typename Work>
        void file_route(service& owner, const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader, Work work)
        {
            // The slot is taken before the body is read, so a request still waiting for its turn
            // holds no file in memory. The guard lives to the end of the function and so spans the
            // reading and the work.
            worker_slot_guard slot(owner.slots(), acquire_worker_slot(owner.slots(), worker_slot_wait_ms));
            if (!reply_busy(slot, response)) return;
            std::string body, name;
            if (!read_upload(owner, request, response, reader, body, name)) return;
            work(owner, request, response, body, name);
            dlib::secure_release(body);
        }
    }

    void handle_anonymize(service& owner, const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader)
    {
        file_route(owner, request, response, reader, protect_upload);
    }

    void protect_upload(service& owner, const httplib::Request& request, httplib::Response& response,
                        const std::string& body, const std::string& name)
    {
        // An unknown or missing source is recorded as "api" and not refused.
        std::string source = query(request, "source");
        if (source != "web" && source != "shell") source = "api";
        // Recording is on unless the text is exactly "false"; a missing or misspelt value leaves
        // it on.
        const bool record = query(request, "record") != "false";
        const std::string tags_text = query(request, "tags");
        // Three outcomes: "true" and "false" decide for this request, and anything else, such as a
        // missing value or "1", takes the service's setting.
        const bool tags = tags_text == "true" ? true : tags_text == "false" ? false : owner.settings().tags;

        protect_result result;
        user_error error;
        const bool done = owner.protect(body, name, source, record, tags, result, error, 0);
        if (!done)
        {
            reply_user_error(response, error.code == "file_too_large" ? 413 : 422, error);
            return;
        }
        answer_file(request, response, "kind", result.kind, result.record, result.report, result.bytes, result.name);
    }

    int restore_failure_status(const std::string& code)
    {
        // 404 is for what was not found, 410 for what was once there but has been forgotten, and
        // 422 for every other failure, including codes added later.
        if (code == "not_protected" || code == "picture_missing") return 404;
        if (code == "picture_forgotten" || code == "tagless_forgotten") return 410;
        return 422;
    }

    void handle_restore(service& owner, const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader)
    {
        file_route(owner, request, response, reader, restore_upload);
    }

    void restore_upload(service& owner, const httplib::Request& request, httplib::Response& response,
                        const std::string& body, const std::string& name)
    {
        restore_result result;
        user_error error;
        const bool done = owner.restore(body, name, to_lower_ascii(query(request, "object_id")), result, error);
        if (!done)
        {
            reply_user_error(response, restore_failure_status(error.code), error);
            return;
        }
        answer_file(request, response, "restored", result.kind, result.record, result.report, result.bytes,
                    result.name);
        // The wipe must follow answer_file, which reads these bytes; the response holds its own
        // copy or the base64 form by then.
        dlib::secure_release(result.bytes);
    }

    json lookup_answer(service& owner, const std::string& sha256, const std::string& object_id)
    {
        json out;
        records_database* records = owner.records();
        file_record row;
        bool known = false;
        // The hash is tried first and the object id only if that finds nothing. Empty keys are
        // never searched, and without a database the file is simply unknown.
        if (records)
            known = (!sha256.empty() && records->file_by_output(sha256, std::string(), row)) ||
                    (!object_id.empty() && records->file_by_object(object_id, row));
        out["known"] = json(known);
        if (known)
        {
            out["record"] = json(row.id);
            out["output_name"] = json(row.output_name);
            // True only when the hash given is that of the recorded output. A file found by its
            // object id after its content changed is known but not exact.
            out["exact"] = json(!sha256.empty() && row.output_sha256 == sha256);
            return out;
        }
        std::int64_t time = 0;
        std::string reason;
        // Asked only when no record was found, so an answer never carries both a record and a
        // forgotten note.
        if (records && (!sha256.empty() || !object_id.empty()) &&
            records->forgotten_lookup(sha256, object_id, time, reason))
        {
            json note;
            note["time"] = json(format_utc_time(time));
            note["reason"] = json(reason);
            out["forgotten"] = std::move(note);
        }
        return out;
    }

    void handle_lookup(service& owner, const httplib::Request& request, httplib::Response& response)
    {
        // An unknown file is a normal result with status 200 and known set to false, not a 404.
        // Both keys are lowercased first, so the case the client writes them in makes no
        // difference.
        reply_json(response, 200,
                   lookup_answer(owner, to_lower_ascii(query(request, "sha256")),
                                 to_lower_ascii(query(request, "object_id"))));
    }
}
