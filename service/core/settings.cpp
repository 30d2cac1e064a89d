#include "service/core/settings.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "service/core/proxy_password.h"
#include "service/core/service_log.h"

#include <cmath>
#include <stdexcept>

namespace morvantel
{
    namespace
    {
        // The span within which a number that is not integral still reads as
        // one, truncated toward zero.
        constexpr double integer_span = 9.2e18;

        // A JSON number as a 64-bit integer; false for anything else and for
        // a number outside the span.
        bool number_member(const json& value, std::int64_t& out)
        {
            if (!value.is_number()) return false;
            if (value.has_integer)
            {
                out = value.integer;
                return true;
            }
            if (!std::isfinite(value.number) || value.number < -integer_span || value.number > integer_span)
                return false;
            out = static_cast<std::int64_t>(std::trunc(value.number));
            return true;
        }

        std::int32_t ranged(const json& value, std::int64_t low, std::int64_t high, std::int32_t fallback)
        {
            std::int64_t n = 0;
            if (!number_member(value, n) || n < low || n > high) return fallback;
            return static_cast<std::int32_t>(n);
        }

        bool flag_or(const json& value, bool fallback) { return value.is_boolean() ? value.flag : fallback; }

        char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

        // The proxy of the file or of a change, its masked password put back
        // from the sealed member when that opens.
        std::string read_proxy(const json& value, const std::string& fallback)
        {
            const json& proxy = value.member("proxy");
            if (!proxy.is_string()) return fallback;
            if (proxy_password_of(proxy.text) != proxy_password_mask) return proxy.text;
            const json& sealed = value.member("proxy_password");
            std::string password;
            if (sealed.is_string() && open_proxy_password(sealed.text, password))
            {
                std::string out = replace_proxy_password(proxy.text, password);
                dlib::secure_wipe(password);
                return out;
            }
            if (sealed.is_string())
                log_warning("settings: the proxy password does not open for this account on this computer, the "
                            "proxy goes without it");
            return replace_proxy_password(proxy.text, "");
        }

        // The defaults with the limits that forget no kept original.
        host_settings keep_everything_defaults()
        {
            host_settings record;
            record.removed_days = keep_all_removed_days;
            record.history_mb = keep_all_history_mb;
            return record;
        }
    }

    bool is_language_text(std::string_view text)
    {
        return text == "auto" || text == "en" || text == "fr" || text == "de" || text == "it" || text == "es";
    }

    bool is_drive_letter_text(std::string_view text)
    {
        if (text.size() != 1) return false;
        const char c = upper_ascii(text[0]);
        return c == 'A' || c == 'B' || (c >= 'D' && c <= 'Z');
    }

    host_settings settings_from_json(const json& value)
    {
        const host_settings defaults;
        host_settings out;
        out.port = ranged(value.member("port"), 1024, 65535, defaults.port);

        const json& language = value.member("language");
        if (language.is_string() && is_language_text(language.text)) out.language = language.text;

        const json& drive = value.member("drive_letter");
        if (drive.is_string() && drive.text.empty()) out.drive_letter.clear();
        else if (drive.is_string() && is_drive_letter_text(drive.text))
            out.drive_letter = std::string(1, upper_ascii(drive.text[0]));
        else out.drive_letter = defaults.drive_letter;

        const json& order = value.member("date_order");
        out.date_order = order.is_string() && order.text == "mdy" ? "mdy" : "dmy";
        const json& tolvane = value.member("tolvane");
        out.tolvane = tolvane.is_string() && tolvane.text == "off" ? "off" : "auto";

        out.max_file_mb = ranged(value.member("max_file_mb"), 1, 2048, defaults.max_file_mb);

        std::int64_t days = 0;
        if (!number_member(value.member("removed_days"), days)) out.removed_days = defaults.removed_days;
        else if (days < 0 || days > 3650) out.removed_days = keep_all_removed_days;
        else out.removed_days = static_cast<std::int32_t>(days);

        out.history_mb = ranged(value.member("history_mb"), 1, keep_all_history_mb, keep_all_history_mb);

        out.tags = flag_or(value.member("tags"), defaults.tags);
        out.check_updates = flag_or(value.member("check_updates"), defaults.check_updates);
        out.trust_authority = flag_or(value.member("trust_authority"), defaults.trust_authority);

        const json& feed = value.member("feed_url");
        if (feed.is_string()) out.feed_url = feed.text;
        out.proxy = read_proxy(value, defaults.proxy);

        // A file written before history_mb existed kept everything and
        // expired after 30 days by default.
        if (!value.has_member("history_mb"))
        {
            out.history_mb = keep_all_history_mb;
            if (out.removed_days == 30) out.removed_days = 45;
        }
        if (out.history_mb < out.max_file_mb) out.history_mb = out.max_file_mb;
        return out;
    }

