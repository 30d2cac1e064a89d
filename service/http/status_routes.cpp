/*
 * Answers the service's status requests as JSON, each handler ending in one reply with status 200.
 * info_json gathers the full description from the service object, and the drive handler builds
 * that same object to answer one member of it, so the two routes agree. The events handler reads
 * its starting point through signed_parameter, which turns unusable text into 0 rather than an
 * error.
 */
#include "service/http/status_routes.h"

#include "foundation/paths.h"
#include "foundation/time_stamps.h"
#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/http/answers.h"
#include "service/records/records_database.h"

#include <cctype>
#include <limits>

namespace morvantel
{
    json info_json(service& owner)
    {
        json out;
        out["product"] = json("Morvantel");
        out["edition"] = json("Lantern");
        out["version"] = json(std::string(product_version));
        out["copyright"] = json(product_copyright);
        out["author"] = json(product_author);
        out["started"] = json(format_utc_time(owner.started_at()));
        out["port"] = json(owner.port());
        out["language"] = json(owner.language());
        json engine;
        engine_session* session = owner.engine();
        // The session is dereferenced only behind this flag, so an engine that is not ready gives
        // an empty variant, an empty library name and a default json value for the models.
        const bool ready = owner.engine_ready();
        engine["variant"] = json(ready ? session->variant() : std::string());
        engine["library"] = json(owner.library() && ready ? file_name_of(owner.library()->path) : std::string());
        engine["models"] = ready ? session->models() : json();
        engine["avx2"] = json(cpu_has_avx2());
        out["engine"] = std::move(engine);
        out["key_fingerprint"] = json(owner.fingerprint());
        // Without a settings holder the tags are reported as true, and settings() is not called.
        out["tags"] = json(owner.settings_holder() ? owner.settings().tags : true);
        const info_counts counts = owner.current_info_counts();
        out["records"] = json(counts.records);
        // Anything but an object becomes an empty object, so a client can read the member without
        // testing its type.
        out["drive"] = counts.drive.is_object() ? counts.drive : json::empty_object();
        json history;
        history["bytes"] = json(counts.bytes);
        history["limit"] = json(counts.limit);
        out["history"] = std::move(history);
        out["tolvane"] = owner.describer().status_json();
        return out;
    }

    // Text after the digits is ignored: "-42x" gives -42, while "x42" and a lone "-" give 0.
    std::int64_t signed_parameter(const std::string& text)
    {
        std::size_t at = 0;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        if (at == text.size() || text[at] < '0' || text[at] > '9') return 0;
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        {
            const int digit = text[at] - '0';
            // Tests before multiplying, as signed overflow is undefined. After 922337203685477580
            // a digit 7 still fits and gives the maximum; a digit 8 lowers the bound to
            // 922337203685477579 and saturates.
            if (value > (most - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : most;
            value = value * 10 + digit;
        }
        return negative ? -value : value;
    }

    void handle_health(const route_call& call)
    {
        json out;
        out["status"] = json("ok");
        out["version"] = json(std::string(product_version));
        reply_json(call.response, 200, out);
    }

    void handle_info(const route_call& call) { reply_json(call.response, 200, info_json(call.owner)); }

    void handle_drive(const route_call& call)
    {
        // The temporary object lives until the whole reply expression ends, so its member can be
        // passed on directly.
        reply_json(call.response, 200, info_json(call.owner).member("drive"));
    }

    void handle_describer_status(const route_call& call)
    {
        reply_json(call.response, 200, call.owner.describer().status_json());
    }

    void handle_events(const route_call& call)
    {
        const std::string since =
            call.request.has_param("since") ? call.request.get_param_value("since") : std::string();
        json out;
        records_database* records = call.owner.records();
        // Without a records database the page is an empty list, and an absent since counts as 0.
        out["events"] = records ? records->events_after(signed_parameter(since), events_page_size)
                                : json::empty_array();
        reply_json(call.response, 200, out);
    }

    void handle_logs(const route_call& call)
    {
        json lines = json::empty_array();
        for (const std::string& line : logger::instance().recent_lines()) lines.push_back(json(line));
        json out;
        out["lines"] = std::move(lines);
        reply_json(call.response, 200, out);
    }
}
