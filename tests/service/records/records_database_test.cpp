// Opening, schema, migrations, errors and locking of the records database.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::ElementsAre;
        using ::testing::HasSubstr;
        using ::testing::Not;
        using ::testing::StartsWith;

        // name, type, notnull, default, pk — as pragma table_info gives them.
        using column = std::vector<std::string>;

        // Compared column by column and in order. The pk value is the place within the primary
        // key, so entries has 1 for record and 2 for name. A default is given as its SQL text,
        // hence '' with its quotes for an empty text and NULL where there is none.
        const std::map<std::string, std::vector<column>>& expected_tables()
        {
            static const std::map<std::string, std::vector<column>> tables = {
                {"files",
                 {{"id", "INTEGER", "0", "NULL", "1"},
                  {"created", "INTEGER", "1", "NULL", "0"},
                  {"source", "TEXT", "1", "NULL", "0"},
                  {"original_name", "TEXT", "1", "NULL", "0"},
                  {"output_name", "TEXT", "1", "NULL", "0"},
                  {"original_sha256", "TEXT", "1", "NULL", "0"},
                  {"output_sha256", "TEXT", "1", "NULL", "0"},
                  {"original_blob", "TEXT", "1", "NULL", "0"},
                  {"original_size", "INTEGER", "1", "NULL", "0"},
                  {"output_size", "INTEGER", "1", "NULL", "0"},
                  {"kind", "TEXT", "1", "NULL", "0"},
                  {"object_id", "TEXT", "1", "''", "0"},
                  {"path", "TEXT", "1", "''", "0"},
                  {"removed", "INTEGER", "1", "0", "0"},
                  {"tags", "INTEGER", "1", "1", "0"},
                  {"encoding", "TEXT", "1", "''", "0"}}},
                {"pictures",
                 {{"id", "TEXT", "0", "NULL", "1"},
                  {"sha256", "TEXT", "1", "NULL", "0"},
                  {"media_type", "TEXT", "1", "NULL", "0"},
                  {"blob", "TEXT", "1", "NULL", "0"},
                  {"description", "TEXT", "1", "NULL", "0"},
                  {"created", "INTEGER", "1", "NULL", "0"}}},
                {"file_pictures",
                 {{"file", "INTEGER", "1", "NULL", "1"}, {"picture", "TEXT", "1", "NULL", "2"}}},
                {"entries",
                 {{"record", "INTEGER", "1", "NULL", "1"},
                  {"name", "TEXT", "1", "NULL", "2"},
                  {"original", "TEXT", "1", "NULL", "0"},
                  {"sha256", "TEXT", "1", "NULL", "0"},
                  {"kind", "TEXT", "1", "NULL", "0"}}},
                {"forgotten",
                 {{"id", "INTEGER", "0", "NULL", "1"},
                  {"time", "INTEGER", "1", "NULL", "0"},
                  {"reason", "TEXT", "1", "NULL", "0"},
                  {"output_sha256", "TEXT", "1", "NULL", "0"},
                  {"object_id", "TEXT", "1", "''", "0"},
                  {"tags", "INTEGER", "1", "1", "0"}}},
                {"events",
                 {{"id", "INTEGER", "0", "NULL", "1"},
                  {"time", "INTEGER", "1", "NULL", "0"},
                  {"kind", "TEXT", "1", "NULL", "0"},
                  {"path", "TEXT", "1", "NULL", "0"},
                  {"message", "TEXT", "1", "NULL", "0"}}},
                {"kv", {{"key", "TEXT", "0", "NULL", "1"}, {"value", "TEXT", "1", "NULL", "0"}}},
                {"substitutes",
                 {{"substitute", "TEXT", "1", "NULL", "1"},
                  {"tag", "TEXT", "1", "NULL", "2"},
                  {"created", "INTEGER", "1", "NULL", "0"}}},
                {"text_substitutes",
                 {{"record", "INTEGER", "1", "NULL", "1"},
                  {"substitute", "TEXT", "1", "NULL", "2"},
                  {"tag", "TEXT", "1", "NULL", "3"},
                  {"places", "INTEGER", "1", "NULL", "0"},
                  {"inherited", "INTEGER", "1", "0", "0"}}},
                {"folder_files",
                 {{"folder", "TEXT", "1", "NULL", "1"},
                  {"path", "TEXT", "1", "NULL", "2"},
                  {"size", "INTEGER", "1", "NULL", "0"},
                  {"written", "INTEGER", "1", "NULL", "0"},
                  {"sha256", "TEXT", "1", "NULL", "0"},
                  {"record", "INTEGER", "1", "NULL", "0"},
                  {"state", "TEXT", "1", "NULL", "0"}}},
            };
            return tables;
        }

        // The word notnull is an operator in SQLite, so as a column name it needs the quotes. The
        // table name goes into the statement as it is, which suits the fixed names used in these
        // tests.
        std::vector<column> columns_of(raw_db& raw, const std::string& table)
        {
            std::vector<column> out;
            for (auto& r : raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                                    table + "')"))
                out.push_back(r);
            return out;
        }

        std::vector<std::string> column_names(raw_db& raw, const std::string& table)
        {
            std::vector<std::string> out;
            for (auto& c : columns_of(raw, table)) out.push_back(c[0]);
            return out;
        }

        // toupper is undefined for negative values, which a plain char can hold, so the byte
        // passes through unsigned char first.
        std::string upper(std::string s)
        {
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }

        class records_schema : public records_test
        {
        };

        TEST_F(records_schema, fresh_file_has_exactly_the_tables_columns_and_version)
        {
            db();
            // The object is closed first, so what follows is read from the file by a separate
            // connection and not from the state of the object.
            close();
            raw_db raw(path());
            EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
            EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");

            std::vector<std::string> tables;
            for (auto& r : raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
                tables.push_back(r[0]);
            // SQLite adds sqlite_sequence by itself as soon as a table uses AUTOINCREMENT, so it
            // belongs to the expected list though it has no entry in expected_tables.
            EXPECT_THAT(tables, ElementsAre("entries", "events", "file_pictures", "files", "folder_files",
                                            "forgotten", "kv", "pictures", "sqlite_sequence", "substitutes",
                                            "text_substitutes"));
            for (const auto& [table, columns] : expected_tables())
                EXPECT_EQ(columns_of(raw, table), columns) << table;
        }

        TEST_F(records_schema, indexes_keys_and_table_options)
        {
            db();
            close();
            raw_db raw(path());
            std::vector<std::vector<std::string>> indexes;
            // An underscore matches any character in LIKE, hence the escape. The condition leaves
            // out the indexes SQLite makes itself for primary keys.
            for (auto& r : raw.rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))
            {
                // The columns of an index are joined with commas in their order; the expected
                // indexes have one column each, so a second one would show as a longer text.
                std::string cols;
                for (auto& c : raw.rows("SELECT name FROM pragma_index_info('" + r[0] + "') ORDER BY seqno"))
                    cols += (cols.empty() ? "" : ",") + c[0];
                indexes.push_back({r[0], r[1], cols});
            }
            EXPECT_EQ(indexes, (std::vector<std::vector<std::string>>{
                                   {"entries_sha", "entries", "sha256"},
                                   {"files_object", "files", "object_id"},
                                   {"files_output", "files", "output_sha256"},
                                   {"files_output_size", "files", "output_size"},
                                   {"forgotten_object", "forgotten", "object_id"},
                                   {"forgotten_output", "forgotten", "output_sha256"},
                                   {"pictures_sha", "pictures", "sha256"},
                               }));

            // Cascading foreign keys onto files(id), and none elsewhere.
            for (const auto& [table, columns] : expected_tables())
            {
                // The words table, from and to are SQL keywords and have to be quoted to be read
                // as column names.
                auto keys = raw.rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('" +
                                     table + "')");
                if (table == "file_pictures")
                    EXPECT_EQ(keys, (std::vector<std::vector<std::string>>{{"files", "file", "id", "CASCADE"}}));
                else if (table == "entries" || table == "text_substitutes")
                    EXPECT_EQ(keys, (std::vector<std::vector<std::string>>{{"files", "record", "id", "CASCADE"}}))
                        << table;
                else
                    EXPECT_TRUE(keys.empty()) << table;
            }

            auto sql_of = [&](const std::string& table) {
                return upper(raw.value("SELECT sql FROM sqlite_master WHERE name = '" + table + "'"));
            };
            // With AUTOINCREMENT SQLite does not hand out the number of a deleted row again, so an
            // old id of a file cannot come to mean a newer one. Event numbers carry no such
            // promise.
            EXPECT_THAT(sql_of("files"), HasSubstr("AUTOINCREMENT"));
            EXPECT_THAT(sql_of("forgotten"), HasSubstr("AUTOINCREMENT"));
            EXPECT_THAT(sql_of("events"), Not(HasSubstr("AUTOINCREMENT")));
            for (const char* table : {"substitutes", "text_substitutes"})
            {
                EXPECT_THAT(sql_of(table), HasSubstr("WITHOUT ROWID")) << table;
                // A table made WITHOUT ROWID has no such column, so the failing query confirms in
                // practice what the text of the schema says.
                EXPECT_THROW(raw.rows(std::string("SELECT rowid FROM ") + table), std::runtime_error) << table;
            }
            // The path of folder_files compares with NOCASE, in its key too.
            auto key = raw.rows("SELECT name, coll FROM pragma_index_xinfo('sqlite_autoindex_folder_files_1') "
                                "WHERE key = 1 ORDER BY seqno");
            // Two paths that differ only in the case of ASCII letters, A.txt and a.txt, are
            // therefore one row within a folder, while folder names are compared byte by byte. The
            // condition key = 1 leaves out the row number that SQLite appends to the index.
            EXPECT_EQ(key, (std::vector<std::vector<std::string>>{{"folder", "BINARY"}, {"path", "NOCASE"}}));
        }

        TEST_F(records_schema, pragmas_of_the_connection)
        {
            // The object's own connection is private; its pragmas show in what
            // they do: foreign keys refuse entries of a missing record.
            EXPECT_THROW(db().put_entries(42, {{0, "a", "a", "x", "txt"}}), std::runtime_error);
            raw_db raw(path());
            // Unlike the foreign key setting, the journal mode is stored in the file, so another
            // connection can see it.
            EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
        }

        TEST_F(records_schema, has_column_compares_exactly)
        {
            EXPECT_TRUE(db().has_column("files", "encoding"));
            EXPECT_FALSE(db().has_column("files", "Encoding"));
            EXPECT_FALSE(db().has_column("files", "encod"));
            // A name with SQL in it must be taken as a plain name that matches no table. The last
            // check finds files still there afterwards.
            EXPECT_FALSE(db().has_column("files'; DROP TABLE files; --", "id"));
            EXPECT_FALSE(db().has_column("no_such_table", "id"));
            EXPECT_TRUE(db().has_column("files", "id"));
        }

        class records_migration : public records_test
        {
        protected:
            // Starts from the version 1 tables whatever the number, so a test for a later version
            // passes in extra the columns that version already had. The number is written last and
            // is what the opening code finds.
            void make_old(int version, const std::string& extra = "")
            {
                raw_db raw(path());
                raw.exec(version1_schema);
                raw.exec(extra);
                raw.exec("PRAGMA user_version = " + std::to_string(version));
            }
        };

        TEST_F(records_migration, version1_gains_columns_and_clears_descriptions_that_are_not_blob_ids)
        {
            // The form that is kept: 32 hexadecimal digits in lower case. The pictures below each
            // miss it in one way, except p4: p1 is plain text, p2 has capitals, p3 is empty, p5
            // has 33 digits and p6 ends in g.
            const std::string blob_id = "0123456789abcdef0123456789abcdef";
            const std::string upper_id = "0123456789abcdef0123456789ABCDEF";
            make_old(1,
                     "INSERT INTO files(created, source, original_name, output_name, original_sha256, output_sha256,"
                     " original_blob, original_size, output_size, kind) VALUES(5, 'web', 'a', 'b', 'c', 'd', 'e', 1, 2, 'txt');"
                     "INSERT INTO forgotten(time, reason, output_sha256) VALUES(7, 'space', 'd');"
                     "INSERT INTO pictures VALUES('p1', 's', 'image/png', 'b1', 'hello', 1);"
                     "INSERT INTO pictures VALUES('p2', 's', 'image/png', 'b2', '" + upper_id + "', 1);"
                     "INSERT INTO pictures VALUES('p3', 's', 'image/png', 'b3', '', 1);"
                     "INSERT INTO pictures VALUES('p4', 's', 'image/png', 'b4', '" + blob_id + "', 1);"
                     "INSERT INTO pictures VALUES('p5', 's', 'image/png', 'b5', '" + blob_id + "0', 1);"
                     "INSERT INTO pictures VALUES('p6', 's', 'image/png', 'b6', '0123456789abcdef0123456789abcdeg', 1);");
            db();
            close();
            raw_db raw(path());
            EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
            // The order counts too. ALTER TABLE appends its columns at the end, so a migrated
            // table equals a fresh one only because the schema lists tags and encoding last as
            // well.
            EXPECT_EQ(columns_of(raw, "files"), expected_tables().at("files"));
            EXPECT_EQ(columns_of(raw, "forgotten"), expected_tables().at("forgotten"));
            EXPECT_EQ(raw.rows("SELECT id, description FROM pictures ORDER BY id"),
                      (std::vector<std::vector<std::string>>{
                          {"p1", ""}, {"p2", ""}, {"p3", ""}, {"p4", blob_id}, {"p5", ""}, {"p6", ""}}));
            // Rows written before the migration read with the defaults.
            EXPECT_EQ(raw.rows("SELECT tags, encoding FROM files"), (std::vector<std::vector<std::string>>{{"1", ""}}));
            EXPECT_EQ(raw.value("SELECT tags FROM forgotten"), "1");
            file_record r;
            // The row was inserted without an id and is the first in its table, so it has the id
            // 1.
            ASSERT_TRUE(db().file_by_id(1, r));
            EXPECT_TRUE(r.tags);
            EXPECT_EQ(r.original_blob, "e");
        }

        TEST_F(records_migration, version0_file_made_by_an_older_build_is_migrated)
        {
            // Version 0 is also what SQLite reports for a brand new file, so the number alone
            // cannot tell the two apart. The cleared description shows that the step from version
            // 1 ran on these tables.
            make_old(0, "INSERT INTO pictures VALUES('p1', 's', 'image/png', 'b1', 'a text', 1);");
            db();
            close();
            raw_db raw(path());
            EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
            EXPECT_EQ(raw.value("SELECT description FROM pictures"), "");
        }

        TEST_F(records_migration, version2_with_tags_already_is_not_altered_twice)
        {
            // Here files has tags already and forgotten does not. SQLite refuses to add a column
            // that exists, so the migration has to ask for each table by itself and add only what
            // is absent.
            make_old(2, "ALTER TABLE files ADD COLUMN tags INTEGER NOT NULL DEFAULT 1;"
                        "INSERT INTO pictures VALUES('p1', 's', 'image/png', 'b1', 'kept at version 2', 1);");
            db();
            close();
            raw_db raw(path());
            EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
            EXPECT_EQ(columns_of(raw, "files"), expected_tables().at("files"));
            EXPECT_EQ(columns_of(raw, "forgotten"), expected_tables().at("forgotten"));
            // The description clean-up belongs to the step from version 1 only.
            EXPECT_EQ(raw.value("SELECT description FROM pictures"), "kept at version 2");
        }

        TEST_F(records_migration, version3_gains_only_encoding)
        {
            // Both tables already have tags, which leaves encoding as the one column to add; a
            // repeated step for tags would fail the opening.
            make_old(3, "ALTER TABLE files ADD COLUMN tags INTEGER NOT NULL DEFAULT 1;"
                        "ALTER TABLE forgotten ADD COLUMN tags INTEGER NOT NULL DEFAULT 1;");
            db();
            close();
            raw_db raw(path());
            EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
            EXPECT_EQ(columns_of(raw, "files"), expected_tables().at("files"));
        }

        TEST_F(records_migration, version4_and_later_are_opened_unchanged)
        {
            // 4 is the present version and 7 stands for a file from a newer build. Both carry the
            // version 1 tables, so the columns that stay absent show that the number alone decides
            // whether to migrate.
            for (int version : {4, 7})
            {
                // The second round needs an empty place, as the old tables cannot be created twice
                // in one file.
                std::filesystem::remove(path());
                make_old(version);
                db();
                close();
                raw_db raw(path());
                EXPECT_EQ(raw.value("PRAGMA user_version"), std::to_string(version));
                // No migration ran: the version-1 columns stay as they were.
                EXPECT_THAT(column_names(raw, "files"), Not(::testing::Contains("encoding"))) << version;
                EXPECT_THAT(column_names(raw, "forgotten"), Not(::testing::Contains("tags"))) << version;
            }
        }

        TEST_F(records_migration, failing_migration_rolls_back_and_keeps_the_version)
        {
            // A pictures table without its description column makes the first
            // migration fail.
            {
                raw_db raw(path());
                raw.exec("CREATE TABLE pictures(id TEXT PRIMARY KEY, sha256 TEXT NOT NULL);"
                         "PRAGMA user_version = 1;");
            }
            try
            {
                // A destructor does not run for an object whose constructor threw, so the
                // connection has to be closed on the way out. The write lock taken at the end of
                // this test would meet a transaction left open.
                records_database broken(path());
                FAIL() << "opened";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "database: no such column: description");
            }
            raw_db raw(path());
            // The number moves on only together with the changes, so the next opening finds
            // version 1 and tries the same step again.
            EXPECT_EQ(raw.value("PRAGMA user_version"), "1");
            // The connection was closed: the file is free for a writer.
            raw.exec("BEGIN IMMEDIATE; COMMIT;");
        }

        TEST_F(records_schema, missing_folder_fails_with_the_path)
        {
            // The database does not make missing folders. Its message carries the full path,
            // because here the path is what the reader has to correct.
            const std::string bad = (box_ / "no" / "such" / "folder" / "morvantel.db").string();
            try
            {
                records_database broken(bad);
                FAIL() << "opened";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(std::string(e.what()), "database " + bad + ": unable to open database file");
            }
        }

        // The database and its -wal and -shm files are the service's alone,
        // whatever the umask, and an existing file is narrowed to that too.
        TEST_F(records_schema, database_files_are_private)
        {
            {
                // Leaves an empty file, which SQLite accepts as a new database. It gets mode 0644
                // next, so the 0600 found later must have been set by the opening.
                std::ofstream old(path(), std::ios::binary);
            }
            ::chmod(path().c_str(), 0644);
            const mode_t before = ::umask(0);
            // The write brings the -wal and -shm files into being. The object stays open until
            // they have been looked at, since SQLite removes both when the last connection closes.
            db().add_file(make_file("web", std::string(64, 'c')));
            ::umask(before);
            for (const char* suffix : {"", "-wal", "-shm"})
            {
                struct stat st;
                ASSERT_EQ(::lstat((path() + suffix).c_str(), &st), 0) << suffix;
                EXPECT_EQ(st.st_mode & 07777, 0600u) << suffix;
            }
        }

        // A link in place of the database file or of a companion is refused:
        // nothing is made or opened at its target.
        TEST_F(records_schema, links_in_place_of_the_database_files_are_refused)
        {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            {
                std::error_code ec;
                // Clears what the round before may have left. The form with an error code is used
                // because most of these files do not exist, and removing a link leaves its target
                // alone.
                for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path() + s, ec);
                // Nothing exists at this path, so a file found there afterwards can only have been
                // made through the link.
                const std::string target = (box_ / "elsewhere.db").string();
                const std::string link = path() + suffix;
                std::filesystem::create_symlink(target, link);
                try
                {
                    records_database linked(path());
                    // Records the failure without leaving the test, so the link is still removed
                    // and the other suffixes are tried; FAIL would end it here.
                    ADD_FAILURE() << "opened with a link at " << link;
                }
                catch (const std::runtime_error& e)
                {
                    // The message gives the database first and then the link itself, so for -wal
                    // the second path differs from the first by that suffix.
                    EXPECT_EQ(std::string(e.what()), "database " + path() + ": " + link + " is a link");
                }
                EXPECT_FALSE(std::filesystem::exists(target)) << suffix;
                std::filesystem::remove(link, ec);
            }
        }

        TEST_F(records_schema, file_that_is_not_a_database_fails_at_the_schema)
        {
            {
                std::ofstream junk(path(), std::ios::binary);
                // SQLite does not look at the header when it opens a file but when the first
                // statement needs it. The error therefore comes from a later step than a missing
                // folder does, and its text has no path.
                junk << std::string(4096, 'x');
            }
            try
            {
                records_database broken(path());
                FAIL() << "opened";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "database: file is not a database");
            }
        }

        TEST_F(records_schema, reopening_keeps_the_data)
        {
            std::int64_t id = db().add_file(make_file("web", std::string(64, 'c')));
            close();
            file_record r;
            ASSERT_TRUE(db().file_by_id(id, r));
            EXPECT_EQ(r.source, "web");
        }

        TEST_F(records_schema, exec_reports_the_script_error)
        {
            // The inner catch compares the text and throws again, so the outer check still sees
            // the exception. This way both its type and its message are tested, and a call that
            // does not throw fails.
            EXPECT_THROW(
                {
                    try
                    {
                        db().exec("SELECT * FROM no_such_table");
                    }
                    catch (const std::runtime_error& e)
                    {
                        EXPECT_STREQ(e.what(), "database: no such table: no_such_table");
                        throw;
                    }
                },
                std::runtime_error);
        }

        class records_locking : public records_test
        {
        };

        TEST_F(records_locking, concurrent_writers_are_serialised)
        {
            constexpr int threads = 8;
            constexpr int per_thread = 40;
            // Checks made in the threads go into this one atomic counter, which is read after they
            // have joined.
            std::atomic<int> failures{0};
            std::vector<std::thread> pool;
            // Opened once before the threads start; they share this one object, so its own locking
            // is what is being tested and not that between connections.
            records_database& d = db();
            for (int t = 0; t < threads; ++t)
            {
                pool.emplace_back([&, t] {
                    for (int i = 0; i < per_thread; ++i)
                    {
                        try
                        {
                            // Unique to the thread and the step, such as 3-17, so a lookup by
                            // digest can find only the record this thread has just written.
                            std::string digest = std::to_string(t) + "-" + std::to_string(i);
                            std::int64_t id = d.add_file(make_file("api", digest));
                            d.put_entries(id, {{0, "a", "a", digest, "txt"}, {0, "b", "b", digest, "txt"}});
                            d.add_event("protected", digest, "ok");
                            file_record r;
                            // The id must be the one add_file returned. If another thread's insert
                            // came between a thread's own insert and the reading of its row
                            // number, the two would differ here.
                            if (!d.file_by_output(digest, r, "") || r.id != id) ++failures;
                        }
                        catch (...)
                        {
                            // An exception that leaves a thread function ends the whole program,
                            // so it is counted instead.
                            ++failures;
                        }
                    }
                });
            }
            for (auto& th : pool) th.join();
            EXPECT_EQ(failures.load(), 0);
            // 8 threads with 40 files each make 320 records, and with two entries per file the
            // count below is 640.
            EXPECT_EQ(d.count_files(""), threads * per_thread);
            raw_db raw(path());
            EXPECT_EQ(raw.value("SELECT count(*) FROM entries"), std::to_string(2 * threads * per_thread));
        }

        TEST_F(records_locking, a_write_waits_for_another_connection_then_goes_on)
        {
            records_database& d = db();
            raw_db other(path());
            // Takes the write lock at once, where a plain BEGIN would wait for the first write and
            // leave the database open to the other connection.
            other.exec("BEGIN IMMEDIATE");
            std::thread releaser([&] {
                // 300 ms is long enough for the write below to meet the lock and far below the
                // busy time-out, so the write has to wait and then succeed.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                other.exec("COMMIT");
            });
            EXPECT_NO_THROW(d.add_event("protected", "a.txt", "ok"));
            // The other connection is used again only after the join, so two threads never work on
            // it at once.
            releaser.join();
            EXPECT_EQ(other.value("SELECT count(*) FROM events"), "1");
        }

        TEST_F(records_locking, a_locked_database_fails_after_the_busy_timeout)
        {
            records_database& d = db();
            raw_db other(path());
            other.exec("BEGIN IMMEDIATE");
            // A steady clock is not moved by changes to the system time. The limit checked below
            // is 4.5 s, a little under the time-out, to leave room for inexact waiting.
            auto start = std::chrono::steady_clock::now();
            try
            {
                d.add_event("protected", "a.txt", "ok");
                FAIL() << "wrote under another writer's lock";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "database: database is locked");
            }
            // It waited the busy time-out (5 s) before it gave up.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
            other.exec("ROLLBACK");
            // A transaction that cannot start leaves nothing half done.
            other.exec("BEGIN IMMEDIATE");
            EXPECT_THROW(d.put_entries(1, {{0, "a", "a", "x", "txt"}}), std::runtime_error);
            other.exec("ROLLBACK");
            // Shows that the object is usable again after two failures: a transaction left open by
            // the failed put_entries would stand in the way of later writes.
            EXPECT_NO_THROW(d.add_event("protected", "b.txt", "ok"));
        }
    }
}
