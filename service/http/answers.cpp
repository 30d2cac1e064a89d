/*
 * Turns results and failures into HTTP answers and reads request bodies under a byte limit. Error
 * answers all pass through reply_user_error, so they share one JSON shape. reply_busy and
 * parse_request_json write the failing answer themselves, and their caller has only to return on
 * false. The body readers write no answer: they return an outcome, and the caller picks the status
 * and disposes of what was read so far.
 */
#include "service/http/answers.h"

#include "service/records/digests.h"

namespace morvantel
{
    void reply_json(httplib::Response& response, int status, const json& value)
    {
        response.status = status;
        response.set_content(value.dump(), json_content_type);
    }

    json user_error_to_json(const user_error& error)
    {
        json out;
        out["error"] = json(error.message);
        // args and sizes are details of a code, so an error without a code is sent as its message
        // alone. Empty details are left out and not sent as empty objects.
        if (!error.code.empty())
        {
            out["code"] = json(error.code);
            if (error.args.is_object() && error.args.size() > 0) out["args"] = error.args;
            if ((error.sizes.is_object() || error.sizes.is_array()) && error.sizes.size() > 0)
                out["sizes"] = error.sizes;
        }
        return out;
    }

    void reply_user_error(httplib::Response& response, int status, const user_error& error)
    {
        reply_json(response, status, user_error_to_json(error));
    }

    void reply_error(httplib::Response& response, int status, const std::string& message, const std::string& code)
    {
        reply_user_error(response, status, user_error(message, code));
    }

    void reply_busy_answer(httplib::Response& response)
    {
        response.set_header("Retry-After", "15");
        reply_error(response, 503, "the service is busy with other files: try again in a moment", "busy");
    }

    bool reply_busy(const worker_slot_guard& guard, httplib::Response& response)
    {
        // On false the response is already complete, so the caller must return without writing
        // another.
        if (guard.taken()) return true;
        reply_busy_answer(response);
        return false;
    }

    bool parse_request_json(const httplib::Request& request, httplib::Response& response, json& value)
    {
        return parse_request_json(request.body, response, value);
    }

    bool parse_request_json(const std::string& body, httplib::Response& response, json& value)
    {
        json parsed;
        // Depth and number of values are bounded during parsing, so a small but deeply nested body
        // is refused. Valid JSON that is an array or a plain value gets the same 400, and value is
        // then left untouched.
        if (json::parse(body, parsed, nullptr, json_max_depth, json_max_values) && parsed.is_object())
        {
            value = std::move(parsed);
            return true;
        }
        reply_error(response, 400, "the body must be a JSON object", "bad_request");
        return false;
    }

    namespace
    {
        // Counts the bytes of a body as they arrive; false once past limit.
        class body_counter
        {
        public:
            // The limit itself is allowed. With a limit of 10, chunks of 6 and 4 bytes pass, and
            // one more byte makes 11 and fails.
            explicit body_counter(std::uint64_t limit) : limit_(limit) {}
            bool take(std::size_t length)
            {
                received_ += length;
                if (received_ > limit_) too_large_ = true;
                return !too_large_;
            }
            body_outcome outcome(bool ok) const
            {
                // Tested before ok, because refusing a chunk also makes the reader report failure;
                // in the other order an oversized body would be taken for a broken one.
                if (too_large_) return body_outcome::too_large;
                return ok ? body_outcome::read : body_outcome::failed;
            }

        private:
            std::uint64_t limit_;
            std::uint64_t received_ = 0;
            bool too_large_ = false;
        };
    }

    body_outcome read_plain_body(const httplib::ContentReader& reader, std::string& body, std::uint64_t limit)
    {
        body.clear();
        body_counter counter(limit);
        const bool ok = reader([&](const char* data, std::size_t length) {
            // Counting comes before the append, so body never grows past the limit.
            if (!counter.take(length)) return false;
            body.append(data, length);
            return true;
        });
        return counter.outcome(ok);
    }

