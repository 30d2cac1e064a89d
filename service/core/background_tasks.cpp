// The background loop of a run: the records upkeep every hour (or at once
// when asked) and the update check every day, beside the server.
#include "service/core/service.h"

#include "service/core/service_log.h"
#include "service/outbound/updater.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <sys/stat.h>

#include <exception>

namespace morvantel
{
    namespace
    {
        constexpr std::int64_t upkeep_interval_seconds = 3600;
        constexpr std::int64_t update_check_interval_seconds = 86400;
        constexpr std::int64_t first_update_check_seconds = 300;
        constexpr std::chrono::seconds background_wait{60};
    }

    // Does nothing unless both the records and the vault are there, since without the records no
    // blob could be shown to be in use. A grace period of zero or less skips the age test, so a
    // blob that no record names goes at once.
    std::int64_t service::remove_orphan_blobs(std::int64_t grace_seconds)
    {
        if (!records_ || !vault_) return 0;
        // The names are read before the listing: a blob sealed after that
        // is young and kept by the grace period.
        const std::set<std::string> named = records_->referenced_blobs();
        // Read once, before the listing: a blob written during the loop gets an age of about zero
        // or below and stays under a positive grace period.
        const std::int64_t now_time = now();
        std::int64_t removed = 0;
        for (const std::string& id : vault_->list())
        {
            if (named.count(id)) continue;
            if (grace_seconds > 0)
            {
                struct stat info{};
                // When the age can't be read the blob is kept, and a later pass can judge it
                // again.
                if (::lstat(vault_->path_of(id).c_str(), &info) != 0) continue;
                // With a grace of 600, a blob modified 599 seconds ago stays and one modified 600
                // seconds ago goes.
                if (now_time - static_cast<std::int64_t>(info.st_mtime) < grace_seconds) continue;
            }
            if (vault_->remove(id)) ++removed;
        }
        return removed;
    }

    void service::run_upkeep()
    {
        // The orphan sweep comes last, so it reads the blob names as the two steps before it have
        // left the records.
        expire_records();
        make_room_for_originals(0);
        const std::int64_t blobs = remove_orphan_blobs(orphan_blob_grace_seconds);
        if (blobs > 0) log_info("vault: " + std::to_string(blobs) + " blob(s) that no record names removed");
    }

    void service::request_maintenance()
    {
        // The flag is set before the mutex is taken: the loop either sees it when it tests its
        // condition or is already waiting when the notification comes, so no request is lost
        // between the two.
        maintenance_requested_.exchange(true);
        std::lock_guard<std::mutex> hold(background_mutex_);
        background_wake_.notify_all();
    }

    void service::background_tasks()
    {
        std::int64_t next_check = now() + first_update_check_seconds;
        // Zero is always in the past, so the first pass after the first wait runs the upkeep.
        std::int64_t next_upkeep = 0;
        while (!stopping_)
        {
            {
                std::unique_lock<std::mutex> hold(background_mutex_);
                background_wake_.wait_for(hold, background_wait,
                                          [&] { return stopping_.load() || maintenance_requested_.load(); });
            }
            if (stopping_) break;
            // Cleared before the upkeep starts, so a request made while it runs causes another
            // pass; several requests made before this point merge into one.
            const bool asked = maintenance_requested_.exchange(false);
            if (asked || now() >= next_upkeep)
            {
                run_upkeep();
                next_upkeep = now() + upkeep_interval_seconds;
            }
            const host_settings current = settings();
            if (current.check_updates && now() >= next_check)
            {
                if (updater_) updater_->start_check();
                // The date moves on even without an updater. While checks are switched off it
                // stays put, so switching them on after it has passed gives a check on the next
                // pass.
                next_check = now() + update_check_interval_seconds;
            }
        }
    }

    void background_thread_main(service& owner)
    {
        try
        {
            owner.background_tasks();
        }
        catch (const std::exception& e)
        {
            log_error(std::string("service: the background tasks stopped: ") + e.what());
        }
    }
}
