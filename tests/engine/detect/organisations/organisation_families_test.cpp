// The organisation families read as one find what the four families find
// when each reads the text alone, in the same order.
#include "engine/detect/frame/recognizer_families.h"

#include <gtest/gtest.h>

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/organisations/organisation_text.h"
#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The reference: the four families one after the other, each walking every
// word of the text with its own first tests.
void four_families(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                   std::vector<rule_span>& candidates)
{
    dlib::find_organisation_names(detector, pass, candidates);
    dlib::find_known_organisations(detector, pass, candidates);
    dlib::find_public_bodies(detector, pass, candidates);
    dlib::find_uk_public_bodies(detector, pass, candidates);
}

// Names of the forms that the first walk lists by more than the lists:
// legal forms glued to a '.', "of" after a place kind, short words, and
// "St" and "Saint", listed only before what their first tests take.
const std::vector<std::string> shaped_names = {
        "Martin & Fils", "Durand et Associes", "Rossi s.p.a.", "Vodizu S.A.", "Marbex Co.", "Acme Inc.",
        "Lebrun plc", "Auto-ecole Vodizu", "vodizu sarl", "SAS MARBEX", "de la", "d'", "Saint-Roch",
        "Camden Borough Council", "West Midlands Police", "Leeds Magistrates' Court", "St Mary's Hospital",
        "St. Thomas' Hospital", "Saint John's College", "City of Westminster", "Town of Bath", "city of London",
        "Mr Council", "of", "Of", "a.", "AB.", "Le Monde", "LA POSTE", "the", "The", "St", "Saint", "St Mary's",
        "St Mary", "Saint Mary's", "ST MARY'S HOSPITAL", "St.Mary's Hospital", "St  Mary's Hospital",
        "St mary's Hospital", "St Marys' School"};

// The names above, and those of the lists of all four families, their words
// alone and written around other names.
std::vector<std::string> written_names()
{
    std::vector<std::string> written = shaped_names;
    for (const dlib::word_set* list :
         {&dlib::known_organisations(), &dlib::public_body_names(), &dlib::public_body_acronyms(),
          &dlib::public_body_words(), &dlib::organisation_words(), &dlib::company_forms(),
          &dlib::business_activity_words(), &dlib::company_forms_ext()})
        for (const std::string_view entry : *list) {
            const std::string word(entry);
            written.insert(written.end(), {word, "Vodizu " + word, word + " Lefevre"});
        }
    return written;
}

TEST(OrganisationFamilies, OneWalkFindsWhatTheFourFamiliesFind)
{
    const std::vector<std::string> written = written_names();
    const std::vector<std::string_view> names(written.begin(), written.end());
    const std::size_t found = organisation_test::compare_walks(dlib::find_organisations, four_families, names,
                                                               0x6A09E667F3BCC909ULL, 4000);
    EXPECT_GT(found, 1000u);
    const std::vector<std::string_view> shaped(shaped_names.begin(), shaped_names.end());
    const std::size_t found_shaped = organisation_test::compare_walks(dlib::find_organisations, four_families,
                                                                      shaped, 0x3C6EF372FE94F82BULL, 3000);
    EXPECT_GT(found_shaped, 1000u);
}

// Without public bodies, or without organisations at all, it still finds
// what the four families find (the first two alone, or nothing).
TEST(OrganisationFamilies, TheOptionsTurnOffWhatTheyTurnOff)
{
    const std::vector<std::string> written = written_names();
    const std::vector<std::string_view> names(written.begin(), written.end());
    struct row
    {
        bool public_bodies;
        bool organisations;
        bool finds;
    };
    for (const row& r : {row{false, true, true}, row{true, false, false}}) {
        detector_options options = detector_test::all_kinds();
        options.use_public_bodies = r.public_bodies;
        if (!r.organisations)
            std::erase(options.enabled_kinds, KIND_ORG);
        const dlib::pii_detector detector(options, {});
        const std::size_t found = organisation_test::compare_walks(dlib::find_organisations, four_families, names,
                                                                   0xBB67AE8584CAA73BULL, 500, &detector);
        EXPECT_EQ(found > 100, r.finds) << found;
    }
}

// A walk over a list that holds every word its test takes (and others) stops
// at the words a walk over every word stops at.
TEST(OrganisationFamilies, ListedWalkStopsWhereTheFullWalkStops)
{
    organisation_test::random_numbers r{0x3C6EF372FE94F82BULL};
    for (int round = 0; round < 300; ++round) {
        const std::size_t count = r.next() % 40;
        std::vector<bool> taken(count);
        std::vector<std::size_t> listed;
        for (std::size_t k = 0; k < count; ++k) {
            taken[k] = r.next() % 4 == 0;
            if (taken[k] || r.next() % 3 == 0)
                listed.push_back(k);
        }
        const auto test = [&](std::size_t k) { return static_cast<bool>(taken[k]); };
        dlib::walked_words every(count, nullptr);
        dlib::walked_words some(count, &listed);
        // From each stop, a step of one or of several words, as the walks go.
        for (std::size_t i = 0; i < count;) {
            const std::size_t stop = every.next(i, test);
            ASSERT_EQ(some.next(i, test), stop) << round << " from " << i;
            i = stop + 1 + r.next() % 3;
        }
    }
}

}
