// The service object: one per run of the service, owning what its
// operations work with. Start-up attaches the parts as it makes them (the
// settings store, the records database, the vault, the engine); every
// operation reaches them through this object.
//
// Methods by aspect: service_startup.cpp runs the service (start-up in its
// fixed order, serving, take-down) and starts the engine; service_stop.cpp
// ends a run from outside; background_tasks.cpp runs the upkeep beside the
// server; service_protect.cpp protects one file; service_originals.cpp
// keeps the originals within their room and their time and forgets records;
// service_entries.cpp takes the members of protected archives out of their
// kept originals.
#pragma once

#include "service/core/engine_library.h"
#include "service/core/engine_session.h"
#include "service/core/imposed_terms.h"
#include "service/core/operations_lock.h"
#include "service/outbound/picture_describer.h"
#include "service/core/restore_result.h"
#include "service/core/settings.h"
#include "service/core/user_error.h"
#include "service/core/worker_slots.h"
#include "service/records/records_rows.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib
{
    class SSLServer;
}

namespace morvantel
{
    class records_database;
    class vault_store;
    class updater;
    class drive;

    // The program's name and version as the log and --version give them.
    inline constexpr std::string_view product_name = "Morvantel Lantern";
    inline constexpr std::string_view product_version = "1.0.11";
    // The port until the settings are read.
    inline constexpr std::int32_t default_port = 8444;
    // Largest admin.token read, and the shortest token used as read.
    inline constexpr std::uint64_t admin_token_file_limit = 4096;
    inline constexpr std::size_t shortest_admin_token = 32;
    inline constexpr std::size_t admin_token_length = 48;
    // Attempts to bind the server's port and the pause before each retry.
    inline constexpr int bind_attempts = 40;
    inline constexpr int bind_pause_ms = 250;
    // Vault blobs that no record names are removed by the upkeep only past
    // this age, so that an original sealed for a protection still being
    // written is never taken.
    inline constexpr std::int64_t orphan_blob_grace_seconds = 3600;
    // How long the engine is asked for picture descriptions in one protection.
    inline constexpr std::chrono::minutes description_time_limit{3};

    // Shortest passphrase of a key export, in bytes.
    inline constexpr std::size_t shortest_passphrase = 12;
    // How long the counts of the information answer are kept.
    inline constexpr std::chrono::seconds info_cache_life{2};

    // The counts of the information answer, kept for a moment.
    struct info_counts
    {
        std::int64_t records = 0;
        std::uint64_t bytes = 0;
        std::uint64_t limit = 0;
        json drive;
    };

    // What one protection gives its caller.
    struct protect_result
    {
        std::string bytes;
        std::string name;
        std::string kind;
        json report;
        std::int64_t record = 0;
        std::string sha256;
    };

    // The error code of an engine refusal: "unsupported", "kind_mismatch" or
    // "encoded_content" by the ending the engine writes, else the default.
    std::string unsupported_kind_message(std::string_view engine_error, std::string_view default_code);

    // The 16-character picture id of a text that stands for a picture, or
    // the empty text.
    std::string picture_placeholder_description(std::string_view text);
    // The text without the suffix when it ends with it in any case of ASCII
    // letters and is longer than it; the suffix is given in lower case.
    std::string strip_suffix_nocase(std::string_view text, std::string_view suffix);

    // Every byte below 0x80 (true for no byte).
    bool bytes_are_ascii(std::string_view bytes);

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

        // A service whose run takes the installation's data folder.
        service();
        // A service over that data folder (tests, tools).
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

