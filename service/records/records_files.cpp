// File records, archive entries and pictures.
#include "service/records/records_database.h"

#include "foundation/time_stamps.h"
#include "service/records/records_statement.h"

#include <sqlite3.h>

namespace morvantel
{
    namespace
    {
        // The sixteen columns of `files`, in table order; read_file_record
        // reads exactly this list.
        constexpr const char* file_columns =
            "id, created, source, original_name, output_name, original_sha256, output_sha256, "
            "original_blob, original_size, output_size, kind, object_id, path, removed, tags, encoding";

        std::string files_query(const char* tail)
        {
            return std::string("SELECT ") + file_columns + " FROM files " + tail;
        }

        file_record read_file_record(const records_statement& row)
        {
            file_record r;
            r.id = row.int64(0);
            r.created = row.int64(1);
            r.source = row.text(2);
            r.original_name = row.text(3);
            r.output_name = row.text(4);
            r.original_sha256 = row.text(5);
            r.output_sha256 = row.text(6);
            r.original_blob = row.text(7);
            r.original_size = row.int64(8);
            r.output_size = row.int64(9);
            r.kind = row.text(10);
            r.object_id = row.text(11);
            r.path = row.text(12);
            r.removed = row.int64(13);
            r.tags = row.int64(14) != 0;
            r.encoding = row.text(15);
            return r;
        }

        record_entry read_entry(const records_statement& row)
        {
            record_entry e;
            e.record = row.int64(0);
            e.name = row.text(1);
            e.original = row.text(2);
            e.sha256 = row.text(3);
            e.kind = row.text(4);
            return e;
        }
    }

