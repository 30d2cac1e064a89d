// The room and the time of kept originals: the oldest originals forgotten,
// in order and no more than needed, the disk reserve, expiry by the clock,
// and the forgetting of one record with its blobs.
#include "tests/service/core/service_fixture.h"
#include "tests/service/records/records_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::Contains;
        using ::testing::ElementsAre;
        using ::testing::IsEmpty;
        using service_originals = service_test;

        // Settings give the room in whole MiB while make_room_for_originals takes bytes, so the
        // sizes passed to kept and to the call are multiplied and the settings are not.
        constexpr std::int64_t mib = 1048576;

        TEST_F(service_originals, room_is_made_by_forgetting_the_oldest_first_and_no_more)
        {
            settings(10, 0);  // 10 MiB of originals
            // Creation times out of id order; two records of the same time go
            // by id.
            const std::int64_t c = kept(300, 3 * mib);
            // In order of id c would go first; a is the oldest by creation time, so the
            // expectations below fail if the ids decide.
            const std::int64_t a = kept(100, 3 * mib);
            const std::int64_t b1 = kept(200, 2 * mib);
            const std::int64_t b2 = kept(200, 1 * mib);
            // Older than all the others and 50 MiB by its row, yet with no blob. It must count for
            // nothing in the used space (9 MiB, not 59) and must not be picked, since forgetting
            // it would free nothing.
            file_record without_original;
            without_original.created = 1;
            without_original.original_size = 50 * mib;
            const std::int64_t none = db().add_file(without_original);
            // Read before anything is forgotten: once the row of a is gone, nothing tells which
            // blob to look for in the vault.
            const std::string blob_a = [&] { file_record r; db().file_by_id(a, r); return r.original_blob; }();

            std::uint64_t used = 0, limit = 0;
            service_.originals_space(used, limit);
            EXPECT_EQ(used, 9u * mib);
            EXPECT_EQ(limit, 10u * mib);

            // 9 MiB kept, 4 MiB more: 3 MiB must go, which the oldest gives.
            EXPECT_TRUE(service_.make_room_for_originals(4 * mib));
            EXPECT_FALSE(exists(a));
            EXPECT_FALSE(vault().exists(blob_a));
            // With a gone, 6 + 4 MiB is exactly the limit of 10. Reaching the limit is allowed, so
            // b1 stays although it is next in order.
            EXPECT_TRUE(exists(b1) && exists(b2) && exists(c) && exists(none));
            std::int64_t time = 0;
            std::string reason;
            // The digest of the output still finds a forgotten record after its row is gone,
            // together with the reason of the forgetting.
            EXPECT_TRUE(db().forgotten_lookup(std::string(64, 'f'), "", time, reason));
            EXPECT_EQ(reason, "space");
            // The 6 MB are what stays after the forgetting (9 - 3); the 4 MiB about to come are
            // not counted.
            EXPECT_THAT(logged(), Contains("[info] records: 1 original(s) first kept forgotten to make room, 6 MB "
                                           "kept of 10 MB"));

            // 6 MiB kept, 7 MiB more: b1 then b2 (same time, lower id first).
            EXPECT_TRUE(service_.make_room_for_originals(7 * mib));
            // b1 alone would leave 4 + 7 = 11 MiB, one too many, so b2 goes as well. Then 3 + 7 =
            // 10 fits and c stays.
            EXPECT_FALSE(exists(b1));
            EXPECT_FALSE(exists(b2));
            EXPECT_TRUE(exists(c));
            EXPECT_EQ(service_.info_time(), std::chrono::steady_clock::time_point{});
        }

        TEST_F(service_originals, a_spared_record_is_passed_over)
        {
            settings(10, 0);
            const std::int64_t oldest = kept(1, 5 * mib);
            const std::int64_t next = kept(2, 5 * mib);
            const std::int64_t newest = kept(3, 1 * mib);
            // 11 MiB are kept and 2 more are asked, 3 beyond the room. The oldest would be the
            // first choice but is spared, so next gives its 5 MiB, and 6 + 2 = 8 fits without
            // touching newest.
            EXPECT_TRUE(service_.make_room_for_originals(2 * mib, oldest));
            EXPECT_TRUE(exists(oldest));
            EXPECT_FALSE(exists(next));
            EXPECT_TRUE(exists(newest));
            // When only the spared record could give the room, it still stays.
            EXPECT_TRUE(service_.make_room_for_originals(10 * mib, oldest));
            // The answer above is true although 5 + 10 MiB stays beyond the 10 allowed. Only an
            // original that is by itself larger than the room gives false.
            EXPECT_TRUE(exists(oldest));
        }

        TEST_F(service_originals, an_original_larger_than_the_room_is_refused_and_nothing_is_forgotten)
        {
            settings(100, 0);
            const std::int64_t a = kept(1, 10 * mib);
            // The size is compared with the whole room before anything is forgotten: 101 MiB would
            // not fit even in an empty store, so giving up a would be a loss for nothing.
            EXPECT_FALSE(service_.make_room_for_originals(101 * mib));
            EXPECT_TRUE(exists(a));
            EXPECT_THAT(logged(), ElementsAre("[warning] records: an original of 101 MB is larger than the space of "
                                              "the originals (100 MB), it is not kept"));
        }

        TEST_F(service_originals, an_original_as_large_as_the_room_forgets_every_kept_original)
        {
            settings(100, 0);
            const std::int64_t a = kept(1, 10 * mib);
            // A single byte is enough to be in the way: 100 MiB fill the room completely, so
            // forgetting a and keeping b would still leave one byte too many.
            const std::int64_t b = kept(2, 1);
            EXPECT_TRUE(service_.make_room_for_originals(100 * mib));
            EXPECT_FALSE(exists(a));
            EXPECT_FALSE(exists(b));
        }

        TEST_F(service_originals, the_disk_keeps_its_reserve_beyond_a_new_original)
        {
            // The room is far larger than the 300 MiB kept, so whatever is forgotten here is
            // forgotten for the disk alone.
            settings(10240, 0);
            const std::int64_t a = kept(1, 100 * mib);
            const std::int64_t b = kept(2, 100 * mib);
            const std::int64_t c = kept(3, 100 * mib);
            free_ = 100 * mib;  // 1 MiB + 256 MiB needed: 157 MiB must be freed
            EXPECT_TRUE(service_.make_room_for_originals(1 * mib));
            EXPECT_EQ(disk_folder_, (box_ / "data").string());
            // Of the 157 MiB wanted a gives 100 and b the rest, 200 in all. Originals go whole, so
            // more may be freed than was needed, but c is not reached.
            EXPECT_FALSE(exists(a));
            EXPECT_FALSE(exists(b));
            EXPECT_TRUE(exists(c));
        }

        TEST_F(service_originals, a_disk_beyond_rescue_is_told_once_and_only_the_room_is_made)
        {
            settings(150, 0, 150);
            const std::int64_t a = kept(1, 60 * mib);
            const std::int64_t b = kept(2, 60 * mib);
            free_ = 10 * mib;  // 120 + 10 < 257 + 40
            // Forgetting both would bring the free space to 130 MiB, less than the reserve of 256
            // alone. Originals are not sacrificed for a goal out of reach: the disk is left aside
            // and only the limit of the room counts.
            EXPECT_TRUE(service_.make_room_for_originals(40 * mib));
            EXPECT_FALSE(exists(a));  // room: 120 + 40 > 150
            // 60 + 40 = 100 MiB fit in the room of 150, so b has no reason to go.
            EXPECT_TRUE(exists(b));
            const std::vector<std::string> lines = logged();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "[warning] records: the disk of the data folder has 10 MB free, the originals kept "
                                 "would not give the room an original needs"),
                      1);
        }

        TEST_F(service_originals, upkeep_skips_the_disk_and_forgets_only_beyond_a_lowered_room)
        {
            settings(10240, 0);
            const std::int64_t a = kept(1, 3 * mib);
            const std::int64_t b = kept(2, 3 * mib);
            free_ = 0;
            // A size of 0 means upkeep with no new original. A disk with nothing free would
            // otherwise cost both records, so the disk must not even be asked.
            EXPECT_TRUE(service_.make_room_for_originals(0));
            EXPECT_EQ(disk_asked_, 0);
            EXPECT_TRUE(exists(a) && exists(b));

            settings(4, 0);
            // The lowered room applies to what is already kept: 6 MiB exceed 4, and after a the
            // remaining 3 fit.
            EXPECT_TRUE(service_.make_room_for_originals(0));
            EXPECT_FALSE(exists(a));
            EXPECT_TRUE(exists(b));
        }

        TEST_F(service_originals, forgetting_stops_when_no_record_of_a_batch_can_be_forgotten)
        {
            settings(1, 0);
            kept(1, 5 * mib);
            // A trigger refuses every deletion, so every forgetting fails.
            raw_db((box_ / "data/db/morvantel.db").string())
                .exec("CREATE TRIGGER kept BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, 'kept'); END");
            // The record that cannot be deleted stays the oldest and would be picked again and
            // again. A pass that forgets nothing has to end the work; if that rule broke, this
            // test would hang instead of failing an expectation.
            EXPECT_TRUE(service_.make_room_for_originals(0));
            EXPECT_THAT(logged(), Contains("[error] records: database: kept"));
        }

        TEST_F(service_originals, records_expire_by_the_clock_removed_days_after_leaving_the_drive)
        {
            settings(10240, 45);
            const std::int64_t day = 86400;
            const std::int64_t gone_long_ago = kept(1, 10);
            const std::int64_t gone_exactly = kept(2, 10);
            const std::int64_t gone_lately = kept(3, 10);
            const std::int64_t still_there = kept(4, 10);
            // The creation times 1 to 4 lie almost a thousand days back, still_there's included.
            // Its survival shows that expiry counts from the removal and not from the creation.
            now_ = 1000 * day;
            db().set_removed(gone_long_ago, now_ - 100 * day);
            // Exactly on the border: 45 days after the removal is already expired.
            db().set_removed(gone_exactly, now_ - 45 * day);
            // The clock goes back so that mark_removed stamps a time 44 days before the expiry
            // run, then forward again. One day short of 45, gone_lately must survive the first
            // run.
            now_ -= 44 * day;
            service_.mark_removed(gone_lately);  // by the service's clock
            now_ += 44 * day;

            service_.expire_records();
            EXPECT_FALSE(exists(gone_long_ago));
            EXPECT_FALSE(exists(gone_exactly));
            EXPECT_TRUE(exists(gone_lately));
            EXPECT_TRUE(exists(still_there));
            EXPECT_THAT(logged(), Contains("[info] records: 2 original(s) of files removed from the drive 45 days "
                                           "ago or more forgotten"));

            // One more day makes it 45 for gone_lately.
            now_ += day;
            service_.expire_records();
            EXPECT_FALSE(exists(gone_lately));
            EXPECT_TRUE(exists(still_there));

            // Zero days turns expiry off; it does not mean at once. A removal at time 1 would be
            // long past any other delay.
            settings(10240, 0);
            db().set_removed(still_there, 1);
            service_.expire_records();
            EXPECT_TRUE(exists(still_there));
        }

        TEST_F(service_originals, forgetting_one_record_notes_it_and_removes_its_blob)
        {
            const std::int64_t a = kept(1, 10, "secret");
            file_record r;
            ASSERT_TRUE(db().file_by_id(a, r));
            service_.note_info_refreshed();
            // No record has this id. The failed call must leave the time set by
            // note_info_refreshed alone; the successful one below resets it, so that the info is
            // seen as out of date.
            EXPECT_FALSE(service_.forget_record(a + 1, "forgotten"));
            EXPECT_NE(service_.info_time(), std::chrono::steady_clock::time_point{});
            EXPECT_TRUE(service_.forget_record(a, "forgotten"));
            EXPECT_EQ(service_.info_time(), std::chrono::steady_clock::time_point{});
            EXPECT_FALSE(vault().exists(r.original_blob));
            std::int64_t time = 0;
            std::string reason;
            EXPECT_TRUE(db().forgotten_lookup(r.output_sha256, "", time, reason));
            EXPECT_EQ(reason, "forgotten");

            const std::int64_t b = kept(2, 10);
            // Id 0 stands for no record, so a caller whose row was never written can make this
            // call too.
            service_.drop_half_written_record(0);
            EXPECT_TRUE(exists(b));
            service_.drop_half_written_record(b);
            EXPECT_FALSE(exists(b));
            EXPECT_THAT(logged(), IsEmpty());
        }

        TEST_F(service_originals, substitutes_of_five_bytes_or_more_are_looked_up)
        {
            db().touch_substitutes({{"Paul Martin", "[[PERSON:AAAA]]"}, {"Paul", "[[PERSON:BBBB]]"}});
            const substitute_function lookup = service_.substitute_lookup();
            EXPECT_THAT(lookup("Paul Martin"), ElementsAre("[[PERSON:AAAA]]"));
            // The pair is stored, but Paul has only four bytes and is not looked up. The next text
            // is long enough and simply unknown; both give an empty list, not an error.
            EXPECT_THAT(lookup("Paul"), IsEmpty());
            EXPECT_THAT(lookup("Nobody here"), IsEmpty());
        }
    }
}
