/*
 * Runs the nationality and gender recognizer over short French, English, German, Italian and
 * Spanish texts and compares the proposed values of each kind with exact lists. The word test and
 * the cue gap test that it shares its header with are also called directly. Texts that should
 * yield nothing stand beside similar ones that should, so the pairs mark where a cue stops
 * counting.
 */
#include "engine/detect/names/nationality_and_gender.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using names_test::found;
    using names_test::run_family;

    // Keeps the order of the candidates, so the expected lists are compared in order too.
    std::vector<std::string> of_kind(const std::vector<found>& all, std::int32_t kind)
    {
        std::vector<std::string> out;
        for (const found& f : all)
            if (f.kind == kind)
                out.push_back(f.value);
        return out;
    }

    TEST(nationality_and_gender, nationality_words)
    {
        // The words are given folded, in lower case and without accents, which is the form the
        // test takes.
        for (const char* w : {"francaise", "british", "costa rican", "deutschen", "franzosischer", "spanische",
                              "italiana", "espanol", "sri-lankais"})
            EXPECT_TRUE(dlib::is_nationality_word(w)) << w;
        // Near misses: a country, a known stem with a stray letter, a city, and an ending alone.
        for (const char* w : {"france", "deutschx", "paris", "isch"})
            EXPECT_FALSE(dlib::is_nationality_word(w)) << w;
    }

    TEST(nationality_and_gender, examples)
    {
        struct nat_case
        {
            const char* text;
            std::vector<std::string> nationalities;
            std::vector<std::string> genders;
        };
        // An empty list asserts that nothing of that kind is proposed. One space after a cue
        // passes where a comma or line break fails, "35 ans" counts as an age where "trente ans"
        // does not, and M is a gender after "Sexe :" but not before Martin.
        const nat_case cases[] = {
            {"Nationalité : française", {"française"}, {}},
            {"nationalité française et italienne", {"française"}, {}},
            {"nationalité,  française", {}, {}},
            {"nationalité :\nfrançaise", {}, {}},
            {"He is a British citizen.", {"British"}, {}},
            {"British", {}, {}},
            {"a Costa Rican national", {"Costa Rican"}, {}},
            {"a 35-year-old French woman", {"French"}, {}},
            {"40 years old French", {"French"}, {}},
            {"35 years old and tired", {}, {}},
            {"italienne de 35 ans", {"italienne"}, {}},
            {"italienne de trente ans", {}, {}},
            {"ein deutschen Staatsangehörigen", {"deutschen"}, {}},
            {"cittadinanza italiana", {"italiana"}, {}},
            {"nacionalidad: española", {"española"}, {}},
            {"Sexe : M", {}, {"M"}},
            {"Sexe : masculin", {}, {"masculin"}},
            {"Sex: female", {}, {"female"}},
            {"M. Martin", {}, {}},
        };
        for (const nat_case& c : cases) {
            SCOPED_TRACE(c.text);
            const std::vector<found> out = run_family(dlib::find_nationality_and_gender, c.text);
            EXPECT_EQ(of_kind(out, KIND_NATIONALITY), c.nationalities);
            EXPECT_EQ(of_kind(out, KIND_GENDER), c.genders);
            for (const found& f : out) {
                EXPECT_NEAR(f.score, 0.9, 1e-9);
                EXPECT_EQ(f.priority, dlib::pii_kind_priority(f.kind) + 6);
            }
        }
    }

    TEST(nationality_and_gender, each_kind_only_when_enabled)
    {
        // Both kinds are present, and the whole list is compared, so a candidate of the disabled
        // kind would fail the test.
        const std::string text = "nationalité : française, sexe : F";
        const dlib::pii_detector genders(names_test::only_kinds({KIND_GENDER}));
        const dlib::pii_detector nationalities(names_test::only_kinds({KIND_NATIONALITY}));
        EXPECT_EQ(names_test::values(run_family(dlib::find_nationality_and_gender, text, genders)),
                  std::vector<std::string>{"F"});
        EXPECT_EQ(names_test::values(run_family(dlib::find_nationality_and_gender, text, nationalities)),
                  std::vector<std::string>{"française"});
    }

    TEST(nationality_and_gender, cue_gaps)
    {
        // The ranges are half-open: [1, 4) is " : ", [1, 1) is empty, [5, 7) is a tab and a colon,
        // and [8, 12) is four spaces.
        const decoded_text text("a : b\t:c    d", true);
        EXPECT_TRUE(dlib::is_cue_gap(text, 1, 4));
        EXPECT_TRUE(dlib::is_cue_gap(text, 1, 1));
        EXPECT_FALSE(dlib::is_cue_gap(text, 5, 7));
        EXPECT_FALSE(dlib::is_cue_gap(text, 8, 12));
    }
}
