/*
 * Opens the records database and brings its schema up to date. The constructor first creates or
 * tightens the files on disk, then opens the SQLite connection, runs the idempotent schema script
 * and finally the migrations. Later steps rely on that order, because the migrations alter tables
 * the script has made. The methods here share one connection handle and take no lock. An SQL
 * failure surfaces as a runtime_error from exec, and one during construction closes the handle
 * before the error is passed on.
 */
#include "service/records/records_database.h"

#include "service/records/records_statement.h"

#include "platform/file_descriptor.h"
#include "platform/file_security.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <sqlite3.h>

#include <stdexcept>

namespace morvantel
{
    namespace
    {
        // The tables at their version-1 column sets; the migrations add the
        // later columns, so a fresh file and an old one end up alike.
        constexpr const char* schema_script =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "PRAGMA foreign_keys=ON;"
            "CREATE TABLE IF NOT EXISTS files("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "created INTEGER NOT NULL,"
            "source TEXT NOT NULL,"
            "original_name TEXT NOT NULL,"
            "output_name TEXT NOT NULL,"
            "original_sha256 TEXT NOT NULL,"
            "output_sha256 TEXT NOT NULL,"
            "original_blob TEXT NOT NULL,"
            "original_size INTEGER NOT NULL,"
            "output_size INTEGER NOT NULL,"
            "kind TEXT NOT NULL,"
            "object_id TEXT NOT NULL DEFAULT '',"
            "path TEXT NOT NULL DEFAULT '',"
            "removed INTEGER NOT NULL DEFAULT 0);"
            "CREATE INDEX IF NOT EXISTS files_output ON files(output_sha256);"
            "CREATE INDEX IF NOT EXISTS files_object ON files(object_id);"
            "CREATE INDEX IF NOT EXISTS files_output_size ON files(output_size);"
            "CREATE TABLE IF NOT EXISTS pictures("
            "id TEXT PRIMARY KEY,"
            "sha256 TEXT NOT NULL,"
            "media_type TEXT NOT NULL,"
            "blob TEXT NOT NULL,"
            "description TEXT NOT NULL,"
            "created INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS pictures_sha ON pictures(sha256);"
            "CREATE TABLE IF NOT EXISTS file_pictures("
            "file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
            "picture TEXT NOT NULL,"
            "PRIMARY KEY(file, picture));"
            "CREATE TABLE IF NOT EXISTS entries("
            "record INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
            "name TEXT NOT NULL,"
            "original TEXT NOT NULL,"
            "sha256 TEXT NOT NULL,"
            "kind TEXT NOT NULL,"
            "PRIMARY KEY(record, name));"
            "CREATE INDEX IF NOT EXISTS entries_sha ON entries(sha256);"
            "CREATE TABLE IF NOT EXISTS forgotten("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "time INTEGER NOT NULL,"
            "reason TEXT NOT NULL,"
            "output_sha256 TEXT NOT NULL,"
            "object_id TEXT NOT NULL DEFAULT '');"
            "CREATE INDEX IF NOT EXISTS forgotten_output ON forgotten(output_sha256);"
            "CREATE INDEX IF NOT EXISTS forgotten_object ON forgotten(object_id);"
            "CREATE TABLE IF NOT EXISTS events("
            "id INTEGER PRIMARY KEY,"
            "time INTEGER NOT NULL,"
            "kind TEXT NOT NULL,"
            "path TEXT NOT NULL,"
            "message TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS kv("
            "key TEXT PRIMARY KEY,"
            "value TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS substitutes("
            "substitute TEXT NOT NULL,"
            "tag TEXT NOT NULL,"
            "created INTEGER NOT NULL,"
            "PRIMARY KEY(substitute, tag)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS text_substitutes("
            "record INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,"
            "substitute TEXT NOT NULL,"
            "tag TEXT NOT NULL,"
            "places INTEGER NOT NULL,"
            "inherited INTEGER NOT NULL DEFAULT 0,"
            "PRIMARY KEY(record, substitute, tag)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS folder_files("
            "folder TEXT NOT NULL,"
            "path TEXT NOT NULL COLLATE NOCASE,"
            "size INTEGER NOT NULL,"
            "written INTEGER NOT NULL,"
            "sha256 TEXT NOT NULL,"
            "record INTEGER NOT NULL,"
            "state TEXT NOT NULL,"
            "PRIMARY KEY(folder, path));";

        constexpr int busy_timeout_ms = 5000;