        // --- Run and stop -----------------------------------------------------
        // The whole run: start-up, serving until stop, take-down. True for a
        // run that started and ended normally (or handed over to an update's
        // installer, or saw a stop before the server existed); false with
        // the reason for a failed start-up.
        bool run(std::string& error);
        // Ends the run: callable from any thread, any number of times.
        void stop();
        // Ends the run and asks the run loop for a fresh service.
        void restart();
        // Asks the background loop for an upkeep now.
        void request_maintenance();
        // Starts the engine library and session with the installation's key
        // and the imposed terms and columns of the database.
        bool start_engine(std::string& error);
        // The upkeep of the records: expiry, room of the originals, and the
        // vault blobs that no record names past their grace period.
        void run_upkeep();
        // The background loop; returns once the service stops.
        void background_tasks();
        // Removes the vault blobs no record names that are older than the
        // grace period (all of them with grace 0); how many went.
        std::int64_t remove_orphan_blobs(std::int64_t grace_seconds);

        bool stopping() const { return stopping_.load(); }
        // Starts the background loop of this service on its own thread
        // (run does so once it serves); joined by the take-down.
        void start_background();
        // Waits for the background loop to end (after stop).
        void join_background();
        bool restart_requested() const { return restart_requested_.load(); }
        bool installer_started() const { return installer_started_.load(); }
        bool key_import_pending() const { return key_import_pending_.load(); }
        void set_key_import_pending() { key_import_pending_.store(true); }
        const std::string& admin_token() const { return admin_token_; }
        // The token of a service that is not started (tests, tools).
        void set_admin_token(std::string token) { admin_token_ = std::move(token); }
        std::int32_t port() const { return port_; }
        const std::string& install_folder() const { return install_folder_; }
        const std::string& fingerprint() const { return fingerprint_; }
        std::int64_t started_at() const { return started_at_; }
        // The install folder where the engine builds lie (before run).
        void set_install_folder(std::string folder) { install_folder_ = std::move(folder); }
        void set_master_key(std::string key);
        worker_slots& slots() { return slots_; }
        class operations_lock& operations_lock() { return operations_lock_; }
        picture_describer& describer() { return describer_; }
        drive* drive_holder() const { return drive_.get(); }
        updater* updater_holder() const { return updater_.get(); }
        void attach_updater(std::unique_ptr<updater> holder);
        std::mutex& imposed_mutex() { return imposed_mutex_; }
        std::vector<imposed_term>& imposed_terms() { return imposed_terms_; }
        std::vector<imposed_column>& imposed_columns() { return imposed_columns_; }

        // --- Protection -------------------------------------------------------
        // Protects one file and records what its restore needs: the original
        // sealed, its record with entries, pictures and substitutes written
        // at once. False with the error filled.
        bool protect(std::string_view input, const std::string& name, const std::string& source, bool record,
                     bool tags, protect_result& result, user_error& error, std::int64_t earlier_record = 0);
        // The picture callback's body for one protection.
        std::string describe_picture(const picture_request& picture, const host_settings& settings,
                                     std::chrono::steady_clock::time_point deadline, const std::string& language,
                                     const bool& record);
        bool remember_substitutions(const json& result, user_error& error);
        json record_substitutions(std::int64_t record, bool inherited_only);
        // "en", "fr", "de", "it" or "es" for "auto"; any other setting as it
        // stands.
        std::string language() const;

        // A step of a protection's writing that tests make fail.
        enum class protect_step
        {
            none,
            seal,
            write,
        };
        void fail_protect_step_for_testing(protect_step step) { failing_step_ = step; }

        // --- Kept originals ---------------------------------------------------
        // The next information request recomputes its counts.
        void invalidate_info_cache();
        // When the counts of the information request were last computed;
        // the epoch of the steady clock when they must be recomputed.
        std::chrono::steady_clock::time_point info_time() const;
        void note_info_refreshed();
        // The counts of the information answer, computed again when they
        // are older than info_cache_life or were invalidated.
        info_counts current_info_counts();

        // --- Imposed terms and columns ----------------------------------------
        // Checks a proposed list, gives it to the engine, stores it and puts
        // it in force; false with the error filled and nothing changed.
        bool set_terms(const json& list, user_error& error);
        bool set_columns(const json& list, user_error& error);
        json terms_json();
        json columns_json();

