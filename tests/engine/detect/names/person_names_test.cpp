/*
 * Runs find_person_names over short sentences and checks which stretch of text it marks, with what
 * score and whether it vouches for it. run_family hands back the candidates as found records, so a
 * table row can be compared field by field. Two further tests change the detector first, since its
 * enabled kinds and its remembered words alter the result for a text. The last test calls the
 * small text helpers directly, on code point ranges whose end is excluded.
 */
#include "engine/detect/names/person_names.h"

#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using names_test::found;
    using names_test::run_family;

    struct name_case
    {
        const char* text;
        const char* name;  // "" when no candidate
        // Points divided by 5 and capped at 1. A group needs 2.5 points, so no candidate scores
        // under 0.5.
        double score;
        // Expected vouched flag: set by a title, or by 3.5 points with at least two words. "M.
        // Vodizu" is thus learned at 0.5 while "Paul Vodizu" at 0.5 is not.
        bool learn;
    };

    TEST(person_names, examples_in_five_languages)
    {
        // "Paul" alone has 2 points as a first name and fails. A second word adds 0.5, giving 2.5
        // / 5 = 0.5, and a capitalised word beside an upper-case one adds 1.5, giving 0.8. A title
        // is worth 3.5, hence 0.7 for "Mme Vodizu".
        const name_case cases[] = {
            {"Nous avons vu Paul Vodizu hier.", "Paul Vodizu", 0.5, false},
            {"Nous avons vu Paul hier.", "", 0, false},
            {"Nous avons vu Paul VODIZU hier.", "Paul VODIZU", 0.8, true},
            {"Merci à Mme Vodizu pour tout.", "Vodizu", 0.7, true},
            {"Merci. M. Vodizu est venu.", "Vodizu", 0.5, true},
            {"la lettre de Mme de Villepin arrive", "de Villepin", 0.7, true},
            {"signé par M. J.-P. Durand hier", "J.-P. Durand", 0.8, true},
            {"signé par J.-P. Durand hier", "", 0, false},
            {"Reçu de Paul K. ce matin", "Paul K.", 0.5, false},
            {"PAUL VODIZU DURAND", "", 0, false},
            {"Il habite rue Victor Hugo depuis.", "", 0, false},
            {"Il lit Saint-Exupéry le soir.", "", 0, false},
            {"Nous avons vu Anne WU hier.", "Anne WU", 0.8, true},
            {"Nous avons vu Anne OK hier.", "", 0, false},
            {"Nous avons vu Paul  Vodizu hier.", "Paul  Vodizu", 0.5, false},
            {"Nous avons vu Paul\tVodizu hier.", "", 0, false},
            {"Nous remercions MmeVodizu pour tout.", "MmeVodizu", 0.7, true},
            {"Nous avons vu le Vodizu hier.", "", 0, false},
            {"We met John Whitfield yesterday.", "John Whitfield", 0.5, false},
            {"Wir trafen Hans Müller gestern.", "Hans Müller", 0.5, false},
            {"Abbiamo visto Giuseppe Rossi ieri.", "Giuseppe Rossi", 0.5, false},
            {"Hemos visto a Carlos García ayer.", "Carlos García", 0.5, false},
            {"Gentile Sig.ra Bianchi, le scrivo.", "Bianchi", 0.7, true},
            {"Paul Vodizu, né le 3 mai, habite ici.", "Paul Vodizu", 0.9, true},
            // First names that the word lists also give as ordinary words.
            {"Dear Ms Claire Dubois, thank you.", "Claire Dubois", 1.0, true},
            {"Dear Ms Sophie Martin, thank you.", "Sophie Martin", 1.0, true},
            {"Bonjour Pierre Lefèvre, merci.", "Pierre Lefèvre", 0.9, true},
            {"Nous avons vu Jean Dupont hier.", "Jean Dupont", 0.5, false},
            {"Une pierre claire tombe.", "", 0, false},
        };
        for (const name_case& c : cases) {
            SCOPED_TRACE(c.text);
            const std::vector<found> out = run_family(dlib::find_person_names, c.text);
            if (*c.name == '\0') {
                // The message is built only when the expectation fails, so out then has a first
                // element.
                EXPECT_TRUE(out.empty()) << out.front().value;
                continue;
            }
            EXPECT_EQ(out.size(), 1u);
            // EXPECT_EQ does not stop the test, so this keeps out[0] from being read when out is
            // empty and lets the later rows run.
            if (out.size() != 1)
                continue;
            EXPECT_EQ(out[0].value, c.name);
            EXPECT_NEAR(out[0].score, c.score, 1e-9);
            EXPECT_EQ(out[0].vouched, c.learn);
            EXPECT_EQ(out[0].kind, KIND_PERSON);
        }
    }

    TEST(person_names, nothing_when_person_is_disabled)
    {
        // KIND_PERSON is left out, so a sentence that otherwise gives a 0.8 candidate must give
        // none.
        const dlib::pii_detector detector(names_test::only_kinds({KIND_ORG, KIND_TITLE}));
        EXPECT_TRUE(run_family(dlib::find_person_names, "Nous avons vu Paul VODIZU hier.", detector).empty());
    }

    TEST(person_names, remembered_words_make_names_easier)
    {
        const auto detector = detector_test::make_detector();
        // The entry is in small letters because the set is searched with folded words. It brings 3
        // points, and two words 0.5: 3.5 / 5 = 0.7. Neither word needs to be a listed first name.
        detector->learned_name_words.insert("vodizu");
        const std::vector<found> out = run_family(dlib::find_person_names, "Le rapport Vodizu Durand est prêt.", *detector);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].value, "Vodizu Durand");
        EXPECT_NEAR(out[0].score, 0.7, 1e-9);
    }

    TEST(person_names, small_tests)
    {
        const decoded_text text("l'Avocat qu'Il Avocat", true);
        EXPECT_EQ(dlib::first_letter_after_elision(text, 0, 8), U'A');
        EXPECT_EQ(dlib::first_letter_after_elision(text, 9, 14), U'I');
        EXPECT_EQ(dlib::first_letter_after_elision(text, 15, 21), U'A');
        for (const char* w : {"saint", "sainte", "st", "ste"})
            EXPECT_TRUE(dlib::is_saint_word(w));
        EXPECT_FALSE(dlib::is_saint_word("santa"));
        const decoded_text joins("J. P.-M a  b\tc", true);
        // A "." joins only after a single letter, so the same range fails below once the flag is
        // false.
        EXPECT_TRUE(dlib::is_name_joiner(joins, 1, 3, true));   // ". "
        EXPECT_FALSE(dlib::is_name_joiner(joins, 1, 3, false));
        EXPECT_TRUE(dlib::is_name_joiner(joins, 5, 6, true));   // "-" after "."? one code point
        EXPECT_TRUE(dlib::is_name_joiner(joins, 9, 11, false)); // two blanks
        EXPECT_FALSE(dlib::is_name_joiner(joins, 12, 13, false));  // tab
    }
}
