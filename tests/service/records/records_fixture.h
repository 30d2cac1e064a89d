// Shared helpers of the records database tests: a private folder per test
// and a plain SQLite connection to look at the file behind the object's back.
#pragma once

#include "service/records/records_database.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvantel::testing
{
    // A plain connection for reading back what the database object wrote.
    class raw_db
    {
    public:
        explicit raw_db(const std::string& path)
        {
            if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                throw std::runtime_error("raw open failed");
        }
        ~raw_db() { sqlite3_close_v2(db_); }
        raw_db(const raw_db&) = delete;
        raw_db& operator=(const raw_db&) = delete;

        void exec(const std::string& sql)
        {
            char* error = nullptr;
            if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            {
                std::string message = error ? error : "?";
                sqlite3_free(error);
                throw std::runtime_error(message);
            }
        }

        // Every row of a query, each column as text ("NULL" for NULL).
        std::vector<std::vector<std::string>> rows(const std::string& sql)
        {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
            std::vector<std::vector<std::string>> out;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                {
                    const unsigned char* t = sqlite3_column_text(stmt, i);
                    row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
                }
                out.push_back(std::move(row));
            }
            std::string message = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) throw std::runtime_error(message);
            return out;
        }

        std::string value(const std::string& sql)
        {
            auto r = rows(sql);
            return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
        }

        sqlite3* handle() { return db_; }

    private:
        sqlite3* db_ = nullptr;
    };

    // The tables as the first released version wrote them (user_version 0 or 1).
    inline const char* version1_schema =
        "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, created INTEGER NOT NULL,"
        " source TEXT NOT NULL, original_name TEXT NOT NULL, output_name TEXT NOT NULL,"
        " original_sha256 TEXT NOT NULL, output_sha256 TEXT NOT NULL, original_blob TEXT NOT NULL,"
        " original_size INTEGER NOT NULL, output_size INTEGER NOT NULL, kind TEXT NOT NULL,"
        " object_id TEXT NOT NULL DEFAULT '', path TEXT NOT NULL DEFAULT '', removed INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX files_output ON files(output_sha256);"
        "CREATE INDEX files_object ON files(object_id);"
        "CREATE INDEX files_output_size ON files(output_size);"
        "CREATE TABLE pictures(id TEXT PRIMARY KEY, sha256 TEXT NOT NULL, media_type TEXT NOT NULL,"
        " blob TEXT NOT NULL, description TEXT NOT NULL, created INTEGER NOT NULL);"
        "CREATE INDEX pictures_sha ON pictures(sha256);"
        "CREATE TABLE file_pictures(file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
        " picture TEXT NOT NULL, PRIMARY KEY(file, picture));"
        "CREATE TABLE entries(record INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
        " name TEXT NOT NULL, original TEXT NOT NULL, sha256 TEXT NOT NULL, kind TEXT NOT NULL,"
        " PRIMARY KEY(record, name));"
        "CREATE INDEX entries_sha ON entries(sha256);"
        "CREATE TABLE forgotten(id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,"
        " reason TEXT NOT NULL, output_sha256 TEXT NOT NULL, object_id TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX forgotten_output ON forgotten(output_sha256);"
        "CREATE INDEX forgotten_object ON forgotten(object_id);"
        "CREATE TABLE events(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind TEXT NOT NULL,"
        " path TEXT NOT NULL, message TEXT NOT NULL);"
        "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE substitutes(substitute TEXT NOT NULL, tag TEXT NOT NULL, created INTEGER NOT NULL,"
        " PRIMARY KEY(substitute, tag)) WITHOUT ROWID;"
        "CREATE TABLE text_substitutes(record INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
        " substitute TEXT NOT NULL, tag TEXT NOT NULL, places INTEGER NOT NULL,"
        " inherited INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(record, substitute, tag)) WITHOUT ROWID;"
        "CREATE TABLE folder_files(folder TEXT NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
        " size INTEGER NOT NULL, written INTEGER NOT NULL, sha256 TEXT NOT NULL, record INTEGER NOT NULL,"
        " state TEXT NOT NULL, PRIMARY KEY(folder, path));";

    // A test with its own folder and database file.
    class records_test : public ::testing::Test
    {
    protected:
        std::string path() const { return (box_ / "morvantel.db").string(); }

        records_database& db()
        {
            if (!db_) db_ = std::make_unique<records_database>(path());
            return *db_;
        }
        void close() { db_.reset(); }

        static file_record make_file(const std::string& source, const std::string& output_sha256,
                                     const std::string& output_name = "out.txt")
        {
            file_record r;
            r.source = source;
            r.original_name = "in.txt";
            r.output_name = output_name;
            r.original_sha256 = std::string(64, 'a');
            r.output_sha256 = output_sha256;
            r.original_blob = std::string(32, 'b');
            r.original_size = 100;
            r.output_size = 90;
            r.kind = "txt";
            return r;
        }

        sandbox box_;
        std::unique_ptr<records_database> db_;
    };
}
