// The drive's events, the stored values and the recorded state of the
// drive's folder.
#include "service/records/records_database.h"

#include "foundation/json.h"
#include "foundation/time_stamps.h"
#include "service/records/records_statement.h"

namespace morvantel
{
    void records_database::add_event(const std::string& kind, const std::string& path, const std::string& message)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        {
            records_statement insert(db_, "INSERT INTO events(time, kind, path, message) VALUES(?1, ?2, ?3, ?4)");
            insert.bind_int64(1, now_seconds());
            insert.bind_text(2, kind);
            insert.bind_text(3, path);
            insert.bind_text(4, message);
            insert.step();
        }
        records_statement trim(db_, "DELETE FROM events WHERE id <= (SELECT max(id) FROM events) - ?1");
        trim.bind_int64(1, events_kept);
        trim.step();
    }

    json records_database::events_after(std::int64_t last_id, std::int64_t limit)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        json events = json::empty_array();
        records_statement select(db_,
            "SELECT id, time, kind, path, message FROM events WHERE id > ?1 ORDER BY id ASC LIMIT ?2");
        select.bind_int64(1, last_id);
        select.bind_int64(2, limit);
        while (select.step())
        {
            json event = json::empty_object();
            event["id"] = select.int64(0);
            event["time"] = format_utc_time(select.int64(1));
            event["kind"] = select.text(2);
            event["path"] = select.text(3);
            event["message"] = select.text(4);
            events.push_back(std::move(event));
        }
        return events;
    }

    void records_database::put_value(const std::string& key, const std::string& value)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement upsert(db_,
            "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        upsert.bind_text(1, key);
        upsert.bind_text(2, value);
        upsert.step();
    }

    std::string records_database::get_value(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, "SELECT value FROM kv WHERE key = ?1");
        select.bind_text(1, key);
        return select.step() ? select.text(0) : std::string();
    }

    std::vector<std::pair<std::string, std::string>> records_database::values_with_prefix(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A plain comparison of the leading bytes: the prefix is never a
        // pattern.
        records_statement select(db_,
            "SELECT key, value FROM kv WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key");
        select.bind_text(1, prefix);
        std::vector<std::pair<std::string, std::string>> out;
        while (select.step()) out.emplace_back(select.text(0), select.text(1));
        return out;
    }

    void records_database::remove_value(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement remove(db_, "DELETE FROM kv WHERE key = ?1");
        remove.bind_text(1, key);
        remove.step();
    }

    std::vector<folder_file> records_database::folder_files(const std::string& folder)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT path, size, written, sha256, record, state FROM folder_files WHERE folder = ?1");
        select.bind_text(1, folder);
        std::vector<folder_file> rows;
        while (select.step())
        {
            folder_file row;
            row.folder = folder;
            row.path = select.text(0);
            row.size = select.int64(1);
            row.written = select.int64(2);
            row.sha256 = select.text(3);
            row.record = select.int64(4);
            row.state = select.text(5);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void records_database::put_folder_file(const folder_file& row)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The path column compares under NOCASE, so a path that differs only
        // in ASCII case meets the existing row, which takes the new letters.
        records_statement upsert(db_,
            "INSERT INTO folder_files(folder, path, size, written, sha256, record, state) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(folder, path) DO UPDATE SET "
            "path = excluded.path, size = excluded.size, written = excluded.written, "
            "sha256 = excluded.sha256, record = excluded.record, state = excluded.state");
        upsert.bind_text(1, row.folder);
        upsert.bind_text(2, row.path);
        upsert.bind_int64(3, row.size);
        upsert.bind_int64(4, row.written);
        upsert.bind_text(5, row.sha256);
        upsert.bind_int64(6, row.record);
        upsert.bind_text(7, row.state);
        upsert.step();
    }

    void records_database::remove_folder_file(const std::string& folder, const std::string& path)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement remove(db_, "DELETE FROM folder_files WHERE folder = ?1 AND path = ?2");
        remove.bind_text(1, folder);
        remove.bind_text(2, path);
        remove.step();
    }

    void records_database::drive_totals(std::int64_t& count, std::int64_t& bytes)
    {
        count = 0;
        bytes = 0;
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT count(*), coalesce(sum(size), 0) FROM folder_files WHERE folder = 'drive' AND state <> 'folder'");
        if (!select.step()) return;
        count = select.int64(0);
        bytes = select.int64(1);
    }
}
