// The service object: one per run of the service, owning what its
// operations work with. Start-up attaches the parts as it makes them (the
// settings store, the records database, the vault, the engine); every
// operation reaches them through this object.
//
// Methods by aspect: service_originals.cpp keeps the originals within their
// room and their time and forgets records; service_entries.cpp takes the
// members of protected archives out of their kept originals.
#pragma once

#include "service/core/engine_library.h"
#include "service/core/engine_session.h"
#include "service/core/restore_result.h"
#include "service/core/settings.h"
#include "service/core/user_error.h"
#include "service/records/records_rows.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    class records_database;
    class vault_store;

    // The disk room kept free beyond a new original.
    inline constexpr std::uint64_t disk_reserve_bytes = 268435456;
    // Records fetched at a time when room is made.
    inline constexpr std::int64_t room_batch_size = 64;
    inline constexpr std::uint64_t bytes_per_mb = 1048576;
    inline constexpr std::int64_t seconds_per_day = 86400;
    // Substitutes this short are never looked up.
    inline constexpr std::size_t shortest_looked_up_substitute = 5;

    class service
    {
    public:
        // Seconds since 1970 (the clock of expiry and of removal times).
        using clock_function = std::function<std::int64_t()>;
        // The bytes free to the service on the disk of a path; false when
        // the system cannot tell.
        using disk_space_function = std::function<bool(const std::string&, std::uint64_t&)>;

        explicit service(std::string data_folder);
        ~service();
        service(const service&) = delete;
        service& operator=(const service&) = delete;

        void attach_settings(std::unique_ptr<settings_store> settings);
        void attach_records(std::unique_ptr<records_database> records);
        void attach_vault(std::unique_ptr<vault_store> vault);
        void attach_engine(std::shared_ptr<engine_library> library, std::unique_ptr<engine_session> engine);
        void set_clock(clock_function clock);
        void set_disk_space(disk_space_function disk_space);

        const std::string& data_folder() const { return data_folder_; }
        // The current settings; the defaults while no store is attached.
        host_settings settings() const;
        settings_store* settings_holder() const { return settings_.get(); }
        records_database* records() const { return records_.get(); }
        vault_store* vault() const { return vault_.get(); }
        engine_session* engine() const { return engine_.get(); }
        const std::shared_ptr<engine_library>& library() const { return library_; }
        // An engine was created and can take calls.
        bool engine_ready() const { return engine_ && engine_->ready(); }
        std::int64_t now() const { return clock_(); }

        // --- Kept originals ---------------------------------------------------
        // The next information request recomputes its counts.
        void invalidate_info_cache();
        // When the counts of the information request were last computed;
        // the epoch of the steady clock when they must be recomputed.
        std::chrono::steady_clock::time_point info_time() const;
        void note_info_refreshed();

        // Forgets a record and removes the vault blobs that nothing else
        // names; false when there is no such record or the database fails
        // (logged). An empty reason leaves no forgotten note.
        bool forget_record(std::int64_t record, const std::string& reason);
        // Forgets a record whose writing did not finish, without a note.
        void drop_half_written_record(std::int64_t record);
        // The bytes of the kept originals and the room they may take.
        void originals_space(std::uint64_t& used, std::uint64_t& limit);
        // Forgets the oldest kept originals until one of size bytes fits the
        // room of the originals and the disk keeps 256 MiB free beyond it
        // (size 0: only the room). False only when that original alone is
        // larger than the room. The spared record, when not 0, is never
        // forgotten here: its caller still needs it.
        bool make_room_for_originals(std::uint64_t size, std::int64_t spared = 0);
        // Notes that no file of the drive refers to the record any more.
        void mark_removed(std::int64_t record);
        // Forgets the records whose file left the drive removed_days ago.
        void expire_records();

        // --- Archive members --------------------------------------------------
        // A file of the drive whose digest is that of a member of a protected
        // archive: 1 when it is such a member (new_record set when a record
        // with its own original was written), 0 when it is not or cannot be
        // extracted, -1 on a temporary failure (nothing recorded).
        int extract_drive_entry(const std::string& digest, const std::string& file_name, std::int64_t file_size,
                                std::int64_t& new_record);
        // Takes a member out of its archive's kept original: 1 with the
        // member's bytes in result, 0 when the archive's record is gone, -1
        // without an engine, -2 when the original or the extraction fails.
        int extract_entry(const record_entry& entry, file_record& archive, restore_result& result,
                          user_error& error);

        // --- Substitutes ------------------------------------------------------
        // The tags the records know for a substitute, newest first, 8 at most.
        std::vector<std::string> recent_tags_of(std::string_view substitute);
        substitute_function substitute_lookup();

    private:
        std::string data_folder_;
        clock_function clock_;
        disk_space_function disk_space_;
        std::unique_ptr<settings_store> settings_;
        std::unique_ptr<records_database> records_;
        std::unique_ptr<vault_store> vault_;
        std::shared_ptr<engine_library> library_;
        std::unique_ptr<engine_session> engine_;

        std::mutex room_mutex_;
        mutable std::mutex info_mutex_;
        std::chrono::steady_clock::time_point info_time_{};
    };
}
