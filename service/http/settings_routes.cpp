/*
 * Shows the settings and applies changes to them. A change is a JSON object that may name just
 * some settings: check_settings_change tests those it names, merge_settings_change lays them over
 * the stored ones inside the store's save, and settings_need_restart compares the records before
 * and after. Once saved, the new values go to the describer and, where they matter, to
 * maintenance. The answer is filled in before the restart is requested.
 */
#include "service/http/settings_routes.h"

#include "service/core/proxy_password.h"
#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/http/answers.h"
#include "service/outbound/proxy_selection.h"

#include <cmath>

namespace morvantel
{
    namespace
    {
        struct number_rule
        {
            const char* name;
            std::int64_t lowest;
            std::int64_t highest;
        };
        // Both bounds are allowed values, and a refusal reports them as the arguments min and max.
        constexpr number_rule number_rules[] = {
            {"port", 1024, 65535},
            {"max_file_mb", 1, 2048},
            {"removed_days", 0, 3650},
            {"history_mb", 1, 1048576},
        };

        struct choice_rule
        {
            const char* name;
            std::vector<const char*> words;
        };

        // Built once, on the first call. The words are compared exactly, so "EN" is not taken for
        // "en".
        const std::vector<choice_rule>& choice_rules()
        {
            static const std::vector<choice_rule> rules = {
                {"language", {"auto", "en", "fr", "de", "it", "es"}},
                {"date_order", {"dmy", "mdy"}},
                {"tolvane", {"auto", "off"}},
            };
            return rules;
        }

        // A JSON number that is a whole number, in its integer form.
        bool whole_number(const json& value, std::int64_t& out)
        {
            if (!value.is_number()) return false;
            if (value.has_integer)
            {
                out = value.integer;
                return true;
            }
            // A number written as 2.0 counts as 2, while 2.5 is refused. The bound of 9.0e18 lies
            // below the largest 64-bit integer, about 9.22e18, so the cast that follows stays
            // defined.
            if (!std::isfinite(value.number) || std::trunc(value.number) != value.number ||
                std::fabs(value.number) > 9.0e18)
                return false;
            out = static_cast<std::int64_t>(value.number);
            return true;
        }

        // The scheme must be in lower case, and empty text is refused, so a change cannot clear
        // the feed. Blanks, quotes and angle brackets are refused anywhere in the text.
        bool feed_url_valid(const json& value)
        {
            if (!value.is_string()) return false;
            const std::string& text = value.text;
            return text.compare(0, 8, "https://") == 0 && text.size() <= longest_feed_url &&
                   text.find_first_of(" \t\r\n\"<>") == std::string::npos;
        }

        // Names the setting in the argument "field", so that a client can tell which one was
        // refused without reading the message.
        user_error value_error(const std::string& message, const char* field)
        {
            user_error error(message, "settings_value");
            error.set_arg("field", field);
            return error;
        }
    }

    // Stops at the first setting refused, so the order of the tests decides which error is
    // reported when several are wrong. Settings that the change leaves out are skipped, and names
    // that no test knows pass without an error.
    bool check_settings_change(const json& change, const host_settings& current, user_error& error)
    {
        if (change.has_member("drive_letter"))
        {
            const json& letter = change.member("drive_letter");
            // Empty text is accepted as well as a letter.
            if (!letter.is_string() || (!letter.text.empty() && !is_drive_letter_text(letter.text)))
            {
                error = user_error("the letter of the drive must be A, B or D to Z", "settings_drive");
                return false;
            }
        }
        // Presence is tested first, so that a change without a feed or proxy is not refused for
        // lacking one.
        const bool feed_bad = change.has_member("feed_url") && !feed_url_valid(change.member("feed_url"));
        const bool proxy_bad = change.has_member("proxy") && (!change.member("proxy").is_string() ||
                                                              !proxy_setting_valid(change.member("proxy").text));
        if (feed_bad || proxy_bad)
        {
            error = user_error("the feed or the proxy is not in a form the service reads", "settings_publication");
            return false;
        }
        for (const number_rule& rule : number_rules)
        {
            if (!change.has_member(rule.name)) continue;
            std::int64_t n = 0;
            // whole_number has to come first, as it fills n for the two comparisons. For the port,
            // 1024 passes, while 1023, 8080.5 and the text "8080" are refused.
            if (!whole_number(change.member(rule.name), n) || n < rule.lowest || n > rule.highest)
            {
                error = value_error("the setting " + std::string(rule.name) + " must be a whole number from " +
                                        std::to_string(rule.lowest) + " to " + std::to_string(rule.highest),
                                    rule.name);
                error.set_arg("min", std::to_string(rule.lowest));
                error.set_arg("max", std::to_string(rule.highest));
                return false;
            }
        }
        for (const choice_rule& rule : choice_rules())
        {
            if (!change.has_member(rule.name)) continue;
            const json& value = change.member(rule.name);
            bool known = false;
            // A value that is not a string leaves known false and is refused like an unknown word.
            if (value.is_string())
                for (const char* word : rule.words) known = known || value.text == word;
            if (!known)
            {
                error = value_error("the setting " + std::string(rule.name) + " has a value the service does not take",
                                    rule.name);
                return false;
            }
        }
        for (const char* name : {"tags", "check_updates", "trust_authority"})
        {
            if (change.has_member(name) && !change.member(name).is_boolean())
            {
                error = value_error("the setting " + std::string(name) + " must be true or false", name);
                return false;
            }
        }
        // Compares the two settings as they would stand after the change, starting from the
        // current values. With history_mb at 500 and max_file_mb at 100, a change of max_file_mb
        // to 600 is refused under the field history_mb with a min of 600, though the change does
        // not name it; sending history_mb 800 along with it passes.
        std::int64_t history = current.history_mb, largest = current.max_file_mb;
        // The results can be ignored here: the loop over number_rules has already refused values
        // that are not whole numbers.
        if (change.has_member("history_mb")) whole_number(change.member("history_mb"), history);
        if (change.has_member("max_file_mb")) whole_number(change.member("max_file_mb"), largest);
        if (history < largest)
        {
            error = value_error("the setting history_mb must be a whole number from " + std::to_string(largest) +
                                    " to 1048576, the largest file at least",
                                "history_mb");
            error.set_arg("min", std::to_string(largest));
            // The same number as the upper bound of history_mb in number_rules; the two, and the
            // message above, must change together.
            error.set_arg("max", "1048576");
            return false;
        }
        return true;
    }

