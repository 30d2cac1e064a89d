// The export of the master key under a passphrase, and the import of an
// earlier installation's key, which restarts the service so that the whole
// key chain is built from it.
#include "service/core/service.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/paths.h"
#include "service/core/service_log.h"
#include "service/records/key_export.h"
#include "service/records/master_key.h"
#include "service/records/records_database.h"

#include <mutex>

namespace morvantel
{
    namespace
    {
        user_error restart_pending() { return user_error("the service restarts with the key imported", "stopping"); }
    }

    bool service::export_key(const std::string& passphrase, std::string& export_text, user_error& error)
    {
        if (key_import_pending())
        {
            error = restart_pending();
            return false;
        }
        if (passphrase.size() < shortest_passphrase)
        {
            error = user_error("the passphrase must have 12 characters at least", "passphrase_short");
            return false;
        }
        std::lock_guard<std::mutex> hold(key_mutex_);
        export_text = export_master_key(master_key_, passphrase);
        log_info("keys: the master key was exported");
        return true;
    }

    bool service::import_key(const std::string& export_text, const std::string& passphrase, user_error& error)
    {
        // No protection runs under the old key while the key is replaced.
        std::unique_lock<class operations_lock> hold(operations_lock_);
        if (key_import_pending())
        {
            error = restart_pending();
            return false;
        }
        std::int64_t drive_files = 0, drive_bytes = 0;
        if (records_) records_->drive_totals(drive_files, drive_bytes);
        if ((records_ && records_->count_files("") > 0) || drive_files > 0)
        {
            error = user_error("the key of an earlier installation can only be imported while no file is recorded",
                               "import_not_empty");
            return false;
        }
        std::string key, reason;
        if (!import_master_key(export_text, passphrase, key, reason))
        {
            dlib::secure_release(key);
            error = user_error(reason, "import_failed");
            return false;
        }
        bool saved = false;
        {
            std::lock_guard<std::mutex> keys(key_mutex_);
            // The replaced key stays beside the new one until the next
            // start has built its chain from the new key.
            saved = replace_master_key(join_path(data_folder_, "keys"), key, reason);
            dlib::secure_release(key);
        }
        if (!saved)
        {
            error = user_error(reason, "import_failed");
            return false;
        }
        key_import_pending_.store(true);
        log_info("keys: a master key was imported, the service restarts");
        restart();
        return true;
    }
}
