// The settings of the service: the record with its defaults, the lenient
// reading of settings.json (a value that cannot be used falls back and never
// fails the start), its writing, and the store that holds the current record
// for the whole service.
//
// settings.json is shared: the desktop programs read port and language, the
// installer writes port, language, drive_letter and trust_authority. It is
// one JSON object with the members of host_settings in their order
// (feed_url only when it is not the built-in address), written indented by
// two blanks and ended by a line feed. A proxy password is never written in
// clear: the proxy text carries the mask in its place and the member
// "proxy_password", written after proxy, holds it sealed for the service's
// account on this machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace morvantel
{
    class json;

    // The update feed the service reads unless the settings name another.
    inline constexpr std::string_view builtin_feed_url = "https://updates.morvantel.com/v1/feed.json";

    // Largest settings.json read.
    inline constexpr std::uint64_t settings_file_limit = 1048576;

    // What the limits of kept originals fall back to: nothing is forgotten.
    inline constexpr std::int32_t keep_all_removed_days = 0;
    inline constexpr std::int32_t keep_all_history_mb = 1048576;

    struct host_settings
    {
        std::int32_t port = 8444;
        std::string language = "auto";
        std::string drive_letter = "A";
        std::string date_order = "dmy";
        std::string tolvane = "auto";
        std::int32_t max_file_mb = 150;
        std::int32_t removed_days = 45;
        std::int32_t history_mb = 10240;
        bool tags = true;
        bool check_updates = true;
        bool trust_authority = true;
        std::string feed_url = std::string(builtin_feed_url);
        // The proxy as given, its password in clear: only the files and
        // answers hide it.
        std::string proxy;

        bool operator==(const host_settings&) const = default;
    };

    // "auto", "en", "fr", "de", "it" or "es", exactly.
    bool is_language_text(std::string_view text);

    // One byte whose capital is A, B or D to Z.
    bool is_drive_letter_text(std::string_view text);

    // A record from a JSON value: each member taken when it can be used,
    // else its fall-back. A proxy whose password is the mask takes the
    // password sealed in "proxy_password" when that opens here, else none.
    // A merge of shown settings with a change (where the sealed member is
    // absent) must give the proxy back its password with
    // unmask_proxy_password (proxy_password.h).
    host_settings settings_from_json(const json& value);

    // The members of the file in file order, the proxy password masked: what
    // the settings routes show. feed_url only when it is not the built-in one.
    json settings_to_json(const host_settings& record);

    // Writes settings.json atomically: settings_to_json, with the sealed
    // proxy password when there is one. False when the password cannot be
    // sealed (nothing is written then) or the write fails.
    bool write_settings_file(const std::string& path, const host_settings& record);

    class settings_store
    {
    public:
        // Reads the file (never fails): a missing file is written with the
        // defaults; an invalid one is kept as <path>.invalid and replaced by
        // the defaults with the keep-everything limits; an unreadable one is
        // left alone and the service runs on those same values.
        static std::unique_ptr<settings_store> load(const std::string& path);

        settings_store(const settings_store&) = delete;
        settings_store& operator=(const settings_store&) = delete;

        // A copy of the current record.
        host_settings current() const;

        // Applies the change to the stored record, copies the result into
        // out and writes the file; false (logged) when the file cannot be
        // written, the record in memory keeping the change. Saves run one
        // after the other. The change must not call back into the store; an
        // empty change throws std::invalid_argument.
        bool save(const std::function<void(host_settings&)>& change, host_settings& out);

        const std::string& path() const { return path_; }

    private:
        explicit settings_store(std::string path);

        std::string path_;
        mutable std::mutex record_mutex_;
        std::mutex save_mutex_;
        host_settings record_;
    };
}
