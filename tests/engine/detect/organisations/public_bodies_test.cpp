// Public bodies from acronyms, listed names and head nouns, and the British
// bodies.
#include "engine/detect/organisations/public_bodies.h"

#include <gtest/gtest.h>

#include "engine/detect/lists/word_list_catalogue.h"
#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

using organisation_test::run_family;
using organisation_test::values;

// Shared by the tables of both families. The priority has no field because both tests expect 65
// for each row that finds something.
struct body_row
{
    const char* text;
    const char* expected;  // candidates joined by "|", "" for none
    // Rows that expect no candidate hold 0 here, and the score check skips them.
    double score;          // of the first candidate
};

// Many rows come in pairs that differ in one detail. "CAF: 123" and "CAF=12" give nothing, while
// "CAF : 123", with a blank before the colon, keeps the acronym. In small letters "tribunal de
// Cergy" is taken and "ville de Lyon" is not. Overlapping candidates are expected as they come:
// "Brigade de gendarmerie de Vitrolles" is followed by the shorter "gendarmerie de Vitrolles".
const body_row body_rows[] = {
    // Acronyms.
    {"Courrier de la CAF de Paris reçu.", "CAF de Paris", 0.9},
    {"Le 2CAF et le CAF2 ne comptent pas.", "", 0},
    {"Votre CAF no 123 est noté.", "", 0},
    {"Votre CAF: 123 est noté.", "", 0},
    {"Votre CAF=12 est noté.", "", 0},
    {"Votre CAF : 123 est noté.", "CAF", 0.9},
    // Listed full names.
    {"Arrêt de la Cour de cassation du 3 mai.", "Cour de cassation", 0.9},
    // Proposed from "Agence" and again from the listed "Pole emploi" with its
    // branch word.
    {"Inscrit à l'Agence Pôle emploi de Lille.", "Agence Pôle emploi de Lille|Agence Pôle emploi de Lille", 0.85},
    // A listed name that labels a number is tried as a head noun.
    {"Votre numéro de Pôle emploi : 123456.", "", 0},
    // Head nouns.
    {"Jugement du Tribunal de commerce de Cergy rendu.", "Tribunal de commerce de Cergy", 0.85},
    {"devant le tribunal de Cergy hier", "tribunal de Cergy", 0.85},
    {"à la ville de Lyon", "", 0},
    {"Voir la Sous-Préfecture de Lens demain.", "Sous-Préfecture de Lens", 0.85},
    {"Voir la Mairie-Annexe demain.", "", 0},
    {"Voir l'Agence demain.", "", 0},
    {"Voir l'agence de voyage demain.", "", 0},
    {"Avis de l'Agence régionale de santé reçu.", "Agence régionale de santé", 0.85},
    {"Avis du Conseil scientifique reçu.", "", 0},
    {"Vote du Conseil départemental du Nord hier.", "Conseil départemental du Nord", 0.85},
    {"Visa de l'Ambassade de France reçu.", "", 0},
    {"Visa de l'Ambassade de France à Rome reçu.", "", 0},
    {"Visa du Consulat Vodizu reçu.", "Consulat Vodizu", 0.85},
    {"Plainte à la Brigade de gendarmerie de Vitrolles déposée.", "Brigade de gendarmerie de Vitrolles|gendarmerie de Vitrolles", 0.85},
    {"Arrêté de la Préfecture du Nord VOIR annexe.", "Préfecture du Nord", 0.85},
    {"Bescheid vom Finanzamt München-Nord erhalten.", "Finanzamt München-Nord", 0.9},
};

TEST(PublicBodies, TheirExamplesAndLookAlikes)
{
    // The joined string checks text, count and order of the candidates at once. Score and priority
    // are read from the first one, so they are guarded against an empty result, on which front()
    // would be undefined.
    for (const body_row& r : body_rows) {
        const auto found = run_family(dlib::find_public_bodies, r.text);
        EXPECT_EQ(values(found), r.expected) << r.text;
        if (!found.empty() && *r.expected != '\0') {
            EXPECT_DOUBLE_EQ(found.front().score, r.score) << r.text;
            EXPECT_EQ(found.front().priority, 65) << r.text;
        }
    }
}

// The flag is the candidate's anchored member, copied by run_family. "Cour de cassation" stands in
// the lists and carries it; "Tribunal de Cergy" is put together from a head noun and a place, so
// it is found but does not carry it.
TEST(PublicBodies, OnlyListedNamesAreTrusted)
{
    EXPECT_TRUE(run_family(dlib::find_public_bodies, "Arrêt de la Cour de cassation.").front().trusted);
    EXPECT_FALSE(run_family(dlib::find_public_bodies, "Jugement du Tribunal de Cergy.").front().trusted);
}

TEST(PublicBodies, TheOptionTurnsBothFamiliesOff)
{
    // The kinds stay as all_kinds gives them, so the empty results come from use_public_bodies
    // alone. The detector has to be passed to run_family, which otherwise uses its shared one.
    detector_options options = detector_test::all_kinds();
    options.use_public_bodies = false;
    const dlib::pii_detector detector(options, {});
    EXPECT_TRUE(run_family(dlib::find_public_bodies, "Courrier de la CAF de Paris.", &detector).empty());
    EXPECT_TRUE(run_family(dlib::find_uk_public_bodies, "Letter from Camden Borough Council.", &detector).empty());
}