    json settings_to_json(const host_settings& record)
    {
        json out = json::empty_object();
        out["port"] = record.port;
        out["language"] = record.language;
        out["drive_letter"] = record.drive_letter;
        out["date_order"] = record.date_order;
        out["tolvane"] = record.tolvane;
        out["max_file_mb"] = record.max_file_mb;
        out["removed_days"] = record.removed_days;
        out["history_mb"] = record.history_mb;
        out["tags"] = record.tags;
        out["check_updates"] = record.check_updates;
        out["trust_authority"] = record.trust_authority;
        if (record.feed_url != builtin_feed_url) out["feed_url"] = record.feed_url;
        out["proxy"] = mask_proxy_password(record.proxy);
        return out;
    }

    bool write_settings_file(const std::string& path, const host_settings& record)
    {
        json document = settings_to_json(record);
        std::string password = proxy_password_of(record.proxy);
        if (!password.empty())
        {
            std::string sealed = seal_proxy_password(password);
            dlib::secure_wipe(password);
            if (sealed.empty())
            {
                log_error("settings: the proxy password cannot be sealed, " + path + " is not written");
                return false;
            }
            document["proxy_password"] = std::move(sealed);
        }
        std::string text = document.dump_indented(2);
        text.push_back('\n');
        return write_file_atomic(path, text);
    }

    settings_store::settings_store(std::string path) : path_(std::move(path)) {}

    std::unique_ptr<settings_store> settings_store::load(const std::string& path)
    {
        std::unique_ptr<settings_store> store(new settings_store(path));
        std::string text;
        if (read_file(path, text, settings_file_limit))
        {
            json document;
            if (json::parse(text, document, nullptr, json_max_depth, json_max_values) && document.is_object())
            {
                store->record_ = settings_from_json(document);
                // A password written in clear (by hand) is sealed at once.
                const json& proxy = document.member("proxy");
                const std::string clear = proxy.is_string() ? proxy_password_of(proxy.text) : std::string();
                if (!clear.empty() && clear != proxy_password_mask &&
                    write_settings_file(path, store->record_))
                    log_info("settings: the proxy password of " + path + " is sealed now");
                dlib::secure_wipe(text);
                return store;
            }
            dlib::secure_wipe(text);
            log_error("settings: " + path +
                      " is not valid JSON, kept as settings.json.invalid; the defaults replace it, the originals "
                      "kept meanwhile");
            move_file_replacing(path, path + ".invalid");
            store->record_ = keep_everything_defaults();
            write_settings_file(path, store->record_);
            return store;
        }
        if (!file_exists(path) && !is_directory(path) && !is_link(path))
        {
            write_settings_file(path, store->record_);
            return store;
        }
        log_error("settings: " + path + " cannot be read, the defaults serve meanwhile");
        store->record_ = keep_everything_defaults();
        return store;
    }

    host_settings settings_store::current() const
    {
        std::lock_guard<std::mutex> hold(record_mutex_);
        return record_;
    }

    bool settings_store::save(const std::function<void(host_settings&)>& change, host_settings& out)
    {
        if (!change) throw std::invalid_argument("settings_store::save: no change given");
        std::lock_guard<std::mutex> whole(save_mutex_);
        {
            std::lock_guard<std::mutex> hold(record_mutex_);
            change(record_);
            out = record_;
        }
        if (!write_settings_file(path_, out))
        {
            log_error("settings: cannot write " + path_);
            return false;
        }
        return true;
    }
}
