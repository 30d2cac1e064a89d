#include "service/core/service.h"

#include "foundation/paths.h"
#include "service/drive/drive.h"
#include "service/outbound/updater.h"
#include "service/outbound/local_authority.h"
#include "foundation/time_stamps.h"
#include "service/core/service_log.h"
#include "service/records/records_database.h"
#include "service/records/vault_store.h"

#include <httplib.h>

#include <exception>

namespace morvantel
{
    service::service() : clock_(&now_seconds), disk_space_(&free_disk_space) {}

    service::service(std::string data_folder)
        : data_folder_(std::move(data_folder)), clock_(&now_seconds), disk_space_(&free_disk_space)
    {
    }

    // The server and the drive go first, the engine before its library, the
    // store and database after every operation that could use them.
    service::~service()
    {
        stop();
        if (background_thread_.joinable()) background_thread_.join();
        secure_clear(master_key_);
        {
            std::lock_guard<std::mutex> hold(server_mutex_);
            server_.reset();
        }
        drive_.reset();
        engine_.reset();
        library_.reset();
        updater_.reset();
        vault_.reset();
        records_.reset();
    }

    void service::set_master_key(std::string key)
    {
        secure_clear(master_key_);
        master_key_ = std::move(key);
        secure_clear(key);
    }

    void service::attach_settings(std::unique_ptr<settings_store> settings) { settings_ = std::move(settings); }
    void service::attach_records(std::unique_ptr<records_database> records) { records_ = std::move(records); }
    void service::attach_vault(std::unique_ptr<vault_store> vault) { vault_ = std::move(vault); }

    void service::attach_engine(std::shared_ptr<engine_library> library, std::unique_ptr<engine_session> engine)
    {
        engine_.reset();
        library_ = std::move(library);
        engine_ = std::move(engine);
    }

    void service::set_clock(clock_function clock) { clock_ = clock ? std::move(clock) : clock_function(&now_seconds); }

    void service::set_disk_space(disk_space_function disk_space)
    {
        disk_space_ = disk_space ? std::move(disk_space) : disk_space_function(&free_disk_space);
    }

    host_settings service::settings() const { return settings_ ? settings_->current() : host_settings(); }

    void service::invalidate_info_cache()
    {
        std::lock_guard<std::mutex> hold(info_mutex_);
        info_time_ = {};
    }

    std::chrono::steady_clock::time_point service::info_time() const
    {
        std::lock_guard<std::mutex> hold(info_mutex_);
        return info_time_;
    }

    void service::note_info_refreshed()
    {
        std::lock_guard<std::mutex> hold(info_mutex_);
        info_time_ = std::chrono::steady_clock::now();
    }

    void service::attach_updater(std::unique_ptr<updater> holder) { updater_ = std::move(holder); }

    info_counts service::current_info_counts()
    {
        std::lock_guard<std::mutex> hold(info_mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (info_time_ == std::chrono::steady_clock::time_point{} || now - info_time_ > info_cache_life)
        {
            info_counts counts;
            counts.records = records_ ? records_->count_files("") : 0;
            counts.drive = drive_ ? drive_->status_json() : json::empty_object();
            if (records_) originals_space(counts.bytes, counts.limit);
            info_counts_ = std::move(counts);
            info_time_ = now;
        }
        return info_counts_;
    }

    std::vector<std::string> service::recent_tags_of(std::string_view substitute)
    {
        if (substitute.size() < shortest_looked_up_substitute || !records_) return {};
        try
        {
            return records_->recent_tags(std::string(substitute));
        }
        catch (const std::exception& e)
        {
            log_error(std::string("substitutes: ") + e.what());
            return {};
        }
    }

    substitute_function service::substitute_lookup()
    {
        return [this](std::string_view substitute) { return recent_tags_of(substitute); };
    }
}