TEST(PublicBodies, BodyJoiners)
{
    // Positions count code points and the end is excluded: (1, 3) covers the blank and the hyphen,
    // and (1, 4) adds the second blank, one too many.
    const decoded_text decoded("a - b a,b a   b", false);
    // An empty range counts as a joiner.
    EXPECT_TRUE(dlib::is_body_joiner(decoded, 1, 1));
    EXPECT_TRUE(dlib::is_body_joiner(decoded, 1, 3));
    EXPECT_FALSE(dlib::is_body_joiner(decoded, 1, 4));  // three code points
    EXPECT_FALSE(dlib::is_body_joiner(decoded, 7, 8));  // a comma
    // A range whose end lies before its begin is refused, unlike the empty one.
    EXPECT_FALSE(dlib::is_body_joiner(decoded, 3, 1));
}

// The refused rows each lack one thing or add one: "St Mary Hospital" has no possessive, though
// the bare apostrophe of "St Thomas'" is enough; "city of Westminster" has a small "city";
// "Borough Council" has no name before it; a number or a title stands before the others, as in "12
// Camden Council" and "Mr Council". "Kent Police Force" shows that the name runs on past "Police".
const body_row uk_rows[] = {
    {"Admitted to St Mary's Hospital today.", "St Mary's Hospital", 0.85},
    {"Admitted to St. Mary's Hospital today.", "St. Mary's Hospital", 0.85},
    {"Admitted to St Thomas' Hospital today.", "St Thomas' Hospital", 0.85},
    {"Admitted to St Mary Hospital today.", "", 0},
    {"Meeting at St Mary's Church Hall today.", "St Mary's Church Hall", 0.85},
    {"Letter from the City of Westminster today.", "City of Westminster", 0.85},
    {"Letter from the city of Westminster today.", "", 0},
    {"A tour of the City of the Dead today.", "", 0},
    {"Letter from Camden Borough Council today.", "Camden Borough Council", 0.85},
    {"Heard at Birmingham Crown Court today.", "Birmingham Crown Court", 0.85},
    {"Heard at Leeds Magistrates' Court today.", "Leeds Magistrates' Court", 0.85},
    {"Letter from the Borough Council today.", "", 0},
    {"Report by West Midlands Police today.", "West Midlands Police", 0.85},
    {"Report by Kent Police Force today.", "Kent Police Force", 0.85},
    {"He lives at 12 Camden Council today.", "", 0},
    {"Letter from Mr Council today.", "", 0},
    {"Report of the Anglo-Welsh Council today.", "", 0},
};

TEST(UkPublicBodies, TheirExamplesAndLookAlikes)
{
    for (const body_row& r : uk_rows) {
        const auto found = run_family(dlib::find_uk_public_bodies, r.text);
        EXPECT_EQ(values(found), r.expected) << r.text;
        if (!found.empty())
            EXPECT_EQ(found.front().priority, 65) << r.text;
    }
}

// The walk that skips to the words a reading may take finds what the walk
// that reads every word finds, over texts of listed names, acronyms and head
// nouns among other words.
TEST(PublicBodies, SkippingWalkFindsWhatEveryWordFinds)
{
    // The entries go in as the lists spell them. The generator itself writes them in capitals,
    // capitalises them or inserts a piece into them, so no variants are needed here.
    std::vector<std::string_view> names;
    for (const dlib::word_set* list :
         {&dlib::public_body_names(), &dlib::public_body_acronyms(), &dlib::public_body_words()})
        names.insert(names.end(), list->begin(), list->end());
    // The seed is fixed, so a failing text comes back on each run. It must not be zero, because
    // the xorshift state would then stay at zero. Scores, priorities and trusted flags are
    // compared along with the values.
    const std::size_t found = organisation_test::compare_walks(
        dlib::find_public_bodies, dlib::find_public_bodies_word_by_word, names, 0xD1B54A32D192ED03ULL, 1500);
    // Two walks that both find nothing would agree, so the count shows that the texts really held
    // bodies. It also falls short when the comparison stops early at a difference.
    EXPECT_GT(found, 300u);
}

// The British walk that passes over the words opening none of its forms
// finds what the walk that offers every cased word to them finds, over texts
// of such bodies, their pieces and look-alikes.
TEST(UkPublicBodies, SkippingWalkFindsWhatEveryWordFinds)
{
    // Whole bodies lead to matches; single words such as "Council", "St" and "of" let the
    // generator build or break a form across pieces. "Mr Council", "city of London" and
    // "Anglo-Welsh" bring in the refusals, where a walk that skips words could differ from the
    // full one.
    const std::vector<std::string_view> names = {
        "Camden Borough Council", "West Midlands Police", "Kent Police Force", "Birmingham Crown Court",
        "Leeds Magistrates' Court", "North Yorkshire County Council", "St Mary's Hospital",
        "St. Thomas' Hospital", "Saint John's College", "St Mary's Church Hall", "City of Westminster",
        "Town of Bath", "city of London", "Mr Council", "Council", "Police", "Court", "Authority", "Tribunal",
        "St", "Saint", "City", "of", "Of", "North", "Anglo-Welsh", "Station", "Department"};
    const std::size_t found = organisation_test::compare_walks(
        dlib::find_uk_public_bodies, dlib::find_uk_public_bodies_word_by_word, names, 0x8CB92BA72F3D8DD7ULL, 3000);
    EXPECT_GT(found, 300u);
}

}
