/*
 * Turns command results, drive events and the installer's result file into balloons. Command
 * results arrive one by one, collect in pending_results and are shown as a single balloon after a
 * short wait on timer 2. Drive events and the setup result are looked at as part of each poll's
 * handling, and state_ keeps the highest event id and the last setup time so that the same news is
 * not shown twice.
 */
#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <cctype>

namespace morvantel
{
    namespace
    {
        // A missing member or one of another type reads as empty text, so the callers need no type
        // checks of their own.
        std::string text_of(const json& value) { return value.is_string() ? value.text : std::string(); }

        // The count the drive writes at the start of a protected event's message.
        std::uint64_t leading_count(const std::string& message)
        {
            // "12 files" gives 12, and a message that starts with a letter gives 0. The loop stops
            // once n is above 1000000000000, which keeps the result under 10000000000010 and far
            // from overflow.
            std::uint64_t n = 0;
            for (char c : message.substr(0, message.find(' '))) {
                if (!std::isdigit(static_cast<unsigned char>(c)) || n > 1000000000000ull)
                    break;
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            return n;
        }
    }

    std::string event_file_name(const json& event)
    {
        const std::string path = text_of(event.member("path"));
        // Both separators count, so "docs\a.txt" and "docs/a.txt" each give "a.txt". A path that
        // ends in a separator gives an empty name.
        const std::size_t cut = path.find_last_of("\\/");
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }

    std::u16string update_error_text(const json& updates)
    {
        const std::string code = text_of(updates.member("code"));
        if (!code.empty() && has_text("err_" + code))
            return service_error_text(updates);
        return lookup_text_filled("notify_update_error", {{"e", text_of(updates.member("error"))}});
    }

    void tray::show_balloon(const std::u16string& title, const std::u16string& text, bool warning)
    {
        // The limits count UTF-16 units, so the cut is made before the conversion to UTF-8.
        ui::current_backend().show_balloon(to_utf8(title.substr(0, balloon_title_limit)),
                                           to_utf8(text.substr(0, balloon_text_limit)),
                                           warning ? ui::message_icon::warning : ui::message_icon::information);
    }

    void tray::take_command_result(const json& message)
    {
        if (!message.is_object())
            return;
        pending_result r;
        // Only an explicit true is success; a result without "ok" is treated as a failure.
        r.ok = message.member("ok").is_boolean() && message.member("ok").flag;
        r.text = to_wide(text_of(message.member("text")));
        r.name = text_of(message.member("name"));
        r.error = text_of(message.member("error"));
        state_.pending_results.push_back(std::move(r));
        set_timer(2, result_group_ms);
    }

    void tray::show_command_results()
    {
        kill_timer(2);
        if (state_.pending_results.empty())
            return;
        // Points into pending_results, so the list must stay unchanged until the balloon has been
        // built.
        const pending_result* first_failure = nullptr;
        std::uint64_t failures = 0;
        for (const pending_result& r : state_.pending_results)
            if (!r.ok) {
                ++failures;
                if (first_failure == nullptr)
                    first_failure = &r;
            }
        // A single result shows its own text. Of five results with two failures, the balloon
        // counts 2 and names the first one that failed; with no failure it counts all five.
        if (state_.pending_results.size() == 1)
            show_balloon(u"Morvantel", state_.pending_results.front().text, failures != 0);
        else if (failures != 0)
            show_balloon(u"Morvantel",
                         lookup_text_count("shell_many_failed", failures,
                                           {{"f", first_failure->name}, {"e", first_failure->error}}),
                         true);
        else
            show_balloon(u"Morvantel",
                         lookup_text_count("shell_many_done", state_.pending_results.size(), {}), false);
        state_.pending_results.clear();
    }

