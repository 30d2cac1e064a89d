// File records, archive entries and pictures.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>

namespace morvantel::testing
{
    namespace
    {
        using records_files = records_test;

        // A stand-alone digest of 64 equal characters, the length of a SHA-256 in hex. Different
        // letters give different digests, which keeps the expectations readable.
        std::string digest(char c) { return std::string(64, c); }

        // Fields set here are checked next to those that make_file fills in, such as the name
        // in.txt and the output size 90. The id must come from the database, so the 999 in the
        // record has no effect and the first id is 1.
        TEST_F(records_files, add_file_round_trip_and_created_time)
        {
            file_record r = make_file("shell", digest('1'), "report.docx");
            r.id = 999;        // never written
            r.removed = 12345; // never written
            r.tags = false;
            r.encoding = "windows-1252";
            r.object_id = std::string(32, 'f');
            r.path = "C:\\Users\\a\\report.docx";
            // Larger than 32 bits can hold, so a narrowing anywhere on the way in or out would
            // show.
            r.original_size = 5'000'000'000;
            // The test has not set created yet, so the stored time must be that of the write. The
            // two clock readings bracket it, which holds even if the second changes in between.
            const std::int64_t before = std::time(nullptr);
            std::int64_t id = db().add_file(r);
            const std::int64_t after = std::time(nullptr);
            EXPECT_EQ(id, 1);

            file_record back;
            ASSERT_TRUE(db().file_by_id(id, back));
            EXPECT_EQ(back.id, id);
            EXPECT_GE(back.created, before);
            EXPECT_LE(back.created, after);
            EXPECT_EQ(back.removed, 0);
            EXPECT_FALSE(back.tags);
            EXPECT_EQ(back.encoding, "windows-1252");
            EXPECT_EQ(back.source, "shell");
            EXPECT_EQ(back.original_name, "in.txt");
            EXPECT_EQ(back.output_name, "report.docx");
            EXPECT_EQ(back.original_sha256, digest('a'));
            EXPECT_EQ(back.output_sha256, digest('1'));
            EXPECT_EQ(back.original_blob, std::string(32, 'b'));
            EXPECT_EQ(back.original_size, 5'000'000'000);
            EXPECT_EQ(back.output_size, 90);
            EXPECT_EQ(back.kind, "txt");
            EXPECT_EQ(back.object_id, std::string(32, 'f'));
            EXPECT_EQ(back.path, "C:\\Users\\a\\report.docx");

            // A creation time that is given is kept instead of the present one. The record still
            // carries removed = 12345, and again that must not be stored.
            r.created = 1'700'000'000;
            std::int64_t second = db().add_file(r);
            ASSERT_TRUE(db().file_by_id(second, back));
            EXPECT_EQ(back.created, 1'700'000'000);
            EXPECT_EQ(back.removed, 0);
            // An unknown id is reported by the return value, not by an exception.
            EXPECT_FALSE(db().file_by_id(77, back));
        }

        // Forgetting the newest record is the telling case. A plain SQLite rowid is one more than
        // the highest row present, so id 2 would be given out again; here the next record must get
        // 3, and an id kept elsewhere can never come to mean another file.
        TEST_F(records_files, ids_are_never_reused)
        {
            std::int64_t first = db().add_file(make_file("web", digest('1')));
            std::int64_t second = db().add_file(make_file("web", digest('2')));
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(second, blobs, ""));
            EXPECT_EQ(db().add_file(make_file("web", digest('3'))), second + 1);
            EXPECT_EQ(first, 1);
        }

        TEST_F(records_files, texts_are_stored_as_given)
        {
            // Quotes, wildcards, NUL bytes and non-ASCII letters are data.
            const std::string odd = std::string("it's 100%_done [*?] \"x\"; --\0tail \xC3\xA9t\xC3\xA9", 33);
            file_record r = make_file("api", digest('1'), odd);
            r.original_name = odd;
            r.path = odd;
            std::int64_t id = db().add_file(r);
            file_record back;
            ASSERT_TRUE(db().file_by_id(id, back));
            // std::string compares length and bytes, so a text cut off at its NUL byte would fail
            // here, although it would look the same as a C string.
            EXPECT_EQ(back.output_name, odd);
            EXPECT_EQ(back.original_name, odd);
            EXPECT_EQ(back.path, odd);
        }

        // The digest decides which records qualify; the name only chooses among them. A record
        // whose name matches without regard to ASCII case wins even if it is older, and without
        // such a match the newest record of the digest is returned. The name therefore never makes
        // a lookup fail.
        TEST_F(records_files, file_by_output_prefers_the_name_then_the_newest)
        {
            std::int64_t older = db().add_file(make_file("web", digest('1'), "Report_2024%.txt"));
            std::int64_t newer = db().add_file(make_file("web", digest('1'), "other.txt"));
            // Its name fits the first two rows below, but its digest is another one, so it must
            // not be returned for digest('1') even though it is the newest record of all.
            db().add_file(make_file("web", digest('2'), "report_2024%.txt"));

            struct row
            {
                std::string name;
                std::int64_t expected;
            };
            const std::vector<row> rows = {
                {"rEPORT_2024%.TXT", older}, // same name in another case
                {"Report_2024%.txt", older},
                {"", newer},
                {"ReportX2024%.txt", newer}, // "_" is no wildcard
                {"Report_2024%", newer},     // "%" is no wildcard
                {"Report_2024%.tx_", newer},
                {"*", newer},
                {"OTHER.TXT", newer},
            };
            // The two overloads differ only in the order of their arguments and must agree on each
            // row.
            for (const row& r : rows)
            {
                file_record found;
                ASSERT_TRUE(db().file_by_output(digest('1'), found, r.name)) << r.name;
                EXPECT_EQ(found.id, r.expected) << r.name;
                file_record other_order;
                ASSERT_TRUE(db().file_by_output(digest('1'), r.name, other_order));
                EXPECT_EQ(other_order.id, r.expected) << r.name;
            }
            file_record none;
            // The digest gets no fallback: one that is not stored finds nothing, and wildcard
            // characters in it are plain text.
            EXPECT_FALSE(db().file_by_output(digest('9'), none, ""));
            EXPECT_FALSE(db().file_by_output("%", none, ""));
            EXPECT_FALSE(db().file_by_output(std::string(64, '_'), none, ""));
        }

        // The id is an exclusive lower bound: after second only third is left, and after third
        // nothing. Results run from the newest to the oldest.
        TEST_F(records_files, files_by_original_of_one_source_after_an_id_newest_first)
        {
            // All records share one output digest, so that only source and original digest can
            // tell them apart.
            auto with_original = [](const std::string& source, const std::string& original) {
                file_record r = make_file(source, digest('1'));
                r.original_sha256 = original;
                return r;
            };
            const std::int64_t first = db().add_file(with_original("drive", digest('a')));
            const std::int64_t second = db().add_file(with_original("drive", digest('a')));
            db().add_file(with_original("shell", digest('a')));
            db().add_file(with_original("drive", digest('b')));
            const std::int64_t third = db().add_file(with_original("drive", digest('a')));
            auto ids = [](const std::vector<file_record>& rows) {
                std::vector<std::int64_t> out;
                for (const file_record& r : rows) out.push_back(r.id);
                return out;
            };
            EXPECT_EQ(ids(db().files_by_original(digest('a'), "drive", 0)),
                      (std::vector<std::int64_t>{third, second, first}));
            EXPECT_EQ(ids(db().files_by_original(digest('a'), "drive", second)), std::vector<std::int64_t>{third});
            EXPECT_TRUE(db().files_by_original(digest('a'), "drive", third).empty());
            // An empty source is compared literally here and matches no record, whereas
            // count_files and list_files take it to mean all sources.
            EXPECT_TRUE(db().files_by_original(digest('a'), "", 0).empty());
            EXPECT_TRUE(db().files_by_original("%", "drive", 0).empty());
        }

        TEST_F(records_files, file_by_object)
        {
            // This record has no object id, which is stored as an empty string. Looking up an
            // empty id must not find it, or every file without an object id would pass for the
            // same object.
            std::int64_t without = db().add_file(make_file("web", digest('1')));
            file_record found;
            EXPECT_FALSE(db().file_by_object("", found));

            std::int64_t a = db().add_file(make_file("web", digest('2')));
            std::int64_t b = db().add_file(make_file("web", digest('3')));
            const std::string object(32, 'c');
            // Both records get the same object id, as nothing forces it to be unique. The lookup
            // must settle on the newer record, b, together with that record's own path.
            db().set_location(a, object, "C:\\a.txt");
            db().set_location(b, object, "C:\\b.txt");
            ASSERT_TRUE(db().file_by_object(object, found));
            EXPECT_EQ(found.id, b);
            EXPECT_EQ(found.path, "C:\\b.txt");
            // Object ids compare with case, so the capital form is a different id.
            EXPECT_FALSE(db().file_by_object(std::string(32, 'C'), found));
            EXPECT_FALSE(db().file_by_object("%", found));
            db().set_location(12345, object, "nowhere"); // changes nothing
            // Still the three records added above: setting the location of an unknown id must not
            // create one.
            EXPECT_EQ(db().count_files(""), 3);
            ASSERT_TRUE(db().file_by_id(without, found));
            EXPECT_EQ(found.object_id, "");
        }

        // The mark is a time in seconds, and zero stands for a record that is not removed.
        // Clearing it writes zero back, so the record stays readable by id throughout.
        TEST_F(records_files, set_removed_sets_and_clears)
        {
            std::int64_t id = db().add_file(make_file("drive", digest('1')));
            db().set_removed(id, 1'700'000'000);
            file_record r;
            ASSERT_TRUE(db().file_by_id(id, r));
            EXPECT_EQ(r.removed, 1'700'000'000);
            db().set_removed(id, 0);
            ASSERT_TRUE(db().file_by_id(id, r));
            EXPECT_EQ(r.removed, 0);
            db().set_removed(id + 10, 5); // no such record: nothing happens
        }

        // make_file gives each record an output size of 90. Two records of that size still answer
        // a plain yes, and a neighbouring size or zero answers no.
        TEST_F(records_files, output_size_known)
        {
            EXPECT_FALSE(db().output_size_known(90));
            db().add_file(make_file("drive", digest('1')));
            db().add_file(make_file("drive", digest('2')));
            EXPECT_TRUE(db().output_size_known(90));
            EXPECT_FALSE(db().output_size_known(91));
            EXPECT_FALSE(db().output_size_known(0));
        }

        // Adding the two sources in turn gives drive the odd ids 1 to 9 and web the even ids 2 to
        // 10. Filtering by source, ordering and paging can then be told apart by the ids alone.
        TEST_F(records_files, list_and_count_by_source)
        {
            std::vector<std::int64_t> drive, web;
            for (int i = 0; i < 5; ++i)
            {
                drive.push_back(db().add_file(make_file("drive", digest('1'))));
                web.push_back(db().add_file(make_file("web", digest('2'))));
            }
            EXPECT_EQ(db().count_files(""), 10);
            EXPECT_EQ(db().count_files("drive"), 5);
            EXPECT_EQ(db().count_files("api"), 0);
            // The source is matched exactly: neither a wildcard nor another case selects anything.
            // Only the empty string stands for all sources.
            EXPECT_EQ(db().count_files("%"), 0);
            EXPECT_EQ(db().count_files("DRIVE"), 0);

            auto ids = [](const std::vector<file_record>& rows) {
                std::vector<std::int64_t> out;
                for (const file_record& r : rows) out.push_back(r.id);
                return out;
            };
            EXPECT_EQ(ids(db().list_files(100, 0, "")),
                      (std::vector<std::int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
            // Limit 2 and offset 1 skip id 9 and return 7 and 5. The offset counts rows after the
            // filter by source; counted over all records it would skip 10 and return 9 and 7.
            EXPECT_EQ(ids(db().list_files(2, 1, "drive")), (std::vector<std::int64_t>{drive[3], drive[2]}));
            EXPECT_EQ(ids(db().list_files(100, 0, "web")),
                      (std::vector<std::int64_t>{web[4], web[3], web[2], web[1], web[0]}));
            // An offset equal to the number of rows gives an empty list, not an error.
            EXPECT_TRUE(db().list_files(100, 10, "").empty());
            EXPECT_TRUE(db().list_files(100, 3, "_").empty());
            EXPECT_EQ(db().list_files(1, 0, "drive").at(0).source, "drive");
        }

        // Entries are keyed by record and name, and one call is one transaction. The steps below
        // go from a normal write through a replacement to failures, and check after each failure
        // that nothing of it can be found by digest.
        TEST_F(records_files, put_entries_writes_all_or_nothing)
        {
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            // The argument's record id counts, not the entries' own field.
            db().put_entries(id, {{99, "a.txt", "A.txt", digest('2'), "txt"}, {99, "b.txt", "B.txt", digest('3'), "txt"}});
            record_entry e;
            ASSERT_TRUE(db().entry_by_digest(digest('2'), e));
            EXPECT_EQ(e.record, id);
            EXPECT_EQ(e.name, "a.txt");
            EXPECT_EQ(e.original, "A.txt");
            EXPECT_EQ(e.kind, "txt");

            // The same name replaces its row.
            db().put_entries(id, {{0, "a.txt", "A2.txt", digest('4'), "csv"}});
            // The old digest went with the replaced row, so looking it up must find nothing.
            EXPECT_FALSE(db().entry_by_digest(digest('2'), e));
            ASSERT_TRUE(db().entry_by_digest(digest('4'), e));
            EXPECT_EQ(e.original, "A2.txt");

            // An entry of a record that does not exist fails.
            EXPECT_THROW(db().put_entries(4242, {{0, "c.txt", "c.txt", digest('5'), "txt"}}), std::runtime_error);
            EXPECT_FALSE(db().entry_by_digest(digest('5'), e));

            // A failure on the second entry leaves the first one unwritten.
            {
                // The trigger is stored in the database file, so it also acts on inserts made
                // through the object's own connection. It refuses only the name 'bad', which lets
                // the first entry of the next call succeed and the second fail.
                raw_db raw(path());
                raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.name = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
            }
            try
            {
                db().put_entries(id, {{0, "good.txt", "good.txt", digest('6'), "txt"},
                                      {0, "bad", "bad", digest('7'), "txt"}});
                // Reached only if the call did not throw; without it a write that wrongly
                // succeeded would skip the check of the message.
                FAIL() << "written";
            }
            catch (const std::runtime_error& error)
            {
                // The text given to RAISE reaches the caller behind the prefix "database: ".
                EXPECT_STREQ(error.what(), "database: refused");
            }
            EXPECT_FALSE(db().entry_by_digest(digest('6'), e));
            // And the connection is usable again: the transaction was rolled back.
            db().put_entries(id, {{0, "good.txt", "good.txt", digest('6'), "txt"}});
            EXPECT_TRUE(db().entry_by_digest(digest('6'), e));
        }

        TEST_F(records_files, empty_lists_touch_nothing)
        {
            records_database& d = db();
            std::int64_t id = d.add_file(make_file("web", digest('1')));
            // Hold the connection busy from another connection: an empty list
            // must return without touching the database at all.
            raw_db other(path());
            // Takes SQLite's write lock at once rather than at the first write, so a write through
            // the object would have to wait for it or fail.
            other.exec("BEGIN IMMEDIATE");
            // A steady clock is used because changes to the system time must not distort the
            // measured span.
            auto start = std::chrono::steady_clock::now();
            d.put_entries(id, {});
            d.add_text_substitutes(id, {});
            d.touch_substitutes({});
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
            // Gives the write lock back; nothing was changed under it.
            other.exec("ROLLBACK");
        }

        // The entry of the higher record, b, is written first. If the order of writing decided,
        // "y" of record a would win; expecting "x" shows that the record id decides.
        TEST_F(records_files, entry_by_digest_prefers_the_highest_record)
        {
            std::int64_t a = db().add_file(make_file("web", digest('1')));
            std::int64_t b = db().add_file(make_file("web", digest('2')));
            db().put_entries(b, {{0, "x", "x", digest('e'), "txt"}});
            db().put_entries(a, {{0, "y", "y", digest('e'), "txt"}});
            record_entry e;
            ASSERT_TRUE(db().entry_by_digest(digest('e'), e));
            EXPECT_EQ(e.record, b);
            EXPECT_EQ(e.name, "x");
            EXPECT_FALSE(db().entry_by_digest("%", e));
        }

        // An entry is found when its name begins with the first prefix and its original with the
        // second, each followed by "!". What is returned has both prefixes cut off: a.zip!x.txt
        // with b.zip!y.txt becomes x.txt with y.txt.
        TEST_F(records_files, find_entries_takes_exact_prefixes)
        {
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            std::int64_t other = db().add_file(make_file("web", digest('2')));
            // Most of these rows are near misses for a.zip with b.zip: a longer name without "!",
            // the archive itself, capitals, and one whose name fits while its original lies in
            // c.zip. The row with 100xy would be found for 100%_ if those characters acted as
            // wildcards.
            db().put_entries(id, {
                                     {0, "a.zip!x.txt", "b.zip!y.txt", digest('3'), "txt"},
                                     {0, "a.zipper.txt", "b.zipper.txt", digest('4'), "txt"},
                                     {0, "a.zip!sub/z.csv", "b.zip!sub/w.csv", digest('5'), "csv"},
                                     {0, "a.zip", "b.zip", digest('6'), "zip"},
                                     {0, "A.ZIP!upper.txt", "B.ZIP!upper.txt", digest('7'), "txt"},
                                     {0, "a.zip!only-name.txt", "c.zip!q.txt", digest('8'), "txt"},
                                     {0, "100%_[*].zip!in.txt", "100%_[*].zip!in.txt", digest('9'), "txt"},
                                     {0, "100xy[*].zip!in.txt", "100xy[*].zip!in.txt", digest('a'), "txt"},
                                     {0, "\xC3\xA9.zip!\xC3\xA9.txt", "\xC3\xA9.zip!\xC3\xA8.txt", digest('b'), "txt"},
                                 });
            // Both prefixes fit this entry, but it belongs to another record and must stay out of
            // the results.
            db().put_entries(other, {{0, "a.zip!elsewhere.txt", "b.zip!elsewhere.txt", digest('c'), "txt"}});

            // Joins the compared fields into one text per entry and sorts them, so that the order
            // of the results does not matter.
            auto names = [](const std::vector<record_entry>& found) {
                std::vector<std::string> out;
                for (const record_entry& e : found)
                {
                    // Found entries leave their record id at 0, so a caller has to keep the id it
                    // asked with.
                    EXPECT_EQ(e.record, 0);
                    out.push_back(e.name + "|" + e.original + "|" + e.kind);
                }
                std::sort(out.begin(), out.end());
                return out;
            };
            EXPECT_EQ(names(db().find_entries({id, "a.zip", "b.zip", "", ""})),
                      (std::vector<std::string>{"sub/z.csv|sub/w.csv|csv", "x.txt|y.txt|txt"}));
            EXPECT_EQ(names(db().find_entries({id, "100%_[*].zip", "100%_[*].zip", "", ""})),
                      (std::vector<std::string>{"in.txt|in.txt|txt"}));
            EXPECT_EQ(names(db().find_entries({id, "100%", "100%", "", ""})), std::vector<std::string>{});
            EXPECT_EQ(names(db().find_entries({id, "A.zip", "B.zip", "", ""})), std::vector<std::string>{});
            // The prefix with its "!" is seven bytes but six characters, since é takes two bytes.
            // Cutting by one measure where the other is meant would lose or leave a character at
            // the start of the names.
            EXPECT_EQ(names(db().find_entries({id, "\xC3\xA9.zip", "\xC3\xA9.zip", "", ""})),
                      (std::vector<std::string>{"\xC3\xA9.txt|\xC3\xA8.txt|txt"}));
            // The prefix must end right before a "!". In a.zip!sub/z.csv a slash follows, so a
            // folder inside an archive cannot be asked for this way.
            EXPECT_EQ(names(db().find_entries({id, "a.zip!sub", "b.zip!sub", "", ""})), std::vector<std::string>{});
            EXPECT_EQ(names(db().find_entries({4242, "a.zip", "b.zip", "", ""})), std::vector<std::string>{});
            // The digest is not part of the joined texts above, so it is checked separately for
            // the two entries, x.txt and sub/z.csv.
            auto one = db().find_entries({id, "a.zip", "b.zip", "", ""});
            for (const record_entry& e : one)
                EXPECT_EQ(e.sha256, e.name == "x.txt" ? digest('3') : digest('5'));
        }

        TEST_F(records_files, pictures_and_descriptions)
        {
            // The creation time is 0, which add_picture replaces by the present time; the picture
            // dated 1234 at the end keeps its own.
            picture_record p{"0123456789abcdef", digest('1'), "image/png", std::string(32, 'b'), "", 0};
            const std::int64_t before = std::time(nullptr);
            db().add_picture(p);
            picture_record second = p;
            second.blob = std::string(32, 'c');
            second.description = std::string(32, 'd');
            second.created = 5;
            db().add_picture(second); // same id: the first row stays
            picture_record back;
            ASSERT_TRUE(db().picture_by_id(p.id, back));
            // None of the second record's values may leak into the stored row: blob, description
            // and time are all those of the first.
            EXPECT_EQ(back.blob, std::string(32, 'b'));
            EXPECT_EQ(back.description, "");
            EXPECT_EQ(back.media_type, "image/png");
            EXPECT_EQ(back.sha256, digest('1'));
            EXPECT_GE(back.created, before);
            // Picture ids are compared exactly, with case and without wildcards.
            EXPECT_FALSE(db().picture_by_id("%", back));
            EXPECT_FALSE(db().picture_by_id("0123456789ABCDEF", back));

            // The call stores a new description and hands back the one it replaced, so the values
            // pass along a chain: first empty, then the 'e' string, with the 'f' string left in
            // the row. For an unknown id it returns false and must not touch the output argument.
            std::string previous = "untouched";
            EXPECT_FALSE(db().picture_description("nope", std::string(32, 'e'), previous));
            EXPECT_EQ(previous, "untouched");
            ASSERT_TRUE(db().picture_description(p.id, std::string(32, 'e'), previous));
            EXPECT_EQ(previous, "");
            ASSERT_TRUE(db().picture_description(p.id, std::string(32, 'f'), previous));
            EXPECT_EQ(previous, std::string(32, 'e'));
            ASSERT_TRUE(db().picture_by_id(p.id, back));
            EXPECT_EQ(back.description, std::string(32, 'f'));

            picture_record dated{"dated", digest('2'), "image/jpeg", std::string(32, '1'), "", 1234};
            db().add_picture(dated);
            ASSERT_TRUE(db().picture_by_id("dated", back));
            EXPECT_EQ(back.created, 1234);
        }

        // Linking the same pair again is harmless and adds no row, so three calls leave two. This
        // test adds no pictures p1 or p2: the link requires an existing record, but not an
        // existing picture.
        TEST_F(records_files, link_picture_keeps_an_existing_pair)
        {
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            db().link_picture(id, "p1");
            db().link_picture(id, "p1");
            db().link_picture(id, "p2");
            raw_db raw(path());
            EXPECT_EQ(raw.value("SELECT count(*) FROM file_pictures"), "2");
            EXPECT_THROW(db().link_picture(4242, "p1"), std::runtime_error); // no such record
        }

        TEST_F(records_files, readers_see_a_record_before_its_entries)
        {
            // The writes of one protection are separate operations; another
            // thread may read in between without harm.
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            // The async policy forces a second thread; under the default policy the lambda might
            // run inside get() on this one. It captures id by reference, which is sound because
            // get() waits for it before the test ends.
            auto reader = std::async(std::launch::async, [&] {
                file_record r;
                return db().file_by_output(digest('1'), r, "") && r.id == id;
            });
            EXPECT_TRUE(reader.get());
        }
    }
}