    std::int64_t records_database::add_file(const file_record& record)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return insert_file(record);
    }

    std::int64_t records_database::insert_file(const file_record& record)
    {
        records_statement insert(db_,
            "INSERT INTO files(created, source, original_name, output_name, original_sha256, output_sha256, "
            "original_blob, original_size, output_size, kind, object_id, path, tags, encoding) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        insert.bind_int64(1, record.created != 0 ? record.created : now_seconds());
        insert.bind_text(2, record.source);
        insert.bind_text(3, record.original_name);
        insert.bind_text(4, record.output_name);
        insert.bind_text(5, record.original_sha256);
        insert.bind_text(6, record.output_sha256);
        insert.bind_text(7, record.original_blob);
        insert.bind_int64(8, record.original_size);
        insert.bind_int64(9, record.output_size);
        insert.bind_text(10, record.kind);
        insert.bind_text(11, record.object_id);
        insert.bind_text(12, record.path);
        insert.bind_int64(13, record.tags ? 1 : 0);
        insert.bind_text(14, record.encoding);
        insert.step();
        return sqlite3_last_insert_rowid(db_);
    }

    void records_database::put_entries(std::int64_t record, const std::vector<record_entry>& entries)
    {
        if (entries.empty()) return;
        std::lock_guard<std::mutex> hold(mutex_);
        in_transaction([&] { insert_entries(record, entries); });
    }

    void records_database::insert_entries(std::int64_t record, const std::vector<record_entry>& entries)
    {
        records_statement insert(db_,
            "INSERT OR REPLACE INTO entries(record, name, original, sha256, kind) VALUES(?1, ?2, ?3, ?4, ?5)");
        for (const record_entry& e : entries)
        {
            insert.reset();
            insert.bind_int64(1, record);
            insert.bind_text(2, e.name);
            insert.bind_text(3, e.original);
            insert.bind_text(4, e.sha256);
            insert.bind_text(5, e.kind);
            insert.step();
        }
    }

    void records_database::link_picture(std::int64_t record, const std::string& picture)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        insert_picture_link(record, picture);
    }

    void records_database::insert_picture_link(std::int64_t record, const std::string& picture)
    {
        records_statement insert(db_, "INSERT OR IGNORE INTO file_pictures(file, picture) VALUES(?1, ?2)");
        insert.bind_int64(1, record);
        insert.bind_text(2, picture);
        insert.step();
    }

    void records_database::add_picture(const picture_record& picture)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement insert(db_,
            "INSERT OR IGNORE INTO pictures(id, sha256, media_type, blob, description, created) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind_text(1, picture.id);
        insert.bind_text(2, picture.sha256);
        insert.bind_text(3, picture.media_type);
        insert.bind_text(4, picture.blob);
        insert.bind_text(5, picture.description);
        insert.bind_int64(6, picture.created != 0 ? picture.created : now_seconds());
        insert.step();
    }

    bool records_database::picture_by_id(const std::string& id, picture_record& out)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT id, sha256, media_type, blob, description, created FROM pictures WHERE id = ?1");
        select.bind_text(1, id);
        if (!select.step()) return false;
        out.id = select.text(0);
        out.sha256 = select.text(1);
        out.media_type = select.text(2);
        out.blob = select.text(3);
        out.description = select.text(4);
        out.created = select.int64(5);
        return true;
    }

    bool records_database::picture_description(const std::string& id, const std::string& description,
                                               std::string& previous)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string former;
        {
            records_statement select(db_, "SELECT description FROM pictures WHERE id = ?1");
            select.bind_text(1, id);
            if (!select.step()) return false;
            former = select.text(0);
        }
        previous = former;
        records_statement update(db_, "UPDATE pictures SET description = ?2 WHERE id = ?1");
        update.bind_text(1, id);
        update.bind_text(2, description);
        update.step();
        return true;
    }

    bool records_database::file_by_id(std::int64_t id, file_record& out)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, files_query("WHERE id = ?1"));
        select.bind_int64(1, id);
        if (!select.step()) return false;
        out = read_file_record(select);
        return true;
    }

    bool records_database::file_by_output(const std::string& digest, file_record& out,
                                          const std::string& preferred_name)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // An exact comparison under NOCASE (ASCII letters only): the name is
        // never a pattern.
        records_statement select(db_, files_query(
            "WHERE output_sha256 = ?1 ORDER BY (output_name = ?2 COLLATE NOCASE) DESC, id DESC LIMIT 1"));
        select.bind_text(1, digest);
        select.bind_text(2, preferred_name);
        if (!select.step()) return false;
        out = read_file_record(select);
        return true;
    }

    bool records_database::file_by_object(const std::string& object_id, file_record& out)
    {
        if (object_id.empty()) return false;
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, files_query("WHERE object_id = ?1 ORDER BY id DESC LIMIT 1"));
        select.bind_text(1, object_id);
        if (!select.step()) return false;
        out = read_file_record(select);
        return true;
    }

    bool records_database::entry_by_digest(const std::string& digest, record_entry& out)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_,
            "SELECT record, name, original, sha256, kind FROM entries WHERE sha256 = ?1 "
            "ORDER BY record DESC LIMIT 1");
        select.bind_text(1, digest);
        if (!select.step()) return false;
        out = read_entry(select);
        return true;
    }

    std::vector<record_entry> records_database::find_entries(const record_entry& entry)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const std::string name_prefix = entry.name + "!";
        const std::string original_prefix = entry.original + "!";
        // Prefixes are compared as exact byte strings, so the wildcard
        // characters of LIKE and GLOB in names mean nothing here.
        records_statement select(db_,
            "SELECT name, original, sha256, kind FROM entries WHERE record = ?1 "
            "AND substr(CAST(name AS BLOB), 1, length(CAST(?2 AS BLOB))) = CAST(?2 AS BLOB) "
            "AND substr(CAST(original AS BLOB), 1, length(CAST(?3 AS BLOB))) = CAST(?3 AS BLOB)");
        select.bind_int64(1, entry.record);
        select.bind_text(2, name_prefix);
        select.bind_text(3, original_prefix);
        std::vector<record_entry> found;
        while (select.step())
        {
            record_entry e;
            std::string name = select.text(0);
            std::string original = select.text(1);
            e.name = name.substr(name_prefix.size());
            e.original = original.substr(original_prefix.size());
            e.sha256 = select.text(2);
            e.kind = select.text(3);
            found.push_back(std::move(e));
        }
        return found;
    }

    std::vector<file_record> records_database::list_files(std::int64_t limit, std::int64_t offset,
                                                          const std::string& source)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, files_query(
            "WHERE (?1 = '' OR source = ?1) ORDER BY id DESC LIMIT ?2 OFFSET ?3"));
        select.bind_text(1, source);
        select.bind_int64(2, limit);
        select.bind_int64(3, offset);
        std::vector<file_record> rows;
        while (select.step()) rows.push_back(read_file_record(select));
        return rows;
    }

    std::vector<file_record> records_database::files_by_original(const std::string& digest,
                                                                 const std::string& source, std::int64_t after)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, files_query(
            "WHERE original_sha256 = ?1 AND source = ?2 AND id > ?3 ORDER BY id DESC"));
        select.bind_text(1, digest);
        select.bind_text(2, source);
        select.bind_int64(3, after);
        std::vector<file_record> rows;
        while (select.step()) rows.push_back(read_file_record(select));
        return rows;
    }

    std::int64_t records_database::count_files(const std::string& source)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, "SELECT count(*) FROM files WHERE (?1 = '' OR source = ?1)");
        select.bind_text(1, source);
        return select.step() ? select.int64(0) : 0;
    }

    void records_database::set_location(std::int64_t record, const std::string& object_id, const std::string& path)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement update(db_, "UPDATE files SET object_id = ?2, path = ?3 WHERE id = ?1");
        update.bind_int64(1, record);
        update.bind_text(2, object_id);
        update.bind_text(3, path);
        update.step();
    }

    void records_database::set_removed(std::int64_t record, std::int64_t time)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement update(db_, "UPDATE files SET removed = ?2 WHERE id = ?1");
        update.bind_int64(1, record);
        update.bind_int64(2, time);
        update.step();
    }

    bool records_database::output_size_known(std::int64_t size)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_statement select(db_, "SELECT 1 FROM files WHERE output_size = ?1 LIMIT 1");
        select.bind_int64(1, size);
        return select.step();
    }
}
