// The updater of the service: its status, the check of the signed update
// feed and the download of a newer installer into the updates folder, the
// staged update it keeps there (staged.json beside the kept feed and its
// signature), the second check of that update at the next start and the
// start of its installer.
//
// The feed is checked with the feed's public key (ECDSA P-256 over
// SHA-256). The installer is started from the descriptor its bytes were
// verified through, so a file put in its place in between never runs.
#pragma once

#include "foundation/json.h"
#include "service/core/user_error.h"
#include "service/outbound/outbound_log.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvantel
{
    // The version this build runs; every comparison of the updater is made
    // against it.
    inline constexpr std::string_view running_version = "1.0.11";
    // Limits of what the updater reads.
    inline constexpr std::uint64_t update_feed_limit = 1048576;
    inline constexpr std::uint64_t update_signature_limit = 4096;
    inline constexpr int update_feed_seconds = 20;
    // Blocks in which the installer is hashed before its start.
    inline constexpr std::size_t installer_read_size = 1048576;

    // 1 to 32 characters, each a digit or ".", the first not ".".
    bool valid_version_text(std::string_view text);
    // The string of a string value, else the empty text.
    std::string json_text(const json& value);
    // The feed address up to its last "/" (query and fragment dropped) with
    // name appended; empty when no "/" remains.
    std::string installer_url(std::string_view feed_url, std::string_view name);
    // The error of an operation that the service's stop interrupted.
    user_error stopping_error();

    class updater
    {
    public:
        // public_key_pem is the feed's public key; tests give their own.
        updater(std::string feed_url, std::string folder, std::string public_key_pem, outbound_log_sink log = {});
        updater(std::string feed_url, std::string folder, outbound_log_sink log = {});
        ~updater();
        updater(const updater&) = delete;
        updater& operator=(const updater&) = delete;

        json status() const;
        // Starts one check on its own thread unless the updater is closed or
        // a check runs; never waits.
        void start_check();
        // Sets closed; a running check stops at its next step. Safe to call
        // more than once.
        void close();
        // True from start_check until the check's thread body returns.
        bool checking() const { return running_; }

        // The installer of the staged update when the state is "ready", else
        // empty.
        std::string staged_file() const;
        bool ready_to_apply(user_error& error) const;
        // Verifies the staged installer through one open descriptor and
        // starts that file; true when it was started (the service then
        // ends).
        bool apply(user_error& error);

        std::string installer_path(std::string_view version) const;
        std::string feed_copy_path(std::string_view version) const;
        const std::string& folder() const { return folder_; }

        // Called by apply with the installer's path after its bytes verified
        // and before it starts; tests change the file there.
        void set_verified_hook(std::function<void(const std::string&)> hook) { verified_hook_ = std::move(hook); }

    private:
        void run_check();
        void check();
        bool download(const std::string& address, const std::string& target, std::uint64_t size,
                      const std::string& sha256, const std::string& version, user_error& error);
        void finish_check(std::string_view state, const user_error& error);
        void fail_check(const user_error& error);
        void set_error(const user_error& error);
        void clear_error();
        bool record_staged(const std::string& version, const std::string& sha256, const json& notes,
                           const std::string& feed, const std::string& signature, user_error& error);
        void load_at_start();
        bool load_staged(const json& staged, user_error& error);
        bool verify_staged(const std::string& version, std::uint64_t& size, std::string& sha256, user_error& error);
        void reject_staged(const user_error& error);
        bool stopped() const;
        void log(outbound_log_level level, const std::string& line) const;

        std::string feed_url_;
        std::string folder_;
        std::string public_key_;
        outbound_log_sink log_;
        mutable std::mutex status_mutex_;
        json status_;
        json staged_;
        std::thread check_thread_;
        std::mutex start_mutex_;
        std::atomic<bool> running_{false};
        std::atomic<bool> closed_{false};
        std::function<void(const std::string&)> verified_hook_;
    };
}