    void tray::show_drive_events(const json& events)
    {
        if (!events.is_array())
            return;
        // The maximum is taken, so the order of events does not matter: from 40, the ids 41, 43
        // and 42 lead to 43.
        std::int64_t since = state_.events_since;
        std::vector<const json*> protected_list;
        std::vector<const json*> refused_list;
        for (const json& e : events.items()) {
            since = std::max(since, e.member("id").integer_or(0));
            const std::string kind = text_of(e.member("kind"));
            if (kind == "protected")
                protected_list.push_back(&e);
            else if (kind == "refused")
                refused_list.push_back(&e);
        }
        // Without any event the starting value -1 becomes 0.
        state_.events_since = since < 0 ? 0 : since;
        // The first batch after the start or an outage is old news and is passed over, though its
        // ids still count. A batch of 100 or more keeps the flag set, so a long backlog is skipped
        // batch by batch; the first shorter one is the last to be skipped.
        if (state_.skip_events) {
            state_.skip_events = events.size() >= 100;
            return;
        }
        if (protected_list.empty() && refused_list.empty())
            return;
        const std::string letter = text_of(state_.last_info.member("drive").member("letter"));
        const std::u16string title = lookup_text_filled("notify_drive_title", {{"l", letter}});
        // Refusals win over protections: with one refused and three protected files, only the
        // refusal is shown. When several were refused, the first in the batch supplies the name
        // and reason.
        if (refused_list.size() == 1) {
            const json& e = *refused_list.front();
            show_balloon(title,
                         lookup_text_filled("notify_refused", {{"f", event_file_name(e)}, {"e", text_of(e.member("message"))}}),
                         true);
        } else if (refused_list.size() > 1) {
            const json& e = *refused_list.front();
            show_balloon(title,
                         lookup_text_filled("notify_refused_many", {{"n", std::to_string(refused_list.size())},
                                                                    {"f", event_file_name(e)},
                                                                    {"e", text_of(e.member("message"))}}),
                         true);
        } else if (protected_list.size() == 1) {
            const json& e = *protected_list.front();
            show_balloon(title,
                         lookup_text_count("notify_protected_file", leading_count(text_of(e.member("message"))),
                                           {{"f", event_file_name(e)}}),
                         false);
        } else {
            show_balloon(title,
                         lookup_text_filled("notify_protected_many", {{"n", std::to_string(protected_list.size())}}),
                         false);
        }
    }

    void tray::show_setup_result()
    {
        // Polls come more often than this file needs reading. After a check at tick 100000 the
        // next one happens at 110000 or later; a stored tick of 0 means no check yet.
        const std::uint64_t now = system_.tick_ms();
        if (state_.setup_check_tick != 0 && now - state_.setup_check_tick < setup_check_period_ms)
            return;
        state_.setup_check_tick = now;
        const std::string path = join_path(join_path(state_.client.data_folder(), "logs"), "setup-result.json");
        std::string text;
        if (!read_file(path, text, setup_result_limit))
            return;
        const json result = json::parse_or_null(text);
        // A file that does not parse or has no time yields 0, which is never above the stored time
        // and so ends here.
        const std::int64_t time = result.member("time").integer_or(0);
        if (time <= state_.setup_result_time)
            return;
        // Stored before the tests below, so each result is judged once, including successes and
        // those too old to show.
        state_.setup_result_time = time;
        // A result from before this tray started is normally old news; show_setup_result_always
        // lifts that rule.
        if (time < state_.start_time && !state_.show_setup_result_always)
            return;
        // Only an explicit false is reported.
        if (!result.member("ok").is_boolean() || result.member("ok").flag)
            return;
        const bool rolled_back = result.member("rolled_back").is_boolean() && result.member("rolled_back").flag;
        show_balloon(lookup_text_wide("notify_update_failed_title"),
                     lookup_text_filled(rolled_back ? "notify_update_rolled_back" : "notify_update_failed",
                                        {{"v", text_of(result.member("version"))},
                                         {"o", text_of(result.member("previous"))},
                                         {"e", text_of(result.member("error"))}}),
                     true);
    }
}
