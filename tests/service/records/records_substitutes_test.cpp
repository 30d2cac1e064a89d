// Substitutes met anywhere and the substitutes of one record's text.
#include "service/records/records_database.h"
#include "tests/service/records/records_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace morvantel::testing
{
    namespace
    {
        using ::testing::ElementsAre;
        using ::testing::IsEmpty;
        using ::testing::UnorderedElementsAre;
        using records_substitutes = records_test;

        // Repeats one character 64 times, so files made with the same character share a digest.
        std::string digest(char c) { return std::string(64, c); }

        // A pair with either side empty is dropped, which leaves one row out of three. Touching a
        // stored pair again must update its row instead of adding a second.
        TEST_F(records_substitutes, touch_skips_empty_texts_and_renews_created)
        {
            db().touch_substitutes({{"A", "t1"}, {"", "t2"}, {"B", ""}});
            raw_db raw(path());
            EXPECT_EQ(raw.rows("SELECT substitute, tag FROM substitutes"),
                      (std::vector<std::vector<std::string>>{{"A", "t1"}}));
            // Ageing the stamp to 10 makes the renewal visible without waiting: a row that the
            // next touch left alone would still read 10.
            raw.exec("UPDATE substitutes SET created = 10");
            db().touch_substitutes({{"A", "t1"}});
            EXPECT_EQ(raw.value("SELECT count(*) FROM substitutes"), "1");
            EXPECT_GT(std::stoll(raw.value("SELECT created FROM substitutes")), 10);
        }

        TEST_F(records_substitutes, recent_tags_gives_the_eight_touched_last)
        {
            // Ten calls for one substitute give ten rows that differ only in their tag. Made this
            // quickly, their stamps could be equal, so they are rewritten below.
            for (int i = 0; i < 10; ++i) db().touch_substitutes({{"Jean Dupont", "tag" + std::to_string(i)}});
            // SQLite's substr counts from 1, so position 4 of tag7 is its digit and that row gets
            // created 1007.
            raw_db raw(path());
            // One second per pair: tag0 is the oldest, tag9 the newest.
            raw.exec("UPDATE substitutes SET created = 1000 + CAST(substr(tag, 4) AS INTEGER)");
            // The stamps run from 1009 down to 1002. tag1 and tag0 fall off the end, and
            // ElementsAre checks the order as well as the content.
            EXPECT_THAT(db().recent_tags("Jean Dupont"),
                        ElementsAre("tag9", "tag8", "tag7", "tag6", "tag5", "tag4", "tag3", "tag2"));
            // The lookup compares exactly. Another case, the LIKE wildcards % and _, and the GLOB
            // star would each find the stored name if the text were used as a pattern.
            EXPECT_THAT(db().recent_tags("jean dupont"), IsEmpty());
            EXPECT_THAT(db().recent_tags("Jean%"), IsEmpty());
            EXPECT_THAT(db().recent_tags("Jean_Dupont"), IsEmpty());
            EXPECT_THAT(db().recent_tags("*"), IsEmpty());
            EXPECT_THAT(db().recent_tags(""), IsEmpty());
        }

        TEST_F(records_substitutes, wildcard_characters_are_plain_text)
        {
            // Read as a LIKE pattern, the first text matches both rows: % takes the x, _ takes the
            // y and [*] stands for itself. Getting t1 alone shows a plain comparison.
            db().touch_substitutes({{"100%_[*]", "t1"}, {"100xy[*]", "t2"}});
            EXPECT_THAT(db().recent_tags("100%_[*]"), ElementsAre("t1"));
            EXPECT_THAT(db().recent_tags("100%"), IsEmpty());
        }

        TEST_F(records_substitutes, touch_rolls_back_on_failure)
        {
            {
                // The trigger needs the substitutes table to exist, so the database is asked for
                // before the raw connection adds to it.
                db();
                raw_db raw(path());
                // Only the text 'bad' is refused, so the same trigger can stay in place for the
                // successful write at the end.
                raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON substitutes WHEN NEW.substitute = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
            }
            try
            {
                // The good pair comes first, so it has been accepted by the time the second fails.
                // Finding no row for it afterwards proves that the whole call is undone.
                db().touch_substitutes({{"good", "t"}, {"bad", "t"}});
                FAIL() << "written";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "database: refused");
            }
            EXPECT_THAT(db().recent_tags("good"), IsEmpty());
            // The failed call must not leave a transaction open: the same connection has to accept
            // the next write.
            db().touch_substitutes({{"good", "t"}});
            EXPECT_THAT(db().recent_tags("good"), ElementsAre("t"));
        }

        TEST_F(records_substitutes, text_substitutes_count_places_and_inheritance)
        {
            // The raw queries below name these records 1 and 2, which relies on a fresh database
            // numbering its first two files that way.
            std::int64_t one = db().add_file(make_file("web", digest('1')));
            std::int64_t two = db().add_file(make_file("web", digest('1')));
            // Equal pairs collapse into one row that counts its places, here 3 for Jean. Unlike
            // touch_substitutes, this method keeps the empty pair.
            db().add_text_substitutes(one, {{"Jean", "tj"}, {"Jean", "tj"}, {"Jean", "tj"}, {"Paris", "tp"}, {"", ""}});
            raw_db raw(path());
            EXPECT_EQ(raw.rows("SELECT substitute, tag, places, inherited FROM text_substitutes WHERE record = 1 "
                               "ORDER BY substitute"),
                      (std::vector<std::vector<std::string>>{
                          {"", "", "1", "0"}, {"Jean", "tj", "3", "0"}, {"Paris", "tp", "1", "0"}}));

            // The flag marks the copied rows as inherited, and the count of places comes along
            // with them.
            db().inherit_text_substitutes(one, two, true);
            EXPECT_THAT(db().text_substitutes(two, true),
                        UnorderedElementsAre(substitute_pair{"", ""}, substitute_pair{"Jean", "tj"},
                                             substitute_pair{"Paris", "tp"}));
            EXPECT_EQ(raw.value("SELECT places FROM text_substitutes WHERE record = 2 AND substitute = 'Jean'"), "3");

            // Met again in the new text: the pair becomes the record's own.
            db().add_text_substitutes(two, {{"Jean", "tj"}});
            // With true only the inherited rows are listed, so Jean drops out. With false both
            // kinds are listed.
            EXPECT_THAT(db().text_substitutes(two, true),
                        UnorderedElementsAre(substitute_pair{"", ""}, substitute_pair{"Paris", "tp"}));
            EXPECT_THAT(db().text_substitutes(two, false),
                        UnorderedElementsAre(substitute_pair{"", ""}, substitute_pair{"Jean", "tj"},
                                             substitute_pair{"Paris", "tp"}));
            // The 3 inherited places and the 1 new one add up to 4, and the inherited mark is
            // cleared.
            EXPECT_EQ(raw.rows("SELECT places, inherited FROM text_substitutes WHERE record = 2 AND substitute = 'Jean'"),
                      (std::vector<std::vector<std::string>>{{"4", "0"}}));
            // The source record keeps its own rows unmarked, and reading an unknown record gives
            // an empty list, not an error.
            EXPECT_THAT(db().text_substitutes(one, true), IsEmpty());
            EXPECT_THAT(db().text_substitutes(4242, false), IsEmpty());
        }

        TEST_F(records_substitutes, inheriting_keeps_the_target_rows)
        {
            std::int64_t one = db().add_file(make_file("web", digest('1')));
            std::int64_t two = db().add_file(make_file("web", digest('1')));
            db().add_text_substitutes(one, {{"Jean", "tj"}, {"Jean", "tj"}, {"Lyon", "tl"}});
            db().add_text_substitutes(two, {{"Jean", "tj"}});
            // Jean exists on both sides, with 2 places in the source and 1 in the target. The
            // target's row wins unchanged, neither replaced by 2 nor summed to 3, and only Lyon is
            // added.
            db().inherit_text_substitutes(one, two, false);
            raw_db raw(path());
            EXPECT_EQ(raw.rows("SELECT substitute, places, inherited FROM text_substitutes WHERE record = 2 "
                               "ORDER BY substitute"),
                      (std::vector<std::vector<std::string>>{{"Jean", "1", "0"}, {"Lyon", "1", "0"}}));
            // Inheriting with the flag clear gives the rows as the record's own.
            EXPECT_THAT(db().text_substitutes(two, true), IsEmpty());
            // Inheriting again changes nothing.
            db().inherit_text_substitutes(one, two, true);
            EXPECT_EQ(raw.value("SELECT count(*) FROM text_substitutes WHERE record = 2"), "2");
        }

        TEST_F(records_substitutes, add_text_substitutes_is_all_or_nothing)
        {
            std::int64_t one = db().add_file(make_file("web", digest('1')));
            // Writing for an unknown record throws, although reading one gives an empty list.
            EXPECT_THROW(db().add_text_substitutes(4242, {{"Jean", "tj"}}), std::runtime_error);
            {
                raw_db raw(path());
                raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON text_substitutes WHEN NEW.substitute = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
            }
            // Jean is accepted before the trigger refuses the second pair, so the empty list that
            // follows shows the rollback.
            EXPECT_THROW(db().add_text_substitutes(one, {{"Jean", "tj"}, {"bad", "tb"}}), std::runtime_error);
            EXPECT_THAT(db().text_substitutes(one, false), IsEmpty());
            db().add_text_substitutes(one, {{"Jean", "tj"}});
            EXPECT_THAT(db().text_substitutes(one, false), ElementsAre(substitute_pair{"Jean", "tj"}));
        }
    }
}
