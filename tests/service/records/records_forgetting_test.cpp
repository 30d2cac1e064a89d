// Forgetting records, their notes, and the queries of upkeep and start-up.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::ElementsAre;
        using ::testing::IsEmpty;
        using records_forgetting = records_test;

        std::string digest(char c) { return std::string(64, c); }
        std::string blob(char c) { return std::string(32, c); }

        TEST_F(records_forgetting, missing_record_gives_false_and_lists_nothing)
        {
            std::vector<std::string> blobs{"kept"};
            EXPECT_FALSE(db().forget(42, blobs, "forgotten"));
            EXPECT_THAT(blobs, ElementsAre("kept"));
            raw_db raw(path());
            EXPECT_EQ(raw.value("SELECT count(*) FROM forgotten"), "0");
        }

        TEST_F(records_forgetting, last_record_of_a_picture_lists_picture_description_then_original)
        {
            file_record r = make_file("web", digest('1'));
            r.original_blob = blob('0');
            std::int64_t id = db().add_file(r);
            db().add_picture({"p1", digest('p'), "image/png", blob('1'), blob('2'), 0});
            db().add_picture({"p2", digest('q'), "image/png", blob('3'), "", 0});
            db().link_picture(id, "p1");
            db().link_picture(id, "p2");
            db().link_picture(id, "missing-row"); // a link without its pictures row
            db().put_entries(id, {{0, "a", "a", digest('e'), "txt"}});
            db().add_text_substitutes(id, {{"Jean", "[[PERSON:x]]"}});

            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(id, blobs, ""));
            EXPECT_THAT(blobs, ElementsAre(blob('1'), blob('2'), blob('3'), blob('0')));

            raw_db raw(path());
            for (const char* table : {"files", "entries", "file_pictures", "pictures", "text_substitutes", "forgotten"})
                EXPECT_EQ(raw.value(std::string("SELECT count(*) FROM ") + table), "0") << table;
            file_record gone;
            EXPECT_FALSE(db().file_by_id(id, gone));
            std::vector<std::string> again;
            EXPECT_FALSE(db().forget(id, again, ""));
        }

        TEST_F(records_forgetting, a_shared_picture_stays_with_the_other_record)
        {
            std::int64_t a = db().add_file(make_file("web", digest('1')));
            std::int64_t b = db().add_file(make_file("web", digest('2')));
            db().add_picture({"shared", digest('p'), "image/png", blob('1'), blob('2'), 0});
            db().link_picture(a, "shared");
            db().link_picture(b, "shared");
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(a, blobs, "forgotten"));
            EXPECT_THAT(blobs, ElementsAre(std::string(32, 'b'))); // the original only
            picture_record p;
            EXPECT_TRUE(db().picture_by_id("shared", p));
            raw_db raw(path());
            EXPECT_EQ(raw.rows("SELECT file, picture FROM file_pictures"),
                      (std::vector<std::vector<std::string>>{{std::to_string(b), "shared"}}));
        }

        TEST_F(records_forgetting, without_an_original_nothing_of_it_is_listed)
        {
            file_record r = make_file("web", digest('1'));
            r.original_blob = "";
            std::int64_t id = db().add_file(r);
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(id, blobs, "space"));
            EXPECT_THAT(blobs, IsEmpty());
        }

        TEST_F(records_forgetting, notes_of_an_archive_and_its_distinct_entries)
        {
            file_record r = make_file("drive", digest('1'));
            r.object_id = blob('o');
            r.tags = false;
            std::int64_t id = db().add_file(r);
            db().put_entries(id, {{0, "a.txt", "a.txt", digest('e'), "txt"},
                                  {0, "b.txt", "b.txt", digest('e'), "txt"},
                                  {0, "c.txt", "c.txt", digest('f'), "txt"}});
            const std::int64_t before = std::time(nullptr);
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(id, blobs, "space"));
            const std::int64_t after = std::time(nullptr);

            raw_db raw(path());
            EXPECT_EQ(raw.rows("SELECT reason, output_sha256, object_id, tags FROM forgotten ORDER BY output_sha256"),
                      (std::vector<std::vector<std::string>>{{"space", digest('1'), blob('o'), "0"},
                                                             {"space", digest('e'), "", "0"},
                                                             {"space", digest('f'), "", "0"}}));
            std::int64_t time = 0;
            std::string reason;
            bool tags = true;
            ASSERT_TRUE(db().forgotten_lookup(digest('e'), "", time, reason, &tags));
            EXPECT_EQ(reason, "space");
            EXPECT_FALSE(tags);
            EXPECT_GE(time, before);
            EXPECT_LE(time, after);
        }

        TEST_F(records_forgetting, empty_reason_leaves_no_note)
        {
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            db().put_entries(id, {{0, "a", "a", digest('e'), "txt"}});
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(id, blobs, ""));
            std::int64_t time = 0;
            std::string reason;
            EXPECT_FALSE(db().forgotten_lookup(digest('1'), "", time, reason));
            EXPECT_FALSE(db().forgotten_lookup(digest('e'), "", time, reason));
        }

        TEST_F(records_forgetting, a_failure_inside_rolls_everything_back)
        {
            std::int64_t id = db().add_file(make_file("web", digest('1')));
            db().put_entries(id, {{0, "a", "a", digest('e'), "txt"}});
            db().add_picture({"p1", digest('p'), "image/png", blob('1'), "", 0});
            db().link_picture(id, "p1");
            {
                raw_db raw(path());
                raw.exec("CREATE TRIGGER refuse BEFORE DELETE ON pictures BEGIN SELECT RAISE(ABORT, 'refused'); END;");
            }
            std::vector<std::string> blobs;
            EXPECT_THROW(db().forget(id, blobs, "forgotten"), std::runtime_error);
            file_record r;
            EXPECT_TRUE(db().file_by_id(id, r));
            record_entry e;
            EXPECT_TRUE(db().entry_by_digest(digest('e'), e));
            std::int64_t time;
            std::string reason;
            EXPECT_FALSE(db().forgotten_lookup(digest('1'), "", time, reason));
            raw_db raw(path());
            EXPECT_EQ(raw.value("SELECT count(*) FROM file_pictures"), "1");
        }

        TEST_F(records_forgetting, lookup_by_digest_or_object_newest_first)
        {
            file_record with_object = make_file("drive", digest('1'));
            with_object.object_id = blob('o');
            std::int64_t a = db().add_file(with_object);
            std::int64_t b = db().add_file(make_file("drive", digest('2')));
            std::int64_t c = db().add_file(make_file("drive", digest('1')));
            db().put_entries(b, {{0, "x", "x", digest('e'), "txt"}});
            std::vector<std::string> blobs;
            ASSERT_TRUE(db().forget(a, blobs, "space"));
            ASSERT_TRUE(db().forget(b, blobs, "expired"));
            ASSERT_TRUE(db().forget(c, blobs, "forgotten"));

            struct row
            {
                std::string digest, object, reason;
                bool found;
            };
            const std::vector<row> rows = {
                {digest('1'), "", "forgotten", true},       // two notes: the newest wins
                {digest('9'), blob('o'), "space", true},    // by object id alone
                {digest('2'), blob('o'), "expired", true},  // digest match is newer
                {digest('9'), "", "", false},               // empty object id never matches entry notes
                {digest('e'), "", "expired", true},
                {"%", "%", "", false},
                {digest('9'), std::string(32, 'O'), "", false},
            };
            for (const row& r : rows)
            {
                std::int64_t time = -1;
                std::string reason = "none";
                EXPECT_EQ(db().forgotten_lookup(r.digest, r.object, time, reason), r.found) << r.digest << r.object;
                if (r.found) EXPECT_EQ(reason, r.reason) << r.digest << r.object;
                else EXPECT_EQ(reason, "none");
            }
        }

        TEST_F(records_forgetting, referenced_blobs_and_orphan_pictures)
        {
            file_record r = make_file("web", digest('1'));
            r.original_blob = blob('0');
            std::int64_t id = db().add_file(r);
            file_record not_kept = make_file("web", digest('2'));
            not_kept.original_blob = "";
            db().add_file(not_kept);
            db().add_picture({"p1", digest('p'), "image/png", blob('1'), blob('2'), 0});
            db().add_picture({"p2", digest('q'), "image/png", blob('3'), "", 0});
            db().link_picture(id, "p1");
            db().link_picture(id, "p2");
            EXPECT_EQ(db().remove_orphan_pictures(), 0);

            db().add_picture({"orphan", digest('r'), "image/png", blob('4'), blob('5'), 0});
            EXPECT_EQ(db().referenced_blobs(),
                      (std::set<std::string>{blob('0'), blob('1'), blob('2'), blob('3'), blob('4'), blob('5')}));
            EXPECT_EQ(db().remove_orphan_pictures(), 1);
            EXPECT_EQ(db().referenced_blobs(), (std::set<std::string>{blob('0'), blob('1'), blob('2'), blob('3')}));
        }

        TEST_F(records_forgetting, oldest_files_and_the_room_count_only_kept_originals)
        {
            auto add = [&](std::int64_t created, std::int64_t size, bool kept) {
                file_record r = make_file("web", digest('1'));
                r.created = created;
                r.original_size = size;
                r.original_blob = kept ? blob('k') : "";
                return db().add_file(r);
            };
            EXPECT_EQ(db().originals_total(), 0);
            EXPECT_THAT(db().oldest_files(64), IsEmpty());
            std::int64_t late = add(300, 10, true);
            std::int64_t same1 = add(100, 20, true);
            std::int64_t same2 = add(100, 30, true);
            add(50, 1'000'000'000'000, false); // too large to keep: holds no original
            std::int64_t mid = add(200, 40, true);

            using pair = std::pair<std::int64_t, std::int64_t>;
            EXPECT_THAT(db().oldest_files(64), ElementsAre(pair{same1, 20}, pair{same2, 30}, pair{mid, 40}, pair{late, 10}));
            EXPECT_THAT(db().oldest_files(2), ElementsAre(pair{same1, 20}, pair{same2, 30}));
            EXPECT_THAT(db().oldest_files(0), IsEmpty());
            EXPECT_EQ(db().originals_total(), 100);
        }

        TEST_F(records_forgetting, files_removed_before)
        {
            std::int64_t never = db().add_file(make_file("drive", digest('1')));
            std::int64_t early = db().add_file(make_file("drive", digest('2')));
            std::int64_t later = db().add_file(make_file("drive", digest('3')));
            db().set_removed(early, 1000);
            db().set_removed(later, 2000);
            EXPECT_THAT(db().files_removed_before(999), IsEmpty());
            EXPECT_THAT(db().files_removed_before(1000), ElementsAre(early));
            EXPECT_THAT(db().files_removed_before(5000), ElementsAre(early, later));
            EXPECT_THAT(db().files_removed_before(INT64_MAX), ElementsAre(early, later));
            EXPECT_THAT(db().files_removed_before(0), IsEmpty());
            EXPECT_THAT(db().files_removed_before(-1), IsEmpty());
            (void)never;
        }
    }
}
