/*
 * Polls the service on a background job and turns each answer into the tray's state, icon, tooltip
 * and balloons. poll lets one job run at a time, and apply_poll_result, back on the window thread,
 * reopens the way for the next. A failed poll follows an outage rule that depends on the service
 * manager's view; a successful one ends the outage and refreshes everything else. last_info and
 * last_updates are stored first there, because the later steps and the menu read them.
 */
#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/text_conversion.h"
#include "foundation/version_compare.h"

namespace morvantel
{
    namespace
    {
        // The poll job: information, then updates and events when it answered.
        json poll_job(service_client client, std::int64_t since, const std::function<json()>& query_service_state)
        {
            json result = json::empty_object();
            json info;
            std::string error;
            // This request alone decides whether the poll succeeded. If updates or events fail
            // afterwards, their member is left out and the rest still counts.
            if (client.get("/v1/info", info, error, request_timeout_s)) {
                result["info"] = std::move(info);
                json updates;
                if (client.get("/v1/updates", updates, error, request_timeout_s))
                    result["updates"] = std::move(updates);
                json events;
                // -1 stands for "nothing seen yet" and is sent as 0.
                const std::string path = "/v1/events?since=" + std::to_string(since < 0 ? 0 : since);
                if (client.get(path, events, error, request_timeout_s))
                    result["events"] = events.member("events");
            } else {
                result["error"] = error;
                // The service manager is asked only when the service itself does not answer, and
                // here on the job's thread, where waiting does not hold up the window.
                result["service"] = query_service_state();
            }
            return result;
        }

        // The threshold is in milliseconds since the first failed poll. The tooltip shows "before"
        // until then and "after" from then on, and the balloon becomes due at the same moment.
        struct outage_rule
        {
            std::uint64_t threshold;
            const char* before;
            const char* after;
            const char* balloon;
        };

        // Picks the patience by state. A running service that has answered before is reported
        // after 30 seconds, while one that has not yet answered gets 180 because it may still be
        // loading. The rule is chosen anew at each failed poll, but the elapsed time is not reset
        // when the state changes.
        outage_rule rule_for(const std::string& state, bool automatic, bool reached_once, std::uint64_t tick)
        {
            if (state == "starting")
                return {300000, "tip_starting", "tip_off", "notify_service_down"};
            if (state == "running")
                return reached_once ? outage_rule{30000, "tip_off", "tip_off", "notify_service_down"}
                                    : outage_rule{180000, "tip_starting", "tip_off", "notify_service_down"};
            if (state == "stopping")
                return {120000, "tip_stopping", "tip_stopping", "notify_service_down"};
            if (state == "stopped") {
                // Within ten minutes of the computer's start, an automatic service that has not
                // answered yet is expected to come up by itself. At tick 120000 it is shown as
                // starting and gets five minutes; from 600000 on it is plainly stopped and gets
                // one.
                if (automatic && !reached_once && tick < 600000)
                    return {300000, "tip_starting", "tip_stopped", "notify_service_stopped"};
                return {60000, "tip_stopped", "tip_stopped", "notify_service_stopped"};
            }
            return reached_once ? outage_rule{60000, "tip_off", "tip_off", "notify_service_down"}
                                : outage_rule{300000, "tip_off", "tip_off", "notify_service_down"};
        }
    }

    void tray::poll()
    {
        // A poll that falls due while another runs is dropped, not queued.
        if (state_.poll_running)
            return;
        state_.poll_running = true;
        // The job gets copies of the client and the event position, so the window thread may
        // change both meanwhile.
        run_in_background(
            [client = state_.client, since = state_.events_since, query = system_.query_service_state] {
                return poll_job(client, since, query);
            },
            [](tray& t, const json& result) { t.apply_poll_result(result); });
    }

    std::string tray::mounted_letter() const
    {
        const json& drive = state_.last_info.member("drive");
        if (drive.member("mounted").is_boolean() && drive.member("mounted").flag)
            return drive.member("letter").string_or("");
        return "";
    }

    void tray::announce_drive_letter()
    {
        const std::string letter = mounted_letter();
        if (letter == state_.announced_letter)
            return;
        // The old root is withdrawn before the new one is announced: a move from D to E reports
        // "D:\" gone, then "E:\" added.
        if (!state_.announced_letter.empty())
            system_.drive_notice(false, state_.announced_letter + ":\\");
        if (!letter.empty())
            system_.drive_notice(true, letter + ":\\");
        state_.announced_letter = letter;
    }

    bool tray::check_own_version()
    {
        // Between two checks the answer is false, whatever is on disk. A stored tick of 0 means no
        // check yet.
        const std::uint64_t now = system_.tick_ms();
        if (state_.version_check_tick != 0 && now - state_.version_check_tick < version_check_period_ms)
            return false;
        state_.version_check_tick = now;
        const std::string on_disk = system_.own_file_version();
        return !on_disk.empty() && compare_versions(on_disk, tray_version) > 0;
    }

    std::string tray::poll_tooltip_drive_line() const
    {
        const json& drive = state_.last_info.member("drive");
        const std::string letter = drive.member("letter").string_or("");
        if (letter.empty())
            return to_utf8(lookup_text_wide("tip_no_drive"));
        const bool mounted = drive.member("mounted").is_boolean() && drive.member("mounted").flag;
        return to_utf8(lookup_text_filled(mounted ? "tip_drive" : "tip_drive_error", {{"l", letter}}));
    }

