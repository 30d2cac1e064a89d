// Forgetting records, their notes, and the queries of the upkeep and of the
// start-up sweep of the vault.
#include "service/records/records_database.h"

#include "foundation/time_stamps.h"
#include "service/records/records_statement.h"

#include <sqlite3.h>

namespace morvantel
{
    bool records_database::forget(std::int64_t record, std::vector<std::string>& blobs, const std::string& reason)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string original_blob;
        {
            records_statement select(db_, "SELECT original_blob FROM files WHERE id = ?1");
            select.bind_int64(1, record);
            if (!select.step()) return false;
            original_blob = select.text(0);
        }
        std::vector<std::string> pictures;
        {
            records_statement select(db_, "SELECT picture FROM file_pictures WHERE file = ?1");
            select.bind_int64(1, record);
            while (select.step()) pictures.push_back(select.text(0));
        }
        in_transaction([&] {
            if (!reason.empty())
            {
                const std::int64_t now = now_seconds();
                records_statement note(db_,
                    "INSERT INTO forgotten(time, reason, output_sha256, object_id, tags) "
                    "SELECT ?2, ?3, output_sha256, object_id, tags FROM files WHERE id = ?1");
                note.bind_int64(1, record);
                note.bind_int64(2, now);
                note.bind_text(3, reason);
                note.step();
                records_statement entry_notes(db_,
                    "INSERT INTO forgotten(time, reason, output_sha256, object_id, tags) "
                    "SELECT ?2, ?3, d.sha256, '', (SELECT tags FROM files WHERE id = ?1) "
                    "FROM (SELECT DISTINCT sha256 FROM entries WHERE record = ?1) AS d");
                entry_notes.bind_int64(1, record);
                entry_notes.bind_int64(2, now);
                entry_notes.bind_text(3, reason);
                entry_notes.step();
            }
            for (const char* sql : {"DELETE FROM entries WHERE record = ?1",
                                    "DELETE FROM text_substitutes WHERE record = ?1",
                                    "DELETE FROM files WHERE id = ?1",
                                    "DELETE FROM file_pictures WHERE file = ?1"})
            {
                records_statement remove(db_, sql);
                remove.bind_int64(1, record);
                remove.step();
            }
            for (const std::string& picture : pictures)
            {
                {
                    records_statement count(db_, "SELECT count(*) FROM file_pictures WHERE picture = ?1");
                    count.bind_text(1, picture);
                    if (count.step() && count.int64(0) > 0) continue;
                }
                {
                    records_statement select(db_, "SELECT blob, description FROM pictures WHERE id = ?1");
                    select.bind_text(1, picture);
                    if (select.step())
                    {
                        blobs.push_back(select.text(0));
                        std::string description = select.text(1);
                        if (!description.empty()) blobs.push_back(std::move(description));
                    }
                }
                records_statement remove(db_, "DELETE FROM pictures WHERE id = ?1");
                remove.bind_text(1, picture);
                remove.step();
            }
        });
        if (!original_blob.empty()) blobs.push_back(std::move(original_blob));
        return true;
    }

    bool records_database::forgotten_lookup(const std::string& digest, const std::string& object_id,
                                            std::int64_t& time, std::string& reason, bool* tags)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // An empty object id must never match the notes of entries, whose
        // object id is empty.
        records_statement select(db_,
            "SELECT time, reason, tags FROM forgotten "
            "WHERE output_sha256 = ?1 OR (?2 <> '' AND object_id = ?2) ORDER BY id DESC LIMIT 1");
        select.bind_text(1, digest);
        select.bind_text(2, object_id);
        if (!select.step()) return false;
        time = select.int64(0);
        reason = select.text(1);
        if (tags) *tags = select.int64(2) != 0;
        return true;
    }

    std::set<std::string> records_database::referenced_blobs()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::set<std::string> blobs;
        records_statement select(db_,
            "SELECT original_blob FROM files WHERE original_blob <> '' UNION ALL SELECT blob FROM pictures "
            "UNION ALL SELECT description FROM pictures WHERE description <> ''");
        while (select.step()) blobs.insert(select.text(0));
        return blobs;
    }

    std::int64_t records_database::remove_orphan_pictures()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement remove(db_,
            "DELETE FROM pictures WHERE id NOT IN (SELECT picture FROM file_pictures)");
        remove.step();
        return sqlite3_changes(db_);
    }

    // Only records that hold an original take room and can give it back: a
    // record whose original was too large to keep must neither count toward
    // the room nor be chosen to free it.
    std::vector<std::pair<std::int64_t, std::int64_t>> records_database::oldest_files(std::int64_t n)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT id, original_size FROM files WHERE original_blob <> '' "
            "ORDER BY created ASC, id ASC LIMIT ?1");
        select.bind_int64(1, n);
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        while (select.step()) rows.emplace_back(select.int64(0), select.int64(1));
        return rows;
    }

    std::int64_t records_database::originals_total()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, "SELECT coalesce(sum(original_size), 0) FROM files WHERE original_blob <> ''");
        return select.step() ? select.int64(0) : 0;
    }

    std::vector<std::int64_t> records_database::files_removed_before(std::int64_t time)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT id FROM files WHERE removed > 0 AND removed <= ?1 ORDER BY id ASC");
        select.bind_int64(1, time);
        std::vector<std::int64_t> ids;
        while (select.step()) ids.push_back(select.int64(0));
        return ids;
    }
}
