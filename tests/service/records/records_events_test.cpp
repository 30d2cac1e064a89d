// Events of the drive, stored values and the drive's folder state.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include "foundation/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::IsEmpty;
        using records_events = records_test;

        // The bulk insert leaves the table at 999 rows, one short of the limit. The first
        // add_event therefore reaches exactly 1000 and must trim nothing, while the second goes
        // over and must push out the oldest row. Counting through the raw connection shows that
        // rows really leave the table and are not merely hidden by events_after.
        TEST_F(records_events, only_the_newest_thousand_events_remain)
        {
            records_database& d = db();
            raw_db raw(path());
            // Bulk writes go in one transaction of the raw connection; the
            // last two through the object, whose trimming then runs.
            raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                     "INSERT INTO events(id, time, kind, path, message) SELECT i, 0, 'k', 'p', 'm' FROM n");
            d.add_event("protected", "a.txt", "first kept");
            EXPECT_EQ(raw.value("SELECT count(*) FROM events"), "1000");
            d.add_event("refused", "b.txt", "second");
            // Ids up to 1001 have been handed out and 1000 rows may stay, so just id 1 is gone:
            // the smallest is 2, the largest 1001.
            EXPECT_EQ(raw.rows("SELECT min(id), max(id), count(*) FROM events"),
                      (std::vector<std::vector<std::string>>{{"2", "1001", "1000"}}));

            // A start of 0 lies before the oldest row left, so the page begins at id 2, and its
            // hundredth event has id 2 + 99 = 101.
            json page = d.events_after(0, 100);
            ASSERT_TRUE(page.is_array());
            ASSERT_EQ(page.size(), 100u);
            EXPECT_EQ(page.items().front().member("id").integer_or(-1), 2);
            EXPECT_EQ(page.items().back().member("id").integer_or(-1), 101);
            // Past the newest event the answer must still be an array, written as [], so that a
            // reader needs no special case for having caught up.
            EXPECT_TRUE(d.events_after(1001, 100).is_array());
            EXPECT_EQ(d.events_after(1001, 100).size(), 0u);
            EXPECT_EQ(d.events_after(1001, 100).dump(), "[]");
            // The start id itself is excluded: after 995 come 996 to 1001, six events.
            EXPECT_EQ(d.events_after(995, 100).size(), 6u);
        }

        // The names are gathered by walking members(), because a lookup by name would pass in
        // whatever order they stood. Path and message hold a backslash, quotes and wildcard
        // characters, which must come back unchanged.
        TEST_F(records_events, event_objects_carry_their_members_in_order)
        {
            const std::int64_t before = std::time(nullptr);
            db().add_event("protected", "sub\\100%_[x].txt", "protected: 3 values \"quoted\"");
            json page = db().events_after(0, 100);
            ASSERT_EQ(page.size(), 1u);
            const json& event = page.items()[0];
            std::vector<std::string> names;
            for (const auto& m : event.members()) names.push_back(m.name);
            EXPECT_EQ(names, (std::vector<std::string>{"id", "time", "kind", "path", "message"}));
            EXPECT_EQ(event.member("id").integer_or(-1), 1);
            EXPECT_TRUE(event.member("id").has_integer);
            EXPECT_EQ(event.member("kind").string_or(""), "protected");
            EXPECT_EQ(event.member("path").string_or(""), "sub\\100%_[x].txt");
            EXPECT_EQ(event.member("message").string_or(""), "protected: 3 values \"quoted\"");
            const std::string time = event.member("time").string_or("");
            // Ten characters of date, the T at index 10, eight of time and the closing Z make 20.
            // The length is asserted first because back() and time[10] need a string that long.
            ASSERT_EQ(time.size(), 20u);
            EXPECT_EQ(time.back(), 'Z');
            EXPECT_EQ(time[10], 'T');
            // The stored seconds come out in UTC.
            raw_db raw(path());
            // The start of 2026 is 1767225600; one day (86400), three hours (10800) and 245
            // seconds more give 1767323045, hence 03:04:05 on January 2. The update needs no WHERE
            // since the table holds a single event.
            raw.exec("UPDATE events SET time = 1767323045");
            EXPECT_EQ(db().events_after(0, 1).items()[0].member("time").string_or(""), "2026-01-02T03:04:05Z");
            // Zero is an ordinary stored time, the epoch, and is not taken to mean that a time is
            // absent.
            raw.exec("UPDATE events SET time = 0");
            EXPECT_EQ(db().events_after(0, 1).items()[0].member("time").string_or(""), "1970-01-01T00:00:00Z");
            EXPECT_GE(std::time(nullptr), before);
        }

        // A reader pages by passing the last id it received as the next start. With five events
        // the first page holds ids 1 and 2, the second 3 to 5; paths count from 0, so id 3 has
        // path "2".
        TEST_F(records_events, limit_and_paging)
        {
            for (int i = 0; i < 5; ++i) db().add_event("dropped", std::to_string(i), "m");
            json first = db().events_after(0, 2);
            ASSERT_EQ(first.size(), 2u);
            std::int64_t last = first.items().back().member("id").integer_or(-1);
            json second = db().events_after(last, 100);
            ASSERT_EQ(second.size(), 3u);
            EXPECT_EQ(second.items()[0].member("path").string_or(""), "2");
            // A limit of 0 means no events, not unlimited ones. A negative start is accepted and
            // lies below every id, so all five come back.
            EXPECT_EQ(db().events_after(0, 0).size(), 0u);
            EXPECT_EQ(db().events_after(-5, 100).size(), 5u);
        }

        // A key that was never written reads as an empty string, without an error. Keys compare
        // exactly: another case, or a LIKE pattern that would fit the stored key, finds nothing.
        TEST_F(records_events, stored_values)
        {
            EXPECT_EQ(db().get_value("imposed_terms"), "");
            db().put_value("imposed_terms", "[\"a\"]");
            db().put_value("imposed_terms", "[\"b\",\"c\"]");
            EXPECT_EQ(db().get_value("imposed_terms"), "[\"b\",\"c\"]");
            EXPECT_EQ(db().get_value("IMPOSED_TERMS"), "");
            EXPECT_EQ(db().get_value("imposed%"), "");
            EXPECT_EQ(db().get_value("imposed_term_"), "");
            db().put_value("100%_[*]'", "odd key");
            EXPECT_EQ(db().get_value("100%_[*]'"), "odd key");
            EXPECT_EQ(db().get_value("imposed_columns"), "");
            raw_db raw(path());
            // Three writes went to two keys. Two rows show that the second write to imposed_terms
            // replaced the first and that reading absent keys created none.
            EXPECT_EQ(raw.value("SELECT count(*) FROM kv"), "2");
        }

        TEST_F(records_events, stored_values_by_prefix_and_their_removal)
        {
            db().put_value("drive.protecting:B", "2");
            db().put_value("drive.protecting:A", "1");
            db().put_value("drive.protectinG:C", "other case");
            db().put_value("drive.protecting", "shorter");
            db().put_value("drive_protecting:D", "\"_\" is no wildcard");
            db().put_value("imposed_terms", "[]");
            using pairs = std::vector<std::pair<std::string, std::string>>;
            // B was written before A, so this also fixes the order of the result: sorted by key.
            // The keys come back whole, with the prefix still on them.
            EXPECT_EQ(db().values_with_prefix("drive.protecting:"),
                      (pairs{{"drive.protecting:A", "1"}, {"drive.protecting:B", "2"}}));
            EXPECT_EQ(db().values_with_prefix("drive.protecting%"), pairs{});
            // An empty prefix fits every key, so all six rows are returned.
            EXPECT_EQ(db().values_with_prefix("").size(), 6u);
            db().remove_value("drive.protecting:A");
            // Removing an absent key is no error and leaves the other rows alone.
            db().remove_value("drive.protecting:none");
            EXPECT_EQ(db().values_with_prefix("drive.protecting:"), (pairs{{"drive.protecting:B", "2"}}));
            EXPECT_EQ(db().get_value("imposed_terms"), "[]");
        }

        // Builds a row whose write time and digest are fixed, so that tests vary only what they
        // compare.
        folder_file row(const std::string& folder, const std::string& path, std::int64_t size,
                        const std::string& state, std::int64_t record = 0)
        {
            return {folder, path, size, 133'000'000'000'000'000, std::string(64, 'd'), record, state};
        }

        // Sorts by byte value, which frees the comparisons from the order in which folder_files
        // returns its rows. Capitals come before small letters, and the bytes C3 89 before C3 A9.
        std::vector<std::string> paths_of(const std::vector<folder_file>& rows)
        {
            std::vector<std::string> out;
            for (const folder_file& r : rows) out.push_back(r.path);
            std::sort(out.begin(), out.end());
            return out;
        }

        // Within a folder a path names one row, whatever the case of its ASCII letters. The second
        // write must replace the whole row, the spelling of the path included, and not only size
        // and state.
        TEST_F(records_events, folder_files_match_paths_without_ascii_case)
        {
            db().put_folder_file(row("drive", "a\\b.txt", 10, "protected", 4));
            db().put_folder_file(row("drive", "A\\B.TXT", 20, "kept", 5));
            auto rows = db().folder_files("drive");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].folder, "drive");
            EXPECT_EQ(rows[0].path, "A\\B.TXT");
            EXPECT_EQ(rows[0].size, 20);
            EXPECT_EQ(rows[0].written, 133'000'000'000'000'000);
            EXPECT_EQ(rows[0].sha256, std::string(64, 'd'));
            EXPECT_EQ(rows[0].record, 5);
            EXPECT_EQ(rows[0].state, "kept");

            // Letters beyond ASCII keep their case: two rows.
            db().put_folder_file(row("drive", "\xC3\xA9t\xC3\xA9.txt", 1, "kept"));
            db().put_folder_file(row("drive", "\xC3\x89T\xC3\x89.txt", 1, "kept"));
            // Wildcards are plain text, in other folders the same path is another row.
            db().put_folder_file(row("drive", "100%_[*].txt", 1, "kept"));
            db().put_folder_file(row("other", "a\\b.txt", 1, "kept"));
            EXPECT_EQ(paths_of(db().folder_files("drive")),
                      (std::vector<std::string>{"100%_[*].txt", "A\\B.TXT", "\xC3\x89T\xC3\x89.txt",
                                                "\xC3\xA9t\xC3\xA9.txt"}));
            // Folder names, unlike paths, are compared with case.
            EXPECT_THAT(db().folder_files("DRIVE"), IsEmpty());
            EXPECT_THAT(db().folder_files("%"), IsEmpty());

            db().remove_folder_file("drive", "100%");
            db().remove_folder_file("drive", "100__[*].txt");
            EXPECT_EQ(db().folder_files("drive").size(), 4u);
            // Removal matches paths by the same rule as writing: each of these differs in case
            // from the stored spelling and still removes its row. The row in "other" with the same
            // path must survive.
            db().remove_folder_file("drive", "100%_[*].TXT");
            db().remove_folder_file("drive", "a\\b.txt");
            EXPECT_EQ(paths_of(db().folder_files("drive")),
                      (std::vector<std::string>{"\xC3\x89T\xC3\x89.txt", "\xC3\xA9t\xC3\xA9.txt"}));
            EXPECT_EQ(paths_of(db().folder_files("other")), (std::vector<std::string>{"a\\b.txt"}));
        }

        TEST_F(records_events, drive_totals_count_files_of_the_drive_only)
        {
            // Both variables start at 7 so that a zero proves the call wrote it, even with no rows
            // to add up.
            std::int64_t count = 7, bytes = 7;
            db().drive_totals(count, bytes);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(bytes, 0);
            // Neither row may count: the first is a folder, whose 4096 bytes must stay out of both
            // totals, and the second belongs to another folder name.
            db().put_folder_file(row("drive", "sub", 4096, "folder"));
            db().put_folder_file(row("other", "x.txt", 1000, "kept"));
            count = bytes = 7;
            db().drive_totals(count, bytes);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(bytes, 0);
            db().put_folder_file(row("drive", "sub/a.txt", 10, "protected"));
            // This size does not fit in 32 bits, so the sum, 5'000'000'000 + 10, would come out
            // wrong if it passed through a narrower integer.
            db().put_folder_file(row("drive", "sub/b.txt", 5'000'000'000, "kept"));
            db().drive_totals(count, bytes);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(bytes, 5'000'000'010);
        }
    }
}