    void tray::apply_poll_result(const json& result)
    {
        // Cleared before anything can return; otherwise no further poll would start.
        state_.poll_running = false;
        const bool failed = result.is_object() && result.has_member("error");
        if (failed) {
            state_.reachable = false;
            const std::uint64_t tick = system_.tick_ms();
            // 0 marks that no outage is running. With the first failure at tick 50000, a failed
            // poll at 80000 has 30000 elapsed and reaches the threshold of a running service that
            // answered before.
            if (state_.first_failure_tick == 0)
                state_.first_failure_tick = tick;
            const std::uint64_t elapsed = tick - state_.first_failure_tick;
            const json& service = result.member("service");
            state_.last_state = service.member("state").string_or("");
            // Holds back the balloon only; the icon and tooltip still show that the service is
            // away.
            const bool suppress =
                state_.user_stop && (state_.last_state == "stopped" || state_.last_state == "stopping");
            const bool automatic = service.member("auto").is_boolean() && service.member("auto").flag;
            const outage_rule rule = rule_for(state_.last_state, automatic, state_.reached_once, tick);
            if (!state_.down_notified && elapsed >= rule.threshold && !suppress) {
                state_.down_notified = true;
                show_balloon(u"Morvantel", lookup_text_wide(rule.balloon), true);
            }
            set_icon(1);
            set_tooltip(lookup_text_wide(elapsed >= rule.threshold ? rule.after : rule.before));
            // Starts the events afresh, so the first batch after the outage is skipped instead of
            // being shown as new.
            state_.events_since = -1;
            state_.skip_events = true;
            // The next poll copies this client, so it works with the configuration as read now.
            state_.client.load_configuration();
            set_poll_period(poll_fast_ms);
            // A failed update can be the reason for the outage, so its result is looked for on
            // this path too.
            show_setup_result();
            return;
        }

        state_.first_failure_tick = 0;
        state_.down_notified = false;
        state_.reachable = true;
        state_.reached_once = true;
        state_.last_state = "running";
        state_.user_stop = false;
        state_.last_info = result.member("info");
        // When only the updates request failed, the previous answer stays in use.
        if (result.has_member("updates"))
            state_.last_updates = result.member("updates");
        // An opening that was asked for while the service was away happens now, and once only.
        if (state_.open_pending) {
            state_.open_pending = false;
            open_interface();
        }

        const std::string version = state_.last_info.member("version").string_or("");
        // The service being newer is not enough: the file on disk must be newer too, or the
        // relaunch would start the same version again. That test comes last, so the file is read
        // only when the others hold.
        if (compare_versions(version, tray_version) > 0 && !state_.relaunch_requested && check_own_version()) {
            state_.relaunch_requested = true;
            system_.relaunch({"--relaunched"});
            close();
            return;
        }

        const json& drive = state_.last_info.member("drive");
        const std::int64_t records = state_.last_info.member("records").integer_or(0);
        const std::string tip = std::string(tray_product) + " " + version + "\n" + poll_tooltip_drive_line() + "\n" +
                                to_utf8(lookup_text_count("tip_records", records < 0 ? 0 : static_cast<std::uint64_t>(records), {}));
        set_tooltip(to_wide(tip));
        announce_drive_letter();

        const std::string letter = drive.member("letter").string_or("");
        const bool mounted = drive.member("mounted").is_boolean() && drive.member("mounted").flag;
        // An error counts only for a drive that has a letter but is not mounted.
        const std::string error = !letter.empty() && !mounted ? drive.member("error").string_or("") : "";
        if (!error.empty() && error != state_.last_drive_error)
            show_balloon(u"Morvantel", lookup_text_filled("notify_drive_error", {{"l", letter}, {"e", error}}), true);
        // Stored even when empty, so an unchanged error is shown once, but one that returns after
        // a recovery is shown again.
        state_.last_drive_error = error;

        show_drive_events(result.member("events"));

        const std::string update_state = state_.last_updates.member("state").string_or("");
        if (update_state == "ready") {
            const std::string latest = state_.last_updates.member("latest").string_or("");
            // Each ready version is announced once, although every poll reports it.
            if (latest != state_.announced_update) {
                state_.announced_update = latest;
                show_balloon(lookup_text_wide("notify_update_title"), lookup_text_filled("notify_update_text", {{"v", latest}}),
                             false);
            }
        }
        const bool busy = update_state == "checking" || update_state == "downloading";
        // Waits until a check the user asked for has left "checking" and "downloading". "ready"
        // needs no balloon here because the block above announces new versions.
        if (state_.update_check_pending && !busy) {
            state_.update_check_pending = false;
            if (update_state == "up_to_date")
                show_balloon(u"Morvantel", lookup_text_wide("notify_uptodate"), false);
            else if (update_state == "error")
                show_balloon(u"Morvantel", update_error_text(state_.last_updates), true);
        }
        show_setup_result();
        set_icon(update_state == "ready" ? 2 : 0);
        // Polling stays at 2 seconds while an update is in progress or its outcome is awaited, and
        // otherwise falls back to 5.
        set_poll_period(state_.update_check_pending || busy ? poll_fast_ms : poll_slow_ms);
    }
}