    host_settings merge_settings_change(const host_settings& stored, const json& change)
    {
        json merged = settings_to_json(stored);
        // Settings that the change does not name keep the value they have in the JSON form of the
        // stored record.
        for (const json_member& member : change.members()) merged[member.name] = member.value;
        // The shown settings carry the password masked: a proxy that comes
        // back with the mask keeps the stored password.
        const json& proxy = merged.member("proxy");
        if (proxy.is_string()) merged["proxy"] = json(unmask_proxy_password(proxy.text, stored.proxy));
        // Dropped after the merge, so a proxy_password sent by the client does not reach
        // settings_from_json either.
        merged.erase("proxy_password");
        return settings_from_json(merged);
    }

    // Lists the settings whose change makes handle_put_settings restart the service. Others take
    // effect while it runs: body_limit, for one, reads max_file_mb anew for a request. A new
    // setting that is read at startup alone belongs in this comparison.
    bool settings_need_restart(const host_settings& before, const host_settings& after)
    {
        return before.port != after.port || before.drive_letter != after.drive_letter ||
               before.date_order != after.date_order || before.proxy != after.proxy ||
               before.feed_url != after.feed_url;
    }

    void handle_get_settings(const route_call& call)
    {
        reply_json(call.response, 200, settings_to_json(call.owner.settings()));
    }

    void handle_put_settings(const route_call& call)
    {
        json change;
        if (!parse_request_json(call.body, call.response, change)) return;
        user_error error;
        if (!check_settings_change(change, call.owner.settings(), error))
        {
            reply_user_error(call.response, 400, error);
            return;
        }
        settings_store* store = call.owner.settings_holder();
        host_settings earlier, now;
        // A service without a settings store takes the same path as a failed write and answers
        // 500.
        const bool saved = store && store->save(
                                        [&](host_settings& record) {
                                            // The copy must be taken before the merge overwrites
                                            // record. Merging into the record that save hands
                                            // over, rather than into the settings read for the
                                            // check, makes earlier and now the two sides of this
                                            // one save.
                                            earlier = record;
                                            record = merge_settings_change(record, change);
                                        },
                                        now);
        if (!saved)
        {
            reply_error(call.response, 500, "the settings cannot be written", "settings");
            return;
        }
        const bool restart = settings_need_restart(earlier, now);
        // Applied at once, because tolvane is not among the settings that restart the service.
        call.owner.describer().set_enabled(now.tolvane != "off");
        // Asked for when either of these two settings changed; saving the same values again does
        // not trigger it.
        if (earlier.removed_days != now.removed_days || earlier.history_mb != now.history_mb)
            call.owner.request_maintenance();
        json answer = settings_to_json(now);
        answer["restart"] = json(restart);
        reply_json(call.response, 200, answer);
        if (restart)
        {
            log_info("settings: changed, the service restarts");
            // Comes after reply_json, so the answer, with its "restart" flag, is already filled in
            // when the restart is requested.
            call.owner.restart();
        }
    }
}