        // --- Key --------------------------------------------------------------
        // The master key enciphered under the passphrase.
        bool export_key(const std::string& passphrase, std::string& export_text, user_error& error);
        // Saves the key of an earlier installation's export and restarts the
        // service so that the key chain is built from it; only while nothing
        // is recorded.
        bool import_key(const std::string& export_text, const std::string& passphrase, user_error& error);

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

        // --- Names, texts and restores ----------------------------------------
        // Protects one file or folder name; its substitutes are recorded so
        // that the name can be restored. The protected name may come back
        // empty: the caller then keeps the name.
        bool anonymize_name(const std::string& name, std::string& protected_name, user_error& error);
        // The name with its values back, or the name unchanged when that
        // cannot be done.
        std::string restore_name(const std::string& name);
        // Protects, restores or examines a text ("anonymize_text",
        // "restore_text" or "detect"); records nothing.
        bool text_operation(const std::string& operation, std::string_view text, json& answer, user_error& error,
                            bool tags, const json& substitutions);
        // Gives back the original of a protected file: its kept original, an
        // archive member taken out of one, a picture of the vault, or the
        // values the engine puts back.
        bool restore(std::string_view input, const std::string& name, const std::string& object_id,
                     restore_result& result, user_error& error);
        // The kept original of a record, followed down a chain of
        // protections at most 8 levels deep.
        bool restore_from_original(const file_record& record, restore_result& result, user_error& error,
                                   int depth = 0);

        // --- Substitutes ------------------------------------------------------
        // The tags the records know for a substitute, newest first, 8 at most.
        std::vector<std::string> recent_tags_of(std::string_view substitute);
        substitute_function substitute_lookup();

    private:
        bool start_up(std::string& error, std::string& certificate, std::string& key);
        // Reads an imposed list stored in the database, gives it to the
        // engine and puts it in force (an invalid one is left aside).
        template <typename Item, typename Check, typename ToJson, typename Setter>
        bool impose_stored_list(const char* key, const char* plural, const char* singular, Check check,
                                ToJson to_json, Setter setter, std::vector<Item>& in_force, std::string& error);
        void serve_and_take_down();
        template <typename Item, typename Check, typename ToJson, typename Setter>
        bool replace_imposed_list(const json& proposed, const char* key, const char* plural, const char* singular,
                                  Check check, ToJson to_json, Setter setter, std::vector<Item>& in_force,
                                  user_error& error);

        std::string install_folder_;
        std::string data_folder_;
        std::string admin_token_;
        std::int32_t port_ = default_port;
        std::string fingerprint_;
        std::string master_key_;
        std::int64_t started_at_ = 0;
        clock_function clock_;
        disk_space_function disk_space_;
        std::unique_ptr<settings_store> settings_;
        std::unique_ptr<records_database> records_;
        std::unique_ptr<vault_store> vault_;
        std::shared_ptr<engine_library> library_;
        std::unique_ptr<engine_session> engine_;
        std::unique_ptr<updater> updater_;
        picture_describer describer_;
        std::unique_ptr<drive> drive_;
        std::unique_ptr<httplib::SSLServer> server_;
        std::mutex server_mutex_;
        // The server is bound and the run goes on to serve; it serves.
        bool server_ready_ = false;
        bool listening_ = false;
        std::atomic<bool> listen_returned_{false};
        std::thread background_thread_;
        std::mutex background_mutex_;
        std::condition_variable background_wake_;
        std::atomic<bool> maintenance_requested_{false};
        std::atomic<bool> stopping_{false};
        std::atomic<bool> restart_requested_{false};
        std::atomic<bool> installer_started_{false};
        std::atomic<bool> key_import_pending_{false};
        worker_slots slots_;
        class operations_lock operations_lock_;
        protect_step failing_step_ = protect_step::none;
        std::mutex imposed_mutex_;
        std::vector<imposed_term> imposed_terms_;
        std::vector<imposed_column> imposed_columns_;

        std::mutex room_mutex_;
        mutable std::mutex info_mutex_;
        std::chrono::steady_clock::time_point info_time_{};
        info_counts info_counts_;
        std::mutex key_mutex_;
    };
}
