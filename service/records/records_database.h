// The service's records database: one SQLite connection to morvantel.db,
// with the protected files, their entries, pictures and substitutes, the
// forgotten notes, the drive's events and folder state, and stored values.
//
// Every operation takes the one mutex on entry and holds it until it returns
// or throws, so no two operations interleave on the connection. Every outside
// value reaches SQLite as a bound parameter. Failures are std::runtime_error
// whose message is "database: " followed by SQLite's message.
#pragma once

#include "service/records/records_rows.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace morvantel
{
    class json;

    class records_database
    {
    public:
        // Opens or creates the database file (full path, UTF-8) and brings its
        // schema up to version 4. Throws "database " + path + ": " + message
        // when the file cannot be opened, "database: " + message when the
        // schema or a migration fails; the connection is closed then.
        explicit records_database(const std::string& path);
        ~records_database();
        records_database(const records_database&) = delete;
        records_database& operator=(const records_database&) = delete;

        // The schema version this code writes.
        static constexpr int schema_version = 4;

        // Runs SQL text of one or more statements; throws on failure. Takes no
        // lock: for the schema, the migrations and transaction commands.
        void exec(const char* sql);
        // True when the table has a column of exactly that name (case counts).
        // Takes no lock.
        bool has_column(std::string_view table, std::string_view column);

        // --- Files, entries and pictures -------------------------------------
        std::int64_t add_file(const file_record& record);
        void put_entries(std::int64_t record, const std::vector<record_entry>& entries);
        void link_picture(std::int64_t record, const std::string& picture);
        void add_picture(const picture_record& picture);
        bool picture_by_id(const std::string& id, picture_record& out);
        bool picture_description(const std::string& id, const std::string& description, std::string& previous);
        bool file_by_id(std::int64_t id, file_record& out);
        // The record of that output digest whose output name equals the
        // preferred name without regard to ASCII case, else the newest one.
        bool file_by_output(const std::string& digest, file_record& out, const std::string& preferred_name);
        bool file_by_output(const std::string& digest, const std::string& preferred_name, file_record& out)
        {
            return file_by_output(digest, out, preferred_name);
        }
        bool file_by_object(const std::string& object_id, file_record& out);
        bool entry_by_digest(const std::string& digest, record_entry& out);
        // The members nested in the member `entry` of its archive record, their
        // names and originals relative to that member; record 0.
        std::vector<record_entry> find_entries(const record_entry& entry);
        std::vector<file_record> list_files(std::int64_t limit, std::int64_t offset, const std::string& source);
        // The records of that source whose original has the digest and whose
        // id is above after, newest first.
        std::vector<file_record> files_by_original(const std::string& digest, const std::string& source,
                                                   std::int64_t after);
        std::int64_t count_files(const std::string& source);
        void set_location(std::int64_t record, const std::string& object_id, const std::string& path);
        void set_removed(std::int64_t record, std::int64_t time);
        bool output_size_known(std::int64_t size);
        // One protection written at once: the files row, its picture links,
        // its entries, its text substitutes and those inherited from each
        // earlier record, in one transaction. The new record id; on a
        // failure nothing of it is written and the failure is raised.
        std::int64_t add_protection(const file_record& record, const std::vector<std::string>& pictures,
                                    const std::vector<record_entry>& entries,
                                    const std::vector<substitute_pair>& text_pairs,
                                    const std::vector<std::int64_t>& inherited_from);
        // Makes add_protection fail after that many of its five parts (0:
        // never), so that tests see a failure at each step.
        void fail_protection_after_for_testing(int parts) { failing_protection_part_ = parts; }

        // --- Forgetting ------------------------------------------------------
        // Removes the record with its entries, substitutes, links and the
        // pictures no other record shows; appends the vault blob ids that lost
        // their owner. A non-empty reason leaves forgotten notes. False when
        // the record does not exist.
        bool forget(std::int64_t record, std::vector<std::string>& blobs, const std::string& reason);
        bool forgotten_lookup(const std::string& digest, const std::string& object_id, std::int64_t& time,
                              std::string& reason, bool* tags = nullptr);
        std::set<std::string> referenced_blobs();
        std::int64_t remove_orphan_pictures();
        // Up to n (record id, original size) of the records that hold an
        // original, oldest first.
        std::vector<std::pair<std::int64_t, std::int64_t>> oldest_files(std::int64_t n);
        // The bytes of the originals held (records with an original blob).
        std::int64_t originals_total();
        std::vector<std::int64_t> files_removed_before(std::int64_t time);

        // --- Substitutes -----------------------------------------------------
        void touch_substitutes(const std::vector<substitute_pair>& pairs);
        std::vector<std::string> recent_tags(const std::string& substitute);
        void add_text_substitutes(std::int64_t record, const std::vector<substitute_pair>& pairs);
        void inherit_text_substitutes(std::int64_t from, std::int64_t to, bool inherited);
        std::vector<substitute_pair> text_substitutes(std::int64_t record, bool inherited_only);

        // --- Events, stored values and folder files --------------------------
        // Events kept: only the newest ones remain.
        static constexpr std::int64_t events_kept = 1000;
        void add_event(const std::string& kind, const std::string& path, const std::string& message);
        json events_after(std::int64_t last_id, std::int64_t limit);
        void put_value(const std::string& key, const std::string& value);
        std::string get_value(const std::string& key);
        // The stored values whose key begins with prefix, in key order.
        std::vector<std::pair<std::string, std::string>> values_with_prefix(const std::string& prefix);
        void remove_value(const std::string& key);
        std::vector<folder_file> folder_files(const std::string& folder);
        void put_folder_file(const folder_file& row);
        void remove_folder_file(const std::string& folder, const std::string& path);
        void drive_totals(std::int64_t& count, std::int64_t& bytes);

    private:
        void migrate();
        void close_handle();
        // The statements of the writes, for a caller that holds the mutex.
        std::int64_t insert_file(const file_record& record);
        void insert_entries(std::int64_t record, const std::vector<record_entry>& entries);
        void insert_picture_link(std::int64_t record, const std::string& picture);
        void insert_text_substitutes(std::int64_t record, const std::vector<substitute_pair>& pairs);
        void copy_text_substitutes(std::int64_t from, std::int64_t to, bool inherited);
        // Runs body inside "BEGIN IMMEDIATE" … "COMMIT"; on a failure runs
        // "ROLLBACK" and passes the first failure on, or the roll-back's own
        // failure when report_rollback is set.
        template <typename Body>
        void in_transaction(Body&& body, bool report_rollback = false);

        std::mutex mutex_;
        sqlite3* db_ = nullptr;
        int failing_protection_part_ = 0;
    };

    template <typename Body>
    void records_database::in_transaction(Body&& body, bool report_rollback)
    {
        exec("BEGIN IMMEDIATE");
        try
        {
            body();
            exec("COMMIT");
        }
        catch (...)
        {
            if (report_rollback) exec("ROLLBACK");
            else
            {
                try
                {
                    exec("ROLLBACK");
                }
                catch (...)
                {
                }
            }
            throw;
        }
    }
}