    body_outcome read_file_body(const httplib::Request& request, const httplib::ContentReader& reader,
                                std::string& body, std::string& file_name, std::uint64_t limit)
    {
        // Cleared before the raw case branches off, so a raw body yields an empty name and the
        // caller's fallback applies.
        file_name.clear();
        if (!request.is_multipart_form_data()) return read_plain_body(reader, body, limit);
        body.clear();
        // Every byte that arrives counts, also those of skipped parts.
        body_counter counter(limit);
        bool taken = false;
        bool current = false;
        const bool ok = reader(
            [&](const httplib::MultipartFormData& part) {
                // The library announces a part before it delivers that part's bytes, so current
                // tells the second callback whether to keep them. Form fields without a file name
                // and any file after the first are read and dropped.
                current = !taken && !part.filename.empty();
                if (current)
                {
                    taken = true;
                    file_name = part.filename;
                }
                return true;
            },
            [&](const char* data, std::size_t length) {
                // The limit thus covers the whole form: a small file beside a huge text field
                // still ends as too_large.
                if (!counter.take(length)) return false;
                if (current) body.append(data, length);
                return true;
            });
        return counter.outcome(ok);
    }

    std::string upload_name(std::string_view name, const std::string& fallback)
    {
        if (name.empty()) return fallback;
        // Both separators are cut whatever the platform, since the name comes from the client's
        // system: C:\docs\a.txt becomes a.txt. A name ending in a separator leaves nothing and
        // ends at the fallback.
        const std::size_t cut = name.find_last_of("/\\");
        if (cut != std::string_view::npos) name = name.substr(cut + 1);
        std::string out;
        for (char c : name)
        {
            // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters,
            // would otherwise compare as negative and be dropped as control characters.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20) continue;
            if (std::string_view("\"*:<>?|").find(c) != std::string_view::npos) continue;
            out.push_back(c);
        }
        // Tested after the filtering, because removal can produce these names: "?.." is harmless
        // to look at but comes out as "..".
        if (out.empty() || out == "." || out == "..") return fallback;
        if (out.size() > longest_upload_name) out.resize(longest_upload_name);
        return out;
    }

    json compact_report(const json& report)
    {
        json out;
        out["values"] = report.member("values");
        out["total"] = report.member("total");
        const json& dropped = report.member("dropped");
        // Only the number of dropped entries is kept, to hold the header short; a missing or
        // differently typed member counts as 0.
        out["dropped"] = json(static_cast<std::int64_t>(dropped.is_array() || dropped.is_object() ? dropped.size() : 0));
        out["tags_restored"] = report.member("tags_restored");
        for (const char* name : {"tags", "restorable"})
            if (report.member(name).is_boolean()) out[name] = report.member(name);
        // A zero count is left out, so a reader must take absence as none.
        for (const char* name : {"substitutes_restored", "pictures_removed"})
            if (report.member(name).is_number() && report.member(name).integer_or(0) > 0)
                out[name] = report.member(name);
        if (report.member("original_forgotten").is_object())
            out["original_forgotten"] = report.member("original_forgotten");
        return out;
    }

    std::string percent_encode_filename(std::string_view text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size());
        for (char c : text)
        {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~')
                out.push_back(c);
            else
            {
                // Each byte is encoded by itself, high half first: a space (0x20) gives %20, and
                // the two UTF-8 bytes of é give %C3%A9.
                out.push_back('%');
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 15]);
            }
        }
        return out;
    }

    void reply_file(const httplib::Request& request, httplib::Response& response, const std::string& bytes,
                    const std::string& name, const json& extra)
    {
        const std::string format = request.has_param("format") ? request.get_param_value("format") : std::string();
        if (format == "json")
        {
            json out = extra.is_object() ? extra : json::empty_object();
            // Members already in extra win over the defaults, so a caller can supply its own name
            // or data.
            if (!out.has_member("name")) out["name"] = json(name);
            if (!out.has_member("data")) out["data"] = json(base64_encode(bytes));
            reply_json(response, 200, out);
            return;
        }
        response.status = 200;
        // Encoding leaves plain ASCII without quotes or line breaks, so the name cannot end the
        // header early or add another one.
        const std::string encoded = percent_encode_filename(name);
        response.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + encoded);
        response.set_header("X-Morvantel-Name", encoded);
        for (const json_member& member : extra.members())
        {
            // The full report goes out only in the JSON form; a header carries the compact one.
            if (member.name == "report")
                response.set_header("X-Morvantel-Report", percent_encode_filename(compact_report(member.value).dump()));
            else if (member.value.is_string())
                response.set_header("X-Morvantel-" + member.name, percent_encode_filename(member.value.string_or("")));
            else
                response.set_header("X-Morvantel-" + member.name, member.value.dump());
        }
        // A browser hides response headers from a script of another origin unless they are named
        // here.
        response.set_header("Access-Control-Expose-Headers", "Content-Disposition, X-Morvantel-Name, X-Morvantel-Report");
        response.set_content(bytes, "application/octet-stream");
    }
}
