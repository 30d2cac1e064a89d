/*
 * Answers the routes over the stored records of protected files: a page of rows as JSON, the place
 * a file was written to, the download of an original, and the forgetting of a record. The handlers
 * reach the database and the engine through the service in route_call, and take the record id from
 * the digits that the route pattern captured. All four are registered with the token flag, so
 * run_route has checked the administration token and read any body before they run. Without a
 * records database, the page comes back empty, while the location and the original answer 404.
 */
#include "service/http/record_routes.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/time_stamps.h"
#include "service/core/service.h"
#include "service/http/answers.h"
#include "service/http/request_checks.h"
#include "service/records/records_database.h"

#include <algorithm>
#include <limits>

namespace morvantel
{
    namespace
    {
        void reply_no_record(httplib::Response& response) { reply_error(response, 404, "no such record", "not_found"); }

        // The first capture of the route pattern holds the digits, since matches[0] is the whole
        // path: /v1/records/42/original gives 42. A match without a capture gives 0.
        std::int64_t id_of(const route_call& call)
        {
            return call.request.matches.size() > 1 ? record_id_of(call.request.matches[1].str()) : 0;
        }

        // An absent parameter reads as empty text, which leading_number turns into 0.
        std::string query(const httplib::Request& request, const char* name)
        {
            return request.has_param(name) ? request.get_param_value(name) : std::string();
        }

        // A time of 0 stands for "not set" and becomes empty text rather than a date in 1970.
        std::string utc_or_empty(std::int64_t seconds) { return seconds > 0 ? format_utc_time(seconds) : std::string(); }
    }

    std::int64_t leading_number(std::string_view text)
    {
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        for (char c : text)
        {
            // Stops at the first character that is not a digit and keeps what came before: "12abc"
            // gives 12, "-5" gives 0.
            if (c < '0' || c > '9') break;
            const int digit = c - '0';
            // Tested before the multiplication, because signed overflow is undefined. With value
            // at 922337203685477580, a digit 7 still fits and gives the largest 64-bit number; a
            // digit 8 lowers the bound to 922337203685477579 and saturates.
            if (value > (most - digit) / 10) return most;
            value = value * 10 + digit;
        }
        return value;
    }

    std::int64_t record_id_of(std::string_view digits) { return leading_number(digits); }

    json record_to_json(const file_record& record, std::int32_t removed_days)
    {
        json out;
        out["id"] = json(record.id);
        out["created"] = json(format_utc_time(record.created));
        out["source"] = json(record.source);
        out["original_name"] = json(record.original_name);
        out["output_name"] = json(record.output_name);
        out["original_size"] = json(record.original_size);
        out["output_size"] = json(record.output_size);
        out["kind"] = json(record.kind);
        out["output_sha256"] = json(record.output_sha256);
        out["object_id"] = json(record.object_id);
        out["path"] = json(record.path);
        out["tags"] = json(record.tags);
        out["removed"] = json(utc_or_empty(record.removed));
        // The removal time plus removed_days, in 64-bit seconds. It stays empty for a record that
        // is not removed, and also when removed_days is 0.
        out["forgotten"] = json(record.removed > 0 && removed_days > 0
                                    ? format_utc_time(record.removed +
                                                      static_cast<std::int64_t>(removed_days) * seconds_per_day)
                                    : std::string());
        return out;
    }

    void handle_record_location(const route_call& call)
    {
        json body;
        if (!parse_request_json(call.body, call.response, body)) return;
        records_database* records = call.owner.records();
        file_record row;
        const std::int64_t id = id_of(call);
        // An unknown id ends here with 404, so set_location runs for a row that was found.
        if (!records || !records->file_by_id(id, row))
        {
            reply_no_record(call.response);
            return;
        }
        // An identifier that is not 32 hexadecimal digits, in either case, is replaced by empty
        // text; the path is still stored and the answer is still 200.
        std::string object_id = to_lower_ascii(body.member("object_id").string_or(""));
        if (object_id.size() != object_id_length ||
            object_id.find_first_not_of("0123456789abcdef") != std::string::npos)
            object_id.clear();
        records->set_location(id, object_id, body.member("path").string_or(""));
        reply_json(call.response, 200, json::empty_object());
    }

    void handle_records(const route_call& call)
    {
        const httplib::Request& request = call.request;
        std::int64_t limit = default_records_page;
        // The default of 100 holds for an absent limit alone: "limit=0" and "limit=abc" both give
        // 1, and "limit=5000" gives 1000.
        if (request.has_param("limit"))
            limit = std::clamp<std::int64_t>(leading_number(query(request, "limit")), 1, largest_records_page);
        const std::int64_t offset = std::max<std::int64_t>(leading_number(query(request, "offset")), 0);
        const std::string source = query(request, "source");
        json list = json::empty_array();
        std::int64_t total = 0;
        if (records_database* records = call.owner.records())
        {
            const std::int32_t removed_days = call.owner.settings().removed_days;
            for (const file_record& row : records->list_files(limit, offset, source))
                list.push_back(record_to_json(row, removed_days));
            // Counts the records of the same source without limit or offset, so a client can tell
            // how many pages there are.
            total = records->count_files(source);
        }
        json out;
        out["records"] = std::move(list);
        out["total"] = json(total);
        reply_json(call.response, 200, out);
    }

    void handle_record_original(const route_call& call)
    {
        // The original goes through the engine: a download waits for its
        // slot like every other file route.
        worker_slot_guard slot(call.owner.slots(), acquire_worker_slot(call.owner.slots(), worker_slot_wait_ms));
        // The guard keeps the slot until the handler returns, which covers both the restore and
        // the building of the answer. A false result ends the request without further work.
        if (!reply_busy(slot, call.response)) return;
        records_database* records = call.owner.records();
        file_record row;
        if (!records || !records->file_by_id(id_of(call), row))
        {
            reply_no_record(call.response);
            return;
        }
        restore_result result;
        user_error error;
        // A restore that fails gets the same 404 as an unknown id; the details in error are not
        // sent.
        if (!call.owner.restore_from_original(row, result, error, 0))
        {
            reply_no_record(call.response);
            return;
        }
        json extra;
        extra["record"] = json(row.id);
        reply_file(call.request, call.response, result.bytes, result.name, extra);
        // Must follow reply_file, which builds the answer from these bytes.
        dlib::secure_release(result.bytes);
    }

    void handle_record_delete(const route_call& call)
    {
        if (call.owner.forget_record(id_of(call), "forgotten"))
            reply_json(call.response, 200, json::empty_object());
        else
            reply_no_record(call.response);
    }
}
