#include "service/records/records_statement.h"

#include <sqlite3.h>

#include <stdexcept>

namespace morvantel
{
    records_statement::records_statement(sqlite3* db, std::string_view sql) : db_(db)
    {
        if (sql.size() > static_cast<std::size_t>(INT32_MAX))
            throw std::runtime_error("database: statement too long");
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            fail();
        }
        if (!stmt_) throw std::runtime_error("database: empty statement");
    }

    records_statement::~records_statement()
    {
        sqlite3_finalize(stmt_);
    }

    void records_statement::fail() const
    {
        const char* message = db_ ? sqlite3_errmsg(db_) : nullptr;
        throw std::runtime_error(std::string("database: ") + (message ? message : "error"));
    }

    void records_statement::bind_text(int index, std::string_view text)
    {
        // A non-null pointer even for the empty text, so that it binds as ''
        // and never as NULL.
        const char* data = text.data() ? text.data() : "";
        if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
            fail();
    }

    void records_statement::bind_int64(int index, std::int64_t value)
    {
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
    }

    bool records_statement::step()
    {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }

    void records_statement::reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    std::string records_statement::text(int column) const
    {
        const unsigned char* data = sqlite3_column_text(stmt_, column);
        if (!data) return {};
        int size = sqlite3_column_bytes(stmt_, column);
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    }

    std::int64_t records_statement::int64(int column) const
    {
        return sqlite3_column_int64(stmt_, column);
    }
}
