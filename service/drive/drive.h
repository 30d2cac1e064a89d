// The drive of the service: a drive letter showing the folder "drive" of
// the data folder. Files dropped there are protected in place once they
// stop changing, files that cannot be protected are moved to the folder
// "refused", folder names are pseudonymised once everything inside is
// handled, and every outcome is an event of the records database.
//
// Threads: one scanner (compares the folder with its recorded state), one
// watcher (only wakes the scanner), one to four dispatchers (run the jobs),
// all under one lock. drive.cpp holds the lifecycle and change detection,
// drive_files.cpp the protection of files, drive_refused.cpp refused files
// and drive_folders.cpp the folders.
#pragma once

#include "foundation/json.h"
#include "platform/desktop_user.h"
#include "service/records/records_rows.h"
#include "service/drive/drive_paths.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace morvantel
{
    class service;
    namespace platform
    {
        class stop_signal;
    }

    // A file must keep its size and time this long before it is processed;
    // a folder must be quiet this long before its name is handled.
    inline constexpr std::int64_t file_quiet_ms = 2000;
    inline constexpr std::int64_t folder_quiet_ms = 6000;
    // Retry delays of jobs: a file in use or a folder not renamable now, and
    // a service that cannot work now.
    inline constexpr std::int64_t retry_soon_ms = 3000;
    inline constexpr std::int64_t retry_later_ms = 60000;
    // How often the scanner looks for a desktop user without the bookmark.
    inline constexpr std::int64_t bookmark_period_ms = 30000;
    // Dispatcher threads at most.
    inline constexpr unsigned most_dispatchers = 4;
    // Numbers tried for a taken name, and the reads of files in pieces.
    inline constexpr int highest_drive_number = 9999;
    inline constexpr std::size_t drive_read_piece = 16777216;

    struct pending_file
    {
        std::int64_t size = 0;
        std::int64_t written = 0;
        std::int64_t first_seen = 0;
        std::int64_t due = 0;
    };

    struct folder_state
    {
        std::string key;
        std::string folder;
        std::string letter;
        bool mounted = false;
        bool active = false;
        std::string error;
        std::map<std::string, folder_file> files;
        std::map<std::int64_t, int> protected_counts;
        std::map<std::string, pending_file> pending;
        std::set<std::string> in_progress;
        std::map<std::string, std::int64_t> waiting_folders;
        std::map<std::string, std::int64_t> activity;
        // Full paths of the temporary outputs being written now.
        std::set<std::string> temp_outputs;
        std::thread watcher;
    };

    struct change_item
    {
        folder_state* folder = nullptr;
        std::string path;
        bool is_folder = false;
    };

    // The codes of a service that cannot work now.
    bool is_service_fault(const std::string& code);

    // The steps of a protection after which the tests of a restart cut it
    // short, as the end of the process would: the note of the protection
    // written, the record made, the record noted, the output beside the
    // original (under another name), the output in place, the row written,
    // the event written.
    enum class protection_step
    {
        started,
        protected_file,
        noted,
        beside,
        placed,
        recorded,
        evented,
    };

    // The stored values that note a protection in progress, one per path
    // key; a start finishes what a value names before the first scan.
    inline constexpr const char* protection_note_prefix = "drive.protecting:";

    class drive
    {
    public:
        explicit drive(service& owner);
        ~drive();
        drive(const drive&) = delete;
        drive& operator=(const drive&) = delete;

        // Prepares the folder, gives the letter and starts the threads; true
        // when nothing failed (error holds the reason otherwise).
        bool start(const std::string& letter, std::string& error);
        // Stops every thread and takes the letter away; safe when never
        // started or already stopped.
        void stop();
        // {letter, mounted, folder, files, bytes, error, refused_folder}.
        json status_json() const;

        service& owner() const { return owner_; }
        const std::string& refused_root() const { return refused_root_; }

        // Labels of the letter in the file manager (the registry's
        // DriveIcons key); set false deletes the letter's key.
        void set_explorer_label(const std::string& letter, const std::string& label, bool set);

        // Tests: the protection of a file stops at step and its dispatcher
        // waits there for the drive to stop, leaving the files and the
        // records as they were at that moment.
        void halt_protection_for_testing(protection_step step) { halt_step_ = static_cast<int>(step); }
        bool protection_halted_for_testing() const { return halted_; }
        // Tests: how the scanner finds the desktop user, and how often it
        // looks while no user has the bookmark; set before start.
        void set_desktop_user_lookup_for_testing(std::function<bool(uid_t&)> lookup, std::int64_t period_ms)
        {
            desktop_user_ = std::move(lookup);
            bookmark_period_ = period_ms;
        }

    private:
        bool mount(folder_state& state, const std::string& letter, std::string& error);
        bool secure_folder(folder_state& state, std::string& error);
        bool assign_letter(folder_state& state, const std::string& label);
        void remove_letter(folder_state& state);
        // The letter's bookmark for the desktop user of the moment, added
        // once per user while the letter is given; taken out of each
        // user's file manager when the letter goes.
        void bookmark_letter(folder_state& state);
        void remove_bookmarks(folder_state& state);

        // Change detection.
        void scan(folder_state& state, std::vector<change_item>& jobs);
        void worker();
        void watch(folder_state& state);
        void dispatch_events();
        void handle_change(const change_item& item);
        void note_activity(folder_state& state, const std::string& path, std::int64_t now);
        void load_state(folder_state& state);
        void put_entry(folder_state& state, const folder_file& row);
        void forget_entry(folder_state& state, const std::string& key);
        void count_protected(folder_state& state, const folder_file& row, int delta);
        void mark_removed_if_unreferenced(folder_state& state, std::int64_t record);
        // Removes the temporary outputs an interrupted run left (paths
        // relative to the folder), except those being written now.
        void remove_leftovers(folder_state& state, const std::vector<std::string>& leftovers);
        // Finishes the protections that an interrupted run left noted: an
        // output already in place keeps its record and gets its row and its
        // event; an original still there gets rid of the record made for it
        // and is protected again by the scan.
        void finish_interrupted(folder_state& state);

        // Files.
        std::int64_t process_file(folder_state& state, const std::string& path);
        void record_file(folder_state& state, const std::string& path, const std::string& digest,
                         std::int64_t record, const std::string& row_state, bool rename);
        // The new relative path of the output, or "" (changed: the original
        // is no longer the file as read_stamp saw it before it was read).
        std::string place_output(folder_state& state, const std::string& path, int original,
                                 const struct stat& read_stamp, const std::string& bytes,
                                 const std::string& out_name, bool& changed);
        std::string rename_into_place(folder_state& state, const std::string& parent, const std::string& name,
                                      int handle, const std::string& from);
        std::string unique_name(folder_state& state, const std::string& parent, const std::string& name,
                                const std::string& own);
        // Moves the entry at path to a free form of new_name in its folder,
        // never over another entry; the new relative path, or "".
        std::string rename_entry(folder_state& state, const std::string& path, const std::string& new_name);
        void record_event(const std::string& kind, const std::string& path, const std::string& message);
        void note_protection(const std::string& path, const json& note);
        void end_protection(const std::string& path);
        void halt_point(protection_step step);
        bool stat_file(folder_state& state, const std::string& path, std::int64_t& size, std::int64_t& written);

        // Refused files.
        void refuse(folder_state& state, const std::string& path, int& handle, const std::string& reason);
        std::string refused_folder_for(const std::string& owner, unsigned owner_uid, bool owner_known);

        // Folders.
        std::int64_t process_folder(folder_state& state, const std::string& path);

        service& owner_;
        folder_state state_;
        std::string refused_root_;
        mutable std::mutex lock_;
        std::condition_variable scanner_wake_;
        bool rescan_requested_ = false;
        std::atomic<bool> stopping_{false};
        std::thread scanner_;
        std::vector<std::thread> dispatchers_;
        std::deque<change_item> queue_;
        std::condition_variable queue_ready_;
        std::unique_ptr<platform::stop_signal> stop_event_;
        bool started_ = false;
        // Accounts whose file manager shows the letter; the scanner alone
        // looks for a new desktop user, at most once a bookmark period.
        std::map<uid_t, platform::user_account> bookmarked_;
        std::set<uid_t> bookmark_warned_;
        std::int64_t bookmark_checked_ = 0;
        std::function<bool(uid_t&)> desktop_user_;
        std::int64_t bookmark_period_ = bookmark_period_ms;
        std::atomic<int> halt_step_{-1};
        std::atomic<bool> halted_{false};
    };
}
