#include "service/drive/drive.h"

#include "clients/common/file_identity.h"
#include "foundation/paths.h"
#include "platform/change_watch.h"
#include "platform/drive_letter.h"
#include "platform/file_security.h"
#include "platform/handle_rename.h"
#include "platform/registry.h"
#include "service/core/service.h"
#include "service/drive/drive_bookmark.h"
#include "service/core/service_log.h"
#include "service/records/records_database.h"

#include <algorithm>
#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr const char* drive_icons_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons";
        constexpr const char* drive_label = "Morvantel";
        // The drop folder: full control for the system account and the
        // administrators (its owner), read, write, execute and delete for
        // the interactive users.
        constexpr mode_t drop_folder_mode = 01777;
        constexpr auto busy_scan_wait = std::chrono::seconds(1);
        constexpr auto idle_scan_wait = std::chrono::seconds(30);
        constexpr auto busy_scan_pause = std::chrono::milliseconds(200);

        std::int64_t steady_ms()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }

        std::size_t depth_of(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }
    }

    bool is_service_fault(const std::string& code)
    {
        return code == "engine" || code == "stopping" || code == "vault" || code == "database";
    }

    drive::drive(service& owner) : owner_(owner) {}

    drive::~drive() { stop(); }

    bool drive::start(const std::string& letter, std::string& error)
    {
        state_.key = "drive";
        state_.folder = join_path(owner_.data_folder(), "drive");
        refused_root_ = join_path(owner_.data_folder(), "refused");
        stopping_ = false;
        stop_event_ = std::make_unique<platform::stop_signal>();
        started_ = true;
        error.clear();
        if (letter.empty()) return true;
        mount(state_, letter, error);
        scanner_ = std::thread([this] { worker(); });
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = cores < 3 ? 1 : std::min(cores / 2, most_dispatchers);
        for (unsigned i = 0; i < count; ++i) dispatchers_.emplace_back([this] { dispatch_events(); });
        return error.empty();
    }

    bool drive::mount(folder_state& state, const std::string& letter, std::string& error)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            state.letter = letter;
            state.error.clear();
        }
        std::string failure;
        if (!secure_folder(state, failure))
        {
            std::lock_guard<std::mutex> hold(lock_);
            state.error = failure;
            error = failure;
            return false;
        }
        load_state(state);
        finish_interrupted(state);
        {
            std::lock_guard<std::mutex> hold(lock_);
            state.active = true;
        }
        if (!letter.empty() && !assign_letter(state, drive_label))
        {
            std::lock_guard<std::mutex> hold(lock_);
            error = state.error;
        }
        state.watcher = std::thread([this, &state] { watch(state); });
        return error.empty();
    }

    bool drive::secure_folder(folder_state& state, std::string& error)
    {
        const bool existed = is_directory(state.folder);
        if (!create_folders(state.folder))
        {
            error = "the folder " + state.folder + " cannot be created";
            return false;
        }
        if (!existed)
        {
            const platform::file_descriptor fd = open_path(state.folder, O_RDONLY | O_DIRECTORY);
            if (!fd.valid() || !platform::set_exact_mode(fd.get(), drop_folder_mode))
                log_warning("drive: the permissions of " + state.folder + " cannot be set");
        }
        return true;
    }

    bool drive::assign_letter(folder_state& state, const std::string& label)
    {
        std::string target;
        if (platform::query_drive_letter(state.letter, target))
        {
            if (target == state.folder)
            {
                std::lock_guard<std::mutex> hold(lock_);
                state.mounted = true;
            }
            else
            {
                std::lock_guard<std::mutex> hold(lock_);
                state.error = "the letter " + state.letter + ": is taken by another drive";
                return false;
            }
        }
        else
        {
            int code = 0;
            if (!platform::define_drive_letter(state.letter, state.folder, code))
            {
                std::lock_guard<std::mutex> hold(lock_);
                state.error = "the letter " + state.letter + ": cannot be given to the drive: " +
                              system_error_text(code);
                return false;
            }
            std::lock_guard<std::mutex> hold(lock_);
            state.mounted = true;
        }
        set_explorer_label(state.letter, label, true);
        bookmark_letter(state);
        return true;
    }

    void drive::bookmark_letter(folder_state& state)
    {
        bookmark_checked_ = steady_ms();
        uid_t uid = 0;
        platform::user_account account;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!state.mounted) return;
        }
        const bool found = desktop_user_ ? desktop_user_(uid) : platform::desktop_user(uid);
        if (!found || bookmarked_.count(uid) || !platform::account_of(uid, account)) return;
        std::string error;
        if (set_desktop_bookmark(account, platform::drive_letter_path(state.letter),
                                 std::string(drive_label) + " (" + state.letter + ":)", true, error))
            bookmarked_.emplace(uid, account);
        else if (bookmark_warned_.insert(uid).second)
            log_warning("drive: the file manager of " + account.name + " does not show the drive: " + error);
    }

    void drive::remove_bookmarks(folder_state& state)
    {
        for (const auto& [uid, account] : bookmarked_)
        {
            std::string error;
            if (!set_desktop_bookmark(account, platform::drive_letter_path(state.letter), "", false, error))
                log_warning("drive: the bookmark of the drive stays in the file manager of " + account.name + ": " +
                            error);
        }
        bookmarked_.clear();
        bookmark_warned_.clear();
    }

    void drive::set_explorer_label(const std::string& letter, const std::string& label, bool set)
    {
        namespace reg = platform::registry;
        const std::string key = std::string(drive_icons_key) + "\\" + letter;
        if (!set)
        {
            reg::delete_key(reg::hive::local_machine, key);
            return;
        }
        reg::write_value(reg::hive::local_machine, key + "\\DefaultLabel", "", reg::value::text(label));
        reg::write_value(reg::hive::local_machine, key + "\\DefaultIcon", "",
                         reg::value::text(join_path(owner_.install_folder(), "morvantel-tray.exe") + ",0"));
    }

    void drive::remove_letter(folder_state& state)
    {
        if (!state.mounted) return;
        remove_bookmarks(state);
        platform::remove_drive_letter(state.letter, state.folder);
        set_explorer_label(state.letter, "", false);
        std::lock_guard<std::mutex> hold(lock_);
        state.mounted = false;
    }

    void drive::stop()
    {
        if (!started_) return;
        stopping_ = true;
        if (stop_event_) stop_event_->raise();
        {
            std::lock_guard<std::mutex> hold(lock_);
            rescan_requested_ = true;
            scanner_wake_.notify_all();
            queue_ready_.notify_all();
        }
        if (scanner_.joinable()) scanner_.join();
        for (std::thread& t : dispatchers_)
            if (t.joinable()) t.join();
        dispatchers_.clear();
        if (state_.watcher.joinable()) state_.watcher.join();
        remove_letter(state_);
        stop_event_.reset();
        std::lock_guard<std::mutex> hold(lock_);
        state_.active = false;
        started_ = false;
    }

    json drive::status_json() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::uint64_t files = 0, bytes = 0;
        for (const auto& [key, row] : state_.files)
        {
            if (row.state == "folder") continue;
            ++files;
            bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(row.size, 0));
        }
        json status;
        status["letter"] = json(state_.letter);
        status["mounted"] = json(state_.active && state_.mounted);
        status["folder"] = json(state_.folder);
        status["files"] = json(files);
        status["bytes"] = json(bytes);
        status["error"] = json(state_.error);
        status["refused_folder"] = json(refused_root_);
        return status;
    }

    // --- Change detection ----------------------------------------------------

    void drive::scan(folder_state& state, std::vector<change_item>& jobs)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!state.active) return;
        }
        std::vector<std::string> leftovers;
        const std::vector<list_entry> entries = list_tree(state.folder, &leftovers);
        if (!leftovers.empty()) remove_leftovers(state, leftovers);
        const std::int64_t now = steady_ms();
        std::vector<std::int64_t> removed_records;
        std::unique_lock<std::mutex> hold(lock_);
        std::set<std::string> seen;
        std::vector<const list_entry*> candidates;
        for (const list_entry& entry : entries)
        {
            const std::string key = path_key(entry.path);
            seen.insert(key);
            if (entry.is_folder)
            {
                if (!state.files.count(key) && !state.in_progress.count(key))
                {
                    state.waiting_folders.emplace(key, now);
                    candidates.push_back(&entry);
                }
                continue;
            }
            if (state.in_progress.count(key)) continue;
            const auto row = state.files.find(key);
            if (row != state.files.end() && row->second.size == static_cast<std::int64_t>(entry.size) &&
                row->second.written == entry.written)
            {
                state.pending.erase(key);
                continue;
            }
            pending_file& p = state.pending[key];
            if (p.first_seen != 0 && p.size == static_cast<std::int64_t>(entry.size) && p.written == entry.written)
            {
                if (now - p.first_seen >= file_quiet_ms && now >= p.due)
                {
                    state.in_progress.insert(key);
                    jobs.push_back({&state, entry.path, false});
                }
            }
            else
            {
                p.size = static_cast<std::int64_t>(entry.size);
                p.written = entry.written;
                p.first_seen = now;
                note_activity(state, entry.path, now);
            }
        }
        std::vector<std::string> gone;
        for (const auto& [key, row] : state.files)
            if (!seen.count(key) && !state.in_progress.count(key)) gone.push_back(key);
        for (const std::string& key : gone)
        {
            const folder_file row = state.files[key];
            forget_entry(state, key);
            if (row.state == "protected" && row.record > 0 && !state.protected_counts.count(row.record))
                owner_.mark_removed(row.record);
        }
        std::erase_if(state.pending, [&](const auto& item) { return !seen.count(item.first); });
        std::erase_if(state.waiting_folders, [&](const auto& item) { return !seen.count(item.first); });
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const list_entry* a, const list_entry* b) { return depth_of(a->path) > depth_of(b->path); });
        std::vector<std::string> queued_folders;
        for (const list_entry* candidate : candidates)
        {
            const std::string key = path_key(candidate->path);
            const std::string prefix = key + "/";
            const auto below = [&](const std::string& other) { return other.starts_with(prefix); };
            bool busy = std::any_of(state.in_progress.begin(), state.in_progress.end(), below);
            for (const auto& [other, p] : state.pending)
                if (below(other)) busy = true;
            const std::int64_t waited = state.waiting_folders[key];
            const auto act = state.activity.find(key);
            const std::int64_t quiet_since = std::max(waited, act == state.activity.end() ? 0 : act->second);
            if (busy || now - quiet_since < folder_quiet_ms) continue;
            if (std::any_of(queued_folders.begin(), queued_folders.end(), below)) continue;
            state.in_progress.insert(key);
            queued_folders.push_back(key);
            jobs.push_back({&state, candidate->path, true});
        }
    }

    void drive::remove_leftovers(folder_state& state, const std::vector<std::string>& leftovers)
    {
        int removed = 0;
        for (const std::string& path : leftovers)
        {
            const std::string full = full_drive_path(state.folder, path);
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (state.temp_outputs.count(full)) continue;
            }
            // Only a plain file of that name reached without a link, and only
            // while its name still leads to the file checked.
            const platform::file_descriptor fd(::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st{};
            if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
                !same_final_path(fd.get(), full))
                continue;
            int code = 0;
            if (platform::unlink_open_file(fd.get(), full, code)) ++removed;
        }
        if (removed > 0)
            log_info("drive: " + std::to_string(removed) + " temporary output" + (removed == 1 ? "" : "s") +
                     " of an interrupted protection removed");
    }

    void drive::note_activity(folder_state& state, const std::string& path, std::int64_t now)
    {
        for (std::string folder = parent_relative(path); !folder.empty(); folder = parent_relative(folder))
            state.activity[path_key(folder)] = now;
    }

    void drive::worker()
    {
        while (!stopping_)
        {
            std::vector<change_item> jobs;
            try
            {
                scan(state_, jobs);
            }
            catch (const std::exception& e)
            {
                log_error(std::string("drive: ") + e.what());
            }
            if (steady_ms() - bookmark_checked_ >= bookmark_period_) bookmark_letter(state_);
            std::unique_lock<std::mutex> hold(lock_);
            for (change_item& job : jobs) queue_.push_back(std::move(job));
            const bool waiting = !state_.pending.empty() || !state_.waiting_folders.empty() || !queue_.empty();
            if (!jobs.empty()) queue_ready_.notify_all();
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(waiting ? busy_scan_wait : idle_scan_wait);
            // Until a desktop user has the bookmark, the scanner also wakes
            // when the next look for one is due.
            if (bookmarked_.empty() && state_.mounted)
                wait = std::min(wait, std::chrono::milliseconds(std::max<std::int64_t>(
                                          bookmark_checked_ + bookmark_period_ - steady_ms(), 0)));
            scanner_wake_.wait_for(hold, wait, [this] { return stopping_.load() || rescan_requested_; });
            rescan_requested_ = false;
            if (waiting && !stopping_)
            {
                hold.unlock();
                std::this_thread::sleep_for(busy_scan_pause);
            }
        }
    }

    void drive::watch(folder_state& state)
    {
        platform::change_watch changes;
        if (!changes.open(state.folder))
        {
            log_warning("drive: the changes of " + state.folder + " are not reported: a scan finds them");
            return;
        }
        while (!stopping_)
        {
            if (changes.wait(*stop_event_) != platform::change_watch::outcome::changed) break;
            std::lock_guard<std::mutex> hold(lock_);
            rescan_requested_ = true;
            scanner_wake_.notify_all();
        }
    }

    void drive::dispatch_events()
    {
        for (;;)
        {
            change_item item;
            {
                std::unique_lock<std::mutex> hold(lock_);
                queue_ready_.wait(hold, [this] { return stopping_.load() || !queue_.empty(); });
                if (queue_.empty()) return;
                item = std::move(queue_.front());
                queue_.pop_front();
                if (stopping_)
                {
                    item.folder->in_progress.erase(path_key(item.path));
                    continue;
                }
            }
            handle_change(item);
            std::lock_guard<std::mutex> hold(lock_);
            rescan_requested_ = true;
            scanner_wake_.notify_all();
        }
    }

    void drive::handle_change(const change_item& item)
    {
        std::int64_t delay = 0;
        try
        {
            delay = item.is_folder ? process_folder(*item.folder, item.path) : process_file(*item.folder, item.path);
        }
        catch (const std::exception& e)
        {
            log_error("drive: " + item.path + ": " + e.what());
            delay = retry_later_ms;
        }
        const std::int64_t now = steady_ms();
        std::lock_guard<std::mutex> hold(lock_);
        folder_state& state = *item.folder;
        const std::string key = path_key(item.path);
        state.in_progress.erase(key);
        if (item.is_folder)
        {
            if (delay > 0) state.waiting_folders[key] = now + delay - folder_quiet_ms;
            return;
        }
        note_activity(state, item.path, now);
        if (delay > 0)
        {
            pending_file& p = state.pending[key];
            p.first_seen = 0;
            p.due = now + delay;
        }
    }

    void drive::load_state(folder_state& state)
    {
        std::lock_guard<std::mutex> hold(lock_);
        state.files.clear();
        state.protected_counts.clear();
        try
        {
            for (const folder_file& row : owner_.records()->folder_files(state.key))
            {
                state.files[path_key(row.path)] = row;
                count_protected(state, row, +1);
            }
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
    }

    void drive::count_protected(folder_state& state, const folder_file& row, int delta)
    {
        if (row.record <= 0 || row.state != "protected") return;
        int& count = state.protected_counts[row.record];
        count += delta;
        if (count <= 0) state.protected_counts.erase(row.record);
    }

    void drive::put_entry(folder_state& state, const folder_file& row)
    {
        const std::string key = path_key(row.path);
        const auto old = state.files.find(key);
        if (old != state.files.end()) count_protected(state, old->second, -1);
        state.files[key] = row;
        count_protected(state, row, +1);
        try
        {
            owner_.records()->put_folder_file(row);
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
    }

    void drive::forget_entry(folder_state& state, const std::string& key)
    {
        const auto row = state.files.find(key);
        if (row == state.files.end()) return;
        try
        {
            owner_.records()->remove_folder_file(state.key, row->second.path);
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
        count_protected(state, row->second, -1);
        state.files.erase(row);
    }

    void drive::mark_removed_if_unreferenced(folder_state& state, std::int64_t record)
    {
        if (record < 1) return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (state.protected_counts.count(record)) return;
        }
        owner_.mark_removed(record);
    }
}