        // The database file and the companions SQLite keeps beside it are
        // never reached through a link, and carry owner-only modes (SQLite
        // gives a new -wal or -shm file the database file's mode). A missing
        // database file is made here with that mode; any other failure is
        // left for SQLite to report.
        void prepare_database_files(const std::string& path)
        {
            // The empty suffix stands for the database file itself. Only that pass may create a
            // file; for the three companions a missing file is the normal case and is skipped,
            // since SQLite makes them when it needs them.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            {
                const std::string name = path + suffix;
                const int create = *suffix == '\0' ? O_CREAT : 0;
                // O_NOFOLLOW makes the open fail with ELOOP when the last part of the name is a
                // link. The mode argument matters only when O_CREAT is set, and the process umask
                // can still clear bits from it.
                platform::file_descriptor fd(::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create,
                                                    platform::private_file_mode));
                if (!fd)
                {
                    if (errno == ELOOP) throw std::runtime_error("database " + path + ": " + name + " is a link");
                    continue;
                }
                struct stat st;
                // Working through the descriptor ties the check and the change to the file just
                // opened, not to whatever the name points at by then. Anything but a regular file
                // keeps its mode.
                if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                    !platform::has_exact_mode(fd.get(), platform::private_file_mode))
                    platform::set_exact_mode(fd.get(), platform::private_file_mode);
            }
        }
    }

    records_database::records_database(const std::string& path)
    {
        // This has to come before SQLite opens the file: a new -wal or -shm then takes the
        // corrected mode, and closing a descriptor later would drop the POSIX locks this process
        // holds on the same file.
        prepare_database_files(path);
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc != SQLITE_OK)
        {
            // SQLite usually hands back a handle even when the open fails, and a null one only
            // when it could not allocate it. The message belongs to the handle, so it is copied
            // before the close.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            close_handle();
            throw std::runtime_error("database " + path + ": " + message);
        }
        // Set before the schema script, whose statements already need locks. When another
        // connection holds one, SQLite retries for up to 5 seconds before the statement fails as
        // busy.
        sqlite3_busy_timeout(db_, busy_timeout_ms);
        try
        {
            // Runs at each open, because foreign_keys is a setting of the connection and not of
            // the file. CREATE ... IF NOT EXISTS leaves an existing table as it is, so an index on
            // a column that a migration adds would fail here on an older file.
            exec(schema_script);
            migrate();
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // released here.
            close_handle();
            throw;
        }
    }

    records_database::~records_database()
    {
        close_handle();
    }

    void records_database::close_handle()
    {
        // Clearing the pointer afterwards makes a second call do nothing.
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    // Each step commits its change together with the new user_version. A failed step is rolled
    // back whole, and the next open resumes from the last version reached.
    void records_database::migrate()
    {
        // A new file reports version 0 and passes through all three steps; a file at version 3
        // only gains the encoding column.
        std::int64_t version = 0;
        {
            records_statement read(db_, "PRAGMA user_version");
            if (read.step()) version = read.int64(0);
        }
        if (version < 2)
        {
            // Descriptions once held texts; from version 2 on they are only
            // blob ids (32 lower-case hexadecimal characters) or empty.
            in_transaction([&] {
                // GLOB is case-sensitive and [^0-9a-f] matches one character outside the set. A
                // 5-character text fails the length test and is cleared, as is a 32-character
                // value containing "A"; 32 characters such as "0a0a..." stay.
                exec("UPDATE pictures SET description = '' WHERE description <> '' AND "
                     "(length(description) <> 32 OR description GLOB '*[^0-9a-f]*');"
                     "PRAGMA user_version = 2;");
            });
            version = 2;
        }
        if (version < 3)
        {
            in_transaction([&] {
                // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate, hence the
                // check. A NOT NULL column needs a non-null default, which existing rows then
                // show: 1 here.
                if (!has_column("files", "tags"))
                    exec("ALTER TABLE files ADD COLUMN tags INTEGER NOT NULL DEFAULT 1");
                if (!has_column("forgotten", "tags"))
                    exec("ALTER TABLE forgotten ADD COLUMN tags INTEGER NOT NULL DEFAULT 1");
                exec("PRAGMA user_version = 3;");
            });
            version = 3;
        }
        if (version < 4)
        {
            bool has_encoding = has_column("files", "encoding");
            in_transaction([&] {
                if (!has_encoding) exec("ALTER TABLE files ADD COLUMN encoding TEXT NOT NULL DEFAULT ''");
                exec("PRAGMA user_version = 4;");
            });
        }
        // A database of a later version is used as it is.
    }

    void records_database::exec(const char* sql)
    {
        char* error = nullptr;
        // Execution stops at the first failing statement. Outside a transaction, the statements
        // before it keep their effect.
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        if (rc == SQLITE_OK) return;
        // The text may be null even on failure. It is copied first because SQLite allocated it and
        // it must be freed before the throw.
        std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + message);
    }

    // An unknown table yields no rows and so gives false, just like a missing column.
    bool records_database::has_column(std::string_view table, std::string_view column)
    {
        // The table-valued form of the pragma takes the table name as a bound
        // parameter, so no name is ever pasted into SQL text.
        records_statement columns(db_, "SELECT name FROM pragma_table_info(?1)");
        columns.bind_text(1, table);
        while (columns.step())
        {
            if (columns.text(0) == column) return true;
        }
        return false;
    }
}
