// A prepared SQLite statement that lives for one records operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace morvantel
{
    // Prepared from SQL text on a connection (throws "database: " + SQLite's
    // message when it cannot be prepared) and finalized when it ends.
    // Parameters are numbered from 1 as ?1, ?2 … in the SQL text; texts are
    // bound as UTF-8 with their byte length and copied by SQLite.
    class records_statement
    {
    public:
        records_statement(sqlite3* db, std::string_view sql);
        ~records_statement();
        records_statement(const records_statement&) = delete;
        records_statement& operator=(const records_statement&) = delete;

        void bind_text(int index, std::string_view text);
        void bind_int64(int index, std::int64_t value);

        // True when a row is ready, false when the statement is done; throws
        // on every other outcome.
        bool step();

        // Makes the statement ready to run again with fresh bindings.
        void reset();

        // The column's text (empty for NULL) and 64-bit integer.
        std::string text(int column) const;
        std::int64_t int64(int column) const;

    private:
        [[noreturn]] void fail() const;

        sqlite3* db_;
        sqlite3_stmt* stmt_ = nullptr;
    };
}
