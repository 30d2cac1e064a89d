// Members of protected archives taken out onto the drive: recorded with an
// original of their own, their nested entries and inherited substitutes;
// names from archives tested before they are used; every failure path
// leaves nothing behind.
#include "tests/service/core/service_fixture.h"
#include "tests/service/records/records_fixture.h"

#include "service/records/digests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::Contains;
        using ::testing::ElementsAre;
        namespace fs = std::filesystem;

        // The stand-in engine reads an archive as a JSON object of member
        // paths and contents.
        const std::string archive_content = [] {
            // The "!" parts a nested archive from the path inside it. The nested b.txt appears
            // twice: under a flat key of the outer object, and in the text of inner.zip, which is
            // a readable archive itself once it is taken out. big.bin is 2 MiB, so that it exceeds
            // the 1 MB of room some tests set.
            json inner = json::empty_object();
            inner["b.txt"] = "beta";
            json outer = json::empty_object();
            outer["docs/a.txt"] = "alpha";
            outer["inner.zip"] = inner.dump();
            outer["inner.zip!b.txt"] = "beta";
            outer["inner.zip!sub/c.txt"] = "gamma";
            outer["big.bin"] = std::string(2 * 1048576, 'z');
            return outer.dump();
        }();

        class service_entries : public service_test
        {
        protected:
            // The base constructor has already built the service and its data folder. This one
            // only puts the engine's file in place; the service has no engine until start_engine()
            // is called, which one test relies on.
            service_entries()
            {
                fs::create_directories(box_ / "install");
                fs::copy_file(MVT_TEST_ENGINE, box_ / "install" / engine_baseline_file);
            }

            // Loads the library, opens a session on it and hands both to the service. A failed
            // ASSERT leaves only this function, not the test that called it.
            void start_engine()
            {
                auto library = std::make_shared<engine_library>();
                std::string error;
                ASSERT_TRUE(library->load((box_ / "install").string(), "baseline", error)) << error;
                auto session = std::make_unique<engine_session>(library, std::string(32, 'k'), json::empty_object(),
                                                                error);
                ASSERT_TRUE(session->ready()) << error;
                service_.attach_engine(library, std::move(session));
            }

            // A protected archive with its members as entries.
            std::int64_t archive(const std::vector<record_entry>& entries, bool tags = false)
            {
                file_record r;
                r.source = "web";
                r.original_name = "pack.zip";
                r.output_name = "pack.zip";
                r.output_sha256 = std::string(64, '0');
                // The real content is sealed, since the service reads the archive back from the
                // vault to extract a member.
                r.original_blob = vault().seal(archive_content);
                // The true size, a little over 2 MiB, is what makes the archive exceed a room of 1
                // MB.
                r.original_size = static_cast<std::int64_t>(archive_content.size());
                r.kind = "zip";
                r.tags = tags;
                // The record comes first: its id is what ties the entries to it.
                const std::int64_t id = db().add_file(r);
                db().put_entries(id, entries);
                return id;
            }

            // The digest is one character repeated 64 times, not a hash of the content. It serves
            // only as a key, so a test can ask for a member by its letter: 'a' for docs/a.txt, 'i'
            // for inner.zip.
            static record_entry entry(const std::string& original, char digest, const std::string& kind = "txt")
            {
                // The record number is left at 0; put_entries() is given the id of the archive
                // separately.
                return {0, original, original, std::string(64, digest), kind};
            }

            // Tests compare this count before and after a call to see whether an original was left
            // in the vault.
            std::size_t blobs() { return vault().list().size(); }
        };

        TEST_F(service_entries, a_member_is_recorded_with_its_own_original)
        {
            start_engine();
            const std::int64_t pack =
                archive({entry("docs/a.txt", 'a'), entry("inner.zip", 'i', "zip"), entry("inner.zip!b.txt", 'b')});
            // Added to the archive alone, so that finding it on the member's record later proves
            // it was inherited.
            db().add_text_substitutes(pack, {{"Paul Martin", "[[PERSON:AAAA]]"}});
            // A value no record has, so the checks below can't pass unless the call sets it.
            std::int64_t record = -5;
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'a'), "a (protected).txt", 77, record), 1);
            ASSERT_GT(record, pack);

            file_record r;
            ASSERT_TRUE(db().file_by_id(record, r));
            EXPECT_EQ(r.source, "drive");
            // Only the last part of the path docs/a.txt is kept as the name.
            EXPECT_EQ(r.original_name, "a.txt");
            EXPECT_EQ(r.output_name, "a (protected).txt");
            // The two digests have different sources: the original's is computed from the
            // extracted content, the output's is the one the caller passed.
            EXPECT_EQ(r.original_sha256, sha256_of_text("alpha"));
            EXPECT_EQ(r.output_sha256, std::string(64, 'a'));
            // 5 is the length of "alpha", while the output size of 77 is taken from the call as
            // given.
            EXPECT_EQ(r.original_size, 5);
            EXPECT_EQ(r.output_size, 77);
            EXPECT_EQ(r.kind, "txt");
            EXPECT_FALSE(r.tags);
            std::string original;
            // The member has a sealed original of its own, readable without going through the
            // archive again.
            ASSERT_TRUE(vault().open(r.original_blob, original));
            EXPECT_EQ(original, "alpha");
            // The pair came from the archive, so it is listed with false and left out with true.
            EXPECT_THAT(db().text_substitutes(record, false),
                        ElementsAre(substitute_pair{"Paul Martin", "[[PERSON:AAAA]]"}));
            EXPECT_TRUE(db().text_substitutes(record, true).empty());  // inherited 0
            EXPECT_THAT(logged(), Contains("[info] records: an entry of record " + std::to_string(pack) +
                                           " extracted on the drive, recorded as " + std::to_string(record)));
        }

        TEST_F(service_entries, a_nested_archive_keeps_its_members_and_a_nested_member_its_last_name)
        {
            start_engine();
            archive({entry("inner.zip", 'i', "zip"), entry("inner.zip!b.txt", 'b')});
            std::int64_t inner = 0;
            // Extracting inner.zip also copies the entry of its member to the new record, with the
            // leading "inner.zip!" cut: "inner.zip!b.txt" becomes "b.txt".
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'i'), "inner.zip", 14, inner), 1);
            record_entry nested;
            ASSERT_TRUE(db().entry_by_digest(std::string(64, 'b'), nested));
            EXPECT_EQ(nested.record, inner);
            EXPECT_EQ(nested.original, "b.txt");

            // The copy is now the newest entry of that digest, and serves.
            std::int64_t b = 0;
            // This time the member is looked up as "b.txt" in the original of inner.zip, no longer
            // as "inner.zip!b.txt" in the outer archive. It works because the text of inner.zip is
            // itself an archive the engine can read.
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'b'), "b.txt", 4, b), 1);
            file_record r;
            ASSERT_TRUE(db().file_by_id(b, r));
            EXPECT_EQ(r.original_name, "b.txt");
            std::string original;
            ASSERT_TRUE(vault().open(r.original_blob, original));
            EXPECT_EQ(original, "beta");
        }

        TEST_F(service_entries, a_member_inside_a_nested_archive_takes_its_last_name)
        {
            start_engine();
            // The archive lists no entry for inner.zip itself, so the member is found by its own
            // digest. Its name loses both the part up to "!" and the folder: "inner.zip!sub/c.txt"
            // gives "c.txt".
            archive({entry("inner.zip!sub/c.txt", 'c')});
            std::int64_t c = 0;
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'c'), "c.txt", 5, c), 1);
            file_record r;
            ASSERT_TRUE(db().file_by_id(c, r));
            EXPECT_EQ(r.original_name, "c.txt");
        }

        TEST_F(service_entries, the_newest_archive_holding_the_member_serves)
        {
            start_engine();
            archive({entry("docs/a.txt", 'a')}, true);
            // Both archives hold an entry with the same digest, and both could serve. The log line
            // below names the one that was used.
            const std::int64_t newer = archive({entry("docs/a.txt", 'a')}, false);
            std::int64_t record = 0;
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'a'), "a.txt", 5, record), 1);
            EXPECT_THAT(logged(), Contains("[info] records: an entry of record " + std::to_string(newer) +
                                           " extracted on the drive, recorded as " + std::to_string(record)));
        }

        TEST_F(service_entries, outcomes_that_record_nothing)
        {
            // Starts at 9 to show that a call without a record sets it to 0 and doesn't leave the
            // old value.
            std::int64_t record = 9;
            // No engine yet: a temporary failure.
            archive({entry("docs/a.txt", 'a')});
            // Counted after the first archive is sealed; the second one, added below, accounts for
            // the "+ 1" at the end.
            const std::size_t before = blobs();
            // -1 stands for a failure that may pass, as the same member could be extracted once an
            // engine is attached. The lasting refusals below give 0.
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'a'), "a.txt", 5, record), -1);
            EXPECT_EQ(record, 0);

            start_engine();
            // Not a member of any archive.
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'c'), "c.txt", 5, record), 0);
            // A member the engine cannot extract.
            archive({entry("missing.txt", 'm')});
            // The database knows the entry, but the archive's content has no such path, so the
            // failure comes from the engine and its message is carried into the log.
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'm'), "m.txt", 5, record), 0);
            EXPECT_THAT(logged(), Contains(::testing::HasSubstr(
                                      "cannot be extracted from its original: extract: missing.txt is not a member")));
            // The two records are the archives the test added itself.
            EXPECT_EQ(db().count_files(""), 2);
            EXPECT_EQ(blobs(), before + 1);
        }

        TEST_F(service_entries, a_member_of_a_forgotten_original_is_protected_as_new)
        {
            start_engine();
            const std::int64_t pack = archive({entry("docs/a.txt", 'a')});
            file_record r;
            ASSERT_TRUE(db().file_by_id(pack, r));
            // Removes the sealed content only. The record and its entries stay, so the member is
            // still found by its digest and the failure comes later, when the vault is read.
            ASSERT_TRUE(vault().remove(r.original_blob));
            std::int64_t record = 0;
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'a'), "a.txt", 5, record), 0);
            EXPECT_THAT(logged(), Contains("[warning] records: an entry of record " + std::to_string(pack) +
                                           " cannot be extracted from its original: the original of the archive can "
                                           "no longer be read in the vault"));
        }

        TEST_F(service_entries, room_for_a_member_is_never_made_by_forgetting_its_archive)
        {
            settings(1, 0);  // the archive alone (2 MiB) is beyond the room
            start_engine();
            const std::int64_t pack = archive({entry("docs/a.txt", 'a')});
            db().add_text_substitutes(pack, {{"Paul Martin", "[[PERSON:AAAA]]"}});
            std::int64_t record = 0;
            // The archive is already over the limit of 1 MB before the 5 bytes of the member are
            // added. Making room in the usual way would drop the archive, whose substitutes the
            // new record inherits.
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'a'), "a.txt", 5, record), 1);
            EXPECT_TRUE(exists(pack));
            EXPECT_THAT(db().text_substitutes(record, false),
                        ElementsAre(substitute_pair{"Paul Martin", "[[PERSON:AAAA]]"}));
        }

        TEST_F(service_entries, a_member_larger_than_the_room_is_not_kept)
        {
            settings(1, 0);
            start_engine();
            // The content of big.bin is 2 MiB, twice the room. The output size of 10 passed below
            // does not change that: the size of the original decides.
            archive({entry("big.bin", 'z', "bin")});
            const std::size_t before = blobs();
            std::int64_t record = 4;
            // The result is still 1 although nothing is recorded: callers must look at the record,
            // here 0, to know whether one was made.
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'z'), "big.bin", 10, record), 1);
            EXPECT_EQ(record, 0);
            EXPECT_EQ(blobs(), before);
            EXPECT_EQ(db().count_files(""), 1);
        }

        TEST_F(service_entries, names_from_archives_are_tested_before_use)
        {
            start_engine();
            // Four names that must be refused: one that climbs out with "..", an absolute path
            // inside a nested archive, a Windows path with a drive, and a folder without a last
            // name. inner.zip is sound and is used at the end.
            const std::int64_t pack = archive({entry("../../etc/passwd", '1'), entry("ok.zip!/abs.txt", '2'),
                                               entry("c:\\windows\\x.txt", '3'), entry("folder/", '4'),
                                               entry("inner.zip", 'i', "zip")});
            // A nested entry with an unsafe name is not copied to the new record.
            db().put_entries(pack, {{0, "inner.zip!../x.txt", "inner.zip!../x.txt", std::string(64, '5'), "txt"}});
            std::int64_t record = 0;
            for (char digest : {'1', '2', '3', '4'})
            {
                // All four refusals give 0, the same result as for an unknown member, and the
                // record is reset each time.
                EXPECT_EQ(service_.extract_drive_entry(std::string(64, digest), "x.txt", 5, record), 0) << digest;
                EXPECT_EQ(record, 0);
            }
            EXPECT_THAT(logged(), Contains("[warning] records: an entry of record " + std::to_string(pack) +
                                           " has a name that is not safe, it is not extracted"));
            EXPECT_EQ(db().count_files(""), 1);

            // The second put_entries() added to the entries of the archive and did not replace
            // them: inner.zip is still found. Its extraction succeeds in spite of the bad nested
            // name.
            ASSERT_EQ(service_.extract_drive_entry(std::string(64, 'i'), "inner.zip", 14, record), 1);
            record_entry nested;
            ASSERT_TRUE(db().entry_by_digest(std::string(64, '5'), nested));
            // A lookup by digest gives the newest entry, so a copy on the new record would have
            // been found here instead of the one of the archive.
            EXPECT_EQ(nested.record, pack);
        }

        TEST_F(service_entries, a_database_failure_while_recording_leaves_nothing)
        {
            start_engine();
            archive({entry("inner.zip", 'i', "zip"), entry("inner.zip!b.txt", 'b')});
            // The trigger makes each later insert into entries fail. It has to come after
            // archive(), which inserts entries itself. The nested b.txt matters too: it is the
            // entry the service must copy, and so the insert that is refused.
            raw_db((box_ / "data/db/morvantel.db").string())
                .exec("CREATE TRIGGER refuse BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END");
            const std::size_t before = blobs();
            std::int64_t record = 0;
            // A database failure counts as temporary, hence -1 and not 0.
            EXPECT_EQ(service_.extract_drive_entry(std::string(64, 'i'), "inner.zip", 14, record), -1);
            EXPECT_EQ(record, 0);
            EXPECT_EQ(db().count_files(""), 1);
            // The original of the member must be gone from the vault as well, or a blob would
            // remain that no record points to.
            EXPECT_EQ(blobs(), before);
            std::int64_t time = 0;
            std::string reason;
            // Undoing the half-made record must not list the file as forgotten either.
            EXPECT_FALSE(db().forgotten_lookup(std::string(64, 'i'), "", time, reason));
            EXPECT_THAT(logged(), Contains("[error] records: database: refused"));
        }
    }
}
