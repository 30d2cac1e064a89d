// The common-term veto of model names, one row per test of its order, and
// through fixed-span recognizers.
#include "engine/detect/vetoes/common_term_veto.h"

#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/frame/model_span_fixture.h"

#include <gtest/gtest.h>

namespace
{
    // One case of the veto. The span is given as a piece of the text and not as numbers, so a row
    // stays readable, but the piece has to occur in the text, and an earlier copy of it would be
    // the one tested. The kind matters as much as the words: "France" in the same sentence is
    // vetoed as a location and kept as a person.
    struct row
    {
        const char* text;
        const char* piece;
        std::int32_t kind;
        bool vetoed;
        // Handed to the veto as its last argument. The default lets rows that do not depend on it
        // leave it out. The three "Adresse" rows show its effect: "Adresse" is vetoed when
        // detached and kept when attached, while "adresse" in small letters is vetoed even when
        // attached.
        bool attached = false;
    };

    TEST(common_term_veto, table)
    {
        // Rows that share a text, or differ from their neighbour in one word, pin down one
        // condition each. "Bonjour Madame" is vetoed and "Bonjour Paul" is not, so a greeting
        // alone does not condemn the words after it. Keep both halves of such a pair when changing
        // a row.
        const row rows[] = {
            {"Le 12 mai.", "12 mai", KIND_DATE, false},
            {"Voir PDF ici.", "PDF", KIND_EMAIL, false},
            {"Voir Vodizuxyz ici.", "Vodizu", KIND_PERSON, false},      // cuts a word
            {"Voir xyzVodizu ici.", "Vodizu", KIND_ORG, false},
            {"Voir -- ici.", "--", KIND_PERSON, true},                  // no run
            {"Voir la France ici.", "France", KIND_LOCATION, true},     // a country
            {"Voir la France ici.", "France", KIND_PERSON, false},
            {"Voir de la suite.", "de la", KIND_PERSON, false},         // particles of a name
            {"Voir de la suite.", "de la", KIND_ORG, true},             // function words
            {"Voir the end.", "the", KIND_ORG, true},
            {"Voir a. b ici.", "a.", KIND_ORG, false},                  // a letter before '.' is no function word
            {"Voir hypertension artérielle ici.", "hypertension artérielle", KIND_PERSON, true},
            {"Voir hypertension Vodizu ici.", "hypertension Vodizu", KIND_PERSON, false},
            {"Envoyez le PDF demain.", "PDF", KIND_ORG, true},
            {"Envoyez le RSSI demain.", "RSSI", KIND_PERSON, true},
            {"Envoyez le Pdf demain.", "Pdf", KIND_ORG, false},
            {"Voir la MAISON ici.", "MAISON", KIND_ORG, true},          // a common word in capitals
            {"Voir la MAISON ici.", "MAISON", KIND_PERSON, false},
            {"Voir LA MAISON ici.", "LA MAISON", KIND_LOCATION, true},
            {"Voir Vodizu MAISON ici.", "Vodizu MAISON", KIND_LOCATION, false},
            {"Bonjour Madame,", "Bonjour Madame", KIND_PERSON, true},
            {"Bonjour Paul,", "Bonjour Paul", KIND_PERSON, false},
            {"Dear Sir,", "Dear Sir", KIND_PERSON, true},
            {"Voir Bonjour ici.", "Bonjour", KIND_PERSON, true},
            {"Voir Confidentiel ici.", "Confidentiel", KIND_ORG, true},
            {"Voir VERTRAULICH ici.", "VERTRAULICH", KIND_ORG, true},
            {"Voir Madame ici.", "Madame", KIND_PERSON, true},
            {"Voir M ici.", "M", KIND_PERSON, false},                   // an initial
            {"Voir Adresse ici.", "Adresse", KIND_PERSON, true},        // a field label
            {"Voir Adresse ici.", "Adresse", KIND_PERSON, false, true}, // attached and capitalised
            {"Voir adresse ici.", "adresse", KIND_PERSON, true, true},
            {"Maison de Vodizu.", "Maison", KIND_PERSON, true},         // common word at the text start
            {"Fin. Maison de Vodizu.", "Maison", KIND_PERSON, true},
            {"M. Maison arrive.", "Maison", KIND_PERSON, false},        // after a title
            {"Voir Maison ici.", "Maison", KIND_PERSON, false},
            {"Voir maison ici.", "maison", KIND_PERSON, true},          // a small common word
            {"Voir maison ici.", "maison", KIND_LOCATION, false},
            {"Voir Vodizu ici.", "Vodizu", KIND_PERSON, false},
        };
        // One detector serves the whole table, so a row must not depend on what an earlier one
        // asked.
        const auto detector = detector_test::make_detector();
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text d(text, true);
            // The piece is found in bytes, but the veto takes code point positions, so both ends
            // are converted. The length from strlen is in bytes too and has to be added before the
            // conversion. "hypertension artérielle" starts at 5 and takes 24 bytes for 23 code
            // points: byte end 29 becomes code point 28.
            const std::size_t at = model_test::byte_of(text, r.piece, 0);
            const std::uint64_t b = model_test::code_point_of(text, at);
            const std::uint64_t e = model_test::code_point_of(text, at + std::strlen(r.piece));
            EXPECT_EQ(dlib::is_common_term_span(*detector, text, d, b, e, r.kind, r.attached), r.vetoed)
                << r.piece << " in " << r.text;
        }
    }

    TEST(common_term_veto, all_capitals_runs)
    {
        // The ranges below are half-open and count code points. "ÉTÉ" is {14, 17} although it
        // takes five bytes, so this last case fails if bytes are mixed in or if only ASCII
        // capitals are recognised.
        const decoded_text d("PDF P3F Pdf X ÉTÉ", false);
        EXPECT_TRUE(dlib::is_all_capitals_run(d, {0, 3}));
        EXPECT_TRUE(dlib::is_all_capitals_run(d, {4, 7}));   // digits are not looked at
        EXPECT_FALSE(dlib::is_all_capitals_run(d, {8, 11}));
        EXPECT_FALSE(dlib::is_all_capitals_run(d, {12, 13})); // one code point
        EXPECT_TRUE(dlib::is_all_capitals_run(d, {14, 17}));
    }

    TEST(common_term_veto, through_the_recognizer)
    {
        using model_test::run_model;
        using model_test::summary;
        // Each pair is a piece of the text and the model's label for it, and the summary lists
        // what survives as text/KIND. An empty summary means that the only span was dropped.
        EXPECT_EQ(summary(run_model("Envoyez le PDF demain.", {{"PDF", "ORGANIZATION"}})), "");
        EXPECT_EQ(summary(run_model("Bonjour Madame, voici.", {{"Bonjour Madame", "GIVEN_NAME"}})), "");
        EXPECT_EQ(summary(run_model("Bonjour Paul, voici.", {{"Paul", "GIVEN_NAME"}})), "Paul/PERSON");
        // A field label right after a name piece of the same kind is kept
        // as part of the name when it is capitalised.
        EXPECT_EQ(summary(run_model("Voir Paul Adresse demain.", {{"Paul", "GIVEN_NAME"}, {"Adresse", "FAMILY_NAME"}})),
                  "Paul Adresse/PERSON");
        // The comma is the one difference from the case above. It parts "Adresse" from "Paul", so
        // the label word is judged without the support of a name before it and is dropped, while
        // "Paul" stays.
        EXPECT_EQ(summary(run_model("Voir Paul, Adresse demain.", {{"Paul", "GIVEN_NAME"}, {"Adresse", "FAMILY_NAME"}})),
                  "Paul/PERSON");
    }
}
