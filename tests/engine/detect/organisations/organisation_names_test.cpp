// Organisation names found from the words around them: legal forms after and
// before the name, partner words, activity words and head nouns.
#include "engine/detect/organisations/organisation_names.h"

#include <gtest/gtest.h>

#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

using organisation_test::run_family;
using organisation_test::values;

struct name_row
{
    const char* text;
    const char* expected;  // candidates joined by "|", "" for none
    double score;          // of the first candidate
    int priority;
};

const name_row name_rows[] = {
    // A legal form in small letters, in a line of small letters only.
    {"nous avons paye la facture de vodizu sarl hier soir", "vodizu sarl", 0.75, 55},
    {"Nous avons paye la facture de vodizu sarl Hier Soir A Paris", "", 0, 0},
    {"nous avons parle avec la sarl hier soir en ville", "", 0, 0},
    // A legal form after the name.
    {"Le contrat avec Vodizu Frères SARL est signé.", "Vodizu Frères SARL", 0.85, 55},
    {"Offerta di Rossi, S.p.A. per il cliente.", "Rossi, S.p.A.", 0.85, 55},
    {"Invoice from Acme Inc. received.", "Acme Inc.", 0.85, 55},
    {"Invoice from Acme Corp. received.", "Acme Corp.", 0.85, 55},
    {"Vertrag mit Acme GmbH vom Montag.", "Acme GmbH", 0.85, 55},
    {"Facture de Acme Sa reçue.", "", 0, 0},
    // A legal form in capitals before the name.
    {"SAS MARBEX\n12 avenue Foch", "SAS MARBEX", 0.8, 55},
    {"Client : SA VODIZU pour le lot 2.", "", 0, 0},
    // Partner words.
    {"Devis de Lebrun & Fils pour la toiture.", "Lebrun & Fils", 0.8, 55},
    {"Devis de Lebrun &Fils pour la toiture.", "Lebrun &Fils", 0.8, 55},
    {"Lettre du cabinet Durand et Associés reçue.", "Durand et Associés", 0.8, 55},
    {"Lettre de Monsieur & Fils reçue.", "", 0, 0},
    // Activity words.
    {"Le mandat de Lebrun Immobilier expire.", "Lebrun Immobilier", 0.75, 55},
    {"Le mandat de Grand Immobilier expire.", "", 0, 0},
    {"Le camion de Lebrun Transports Logistique part.", "Lebrun Transports Logistique", 0.75, 55},
    // Head nouns.
    {"Rendez-vous au Cabinet Lefèvre demain.", "Cabinet Lefèvre", 0.8, 55},
    {"Admis au Centre hospitalier Saint-Roch hier.", "Centre hospitalier Saint-Roch", 0.8, 63},
    {"Voir l'Agence de Lyon demain.", "", 0, 0},
    {"Contrat avec la Société Marbex signé.", "Marbex", 0.8, 55},
    {"Contrat avec la société Marbex signé.", "", 0, 0},
    {"Séjour à l'Hôtel Vodizu Saint-Denis en mai.", "Hôtel Vodizu", 0.8, 55},
    {"Courrier du Cabinet Louis VODIZU reçu.", "Cabinet Louis", 0.8, 55},
    {"Le Cabinet. Vodizu a répondu.", "", 0, 0},
    {"Acte du Cabinet Moreau Avocats du 3 mai.", "Cabinet Moreau Avocats", 0.8, 55},
    {"Inscription à l'Auto-école Dupuis faite.", "Auto-école Dupuis", 0.8, 63},
    // The words after a head noun: joined by one blank or by other joiners,
    // a committee or geographic word counting only after a word that counts,
    // an agency word refused after a particle only, a firm word taken only
    // right after the name.
    {"Rendez-vous au Cabinet Direction demain.", "", 0, 0},
    {"Rendez-vous au Cabinet Direction Lefèvre demain.", "Cabinet Direction Lefèvre", 0.8, 55},
    {"Rendez-vous au Cabinet Vodizu Europe demain.", "Cabinet Vodizu Europe|Vodizu Europe", 0.8, 55},
    {"Rendez-vous au Cabinet  Lefèvre & Moreau demain.", "Cabinet  Lefèvre & Moreau", 0.8, 55},
    {"Acte du Cabinet Moreau, Avocats du 3 mai.", "Cabinet Moreau", 0.8, 55},
    {"Acte du Cabinet Moreau Vodizu Avocats du 3 mai.", "Cabinet Moreau Vodizu Avocats", 0.8, 55},
    {"Voir l'Agence Vodizu demain.", "Agence Vodizu", 0.8, 55},
    {"Voir l'Agence de Vodizu Marbex demain.", "", 0, 0},
    // A head noun in capitals after an article in capitals, in a heading in
    // capitals, is a noun of the heading; the name after "LA SOCIETE" stays.
    {"ACHTUNG: DIE PRAXIS BLEIBT AM FREITAG GESCHLOSSEN", "", 0, 0},
    {"DIE PRAXIS BLEIBT GESCHLOSSEN\nSehr geehrte Frau Weber", "", 0, 0},
    {"Liebe Patienten, DIE PRAXIS BLEIBT VOM 24.12. BIS 02.01. GESCHLOSSEN.", "", 0, 0},
    {"Bitte beachten Sie: DIE PRAXIS BLEIBT AM FREITAG GESCHLOSSEN. Wir danken Ihnen.", "", 0, 0},
    {"Heute schreibt uns DIE Praxis Vodizu aus Kiel.", "Praxis Vodizu", 0.8, 55},
    {"PRAXIS VODIZU\nSehr geehrte Frau Weber", "PRAXIS VODIZU", 0.8, 55},
    {"Termin in der Praxis Vodizu am Montag.", "Praxis Vodizu", 0.8, 55},
    {"Die Praxis Vodizu bleibt offen, sagt Frau Weber.", "Praxis Vodizu", 0.8, 55},
    {"LA SOCIETE MARBEX VOUS INFORME", "MARBEX", 0.8, 55},
    // The label of a bank field before the name stays out of it.
    {"The IBAN and BIC of Calderwood Builders Ltd are below.", "Calderwood Builders Ltd", 0.85, 55},
    // A person's name alone is no organisation.
    {"Jacques Vodizu est venu hier.", "", 0, 0},
};

TEST(OrganisationNames, TheirExamplesAndLookAlikes)
{
    for (const name_row& r : name_rows) {
        const auto found = run_family(dlib::find_organisation_names, r.text);
        EXPECT_EQ(values(found), r.expected) << r.text;
        if (!found.empty() && *r.expected != '\0') {
            EXPECT_DOUBLE_EQ(found.front().score, r.score) << r.text;
            EXPECT_EQ(found.front().priority, r.priority) << r.text;
        }
    }
}

TEST(OrganisationNames, NameStartsOverParticles)
{
    struct row
    {
        const char* text;
        const char* expected;
    };
    const row rows[] = {
        {"Offre de la part de Van Dijk Consulting reçue.", "Van Dijk Consulting"},
        {"de La Fontaine SARL\nFacture 12", "de La Fontaine SARL"},
    };
    for (const row& r : rows)
        EXPECT_EQ(values(run_family(dlib::find_organisation_names, r.text)), r.expected) << r.text;
}

TEST(OrganisationNames, NothingWhenOrganisationsAreNotEnabled)
{
    detector_options options = detector_test::all_kinds();
    options.enabled_kinds = {KIND_PERSON};
    const dlib::pii_detector detector(options, {});
    EXPECT_TRUE(run_family(dlib::find_organisation_names, "Vodizu Frères SARL", &detector).empty());
}

TEST(LineIsLowercase, CountsLettersAndCapitals)
{
    const auto lowercase = [](const std::string& text) {
        const decoded_text decoded(text, false);
        return dlib::line_is_lowercase(decoded, 0);
    };
    EXPECT_FALSE(lowercase("abcdefg"));
    EXPECT_FALSE(lowercase(""));
    EXPECT_TRUE(lowercase("AB" + std::string(38, 'a')));
    EXPECT_FALSE(lowercase("AB" + std::string(37, 'a')));
    // The line ends at a line break.
    EXPECT_TRUE(lowercase(std::string(30, 'a') + "\nABCDEFGH"));
}

// The walk that skips to the words a reading may take finds what the walk
// that reads every word finds, over texts of legal forms, partner, activity
// and head words among names and other words.
TEST(OrganisationNames, SkippingWalkFindsWhatEveryWordFinds)
{
    // The listed words alone, after a name and before one.
    std::vector<std::string> written = {"Martin & Fils", "Durand et Associes", "Rossi s.p.a.", "Vodizu S.A.",
                                        "Marbex Co.", "Acme Inc.", "Lebrun plc", "Auto-ecole Vodizu",
                                        "auto-\xC3\xA9" "cole", "vodizu sarl", "SAS MARBEX", "de la", "d'",
                                        "Saint-Roch", "Metropole"};
    for (const dlib::word_set* list : {&dlib::organisation_words(), &dlib::company_forms(),
                                       &dlib::business_activity_words(), &dlib::company_forms_ext()})
        for (const std::string_view entry : *list) {
            const std::string word(entry);
            written.insert(written.end(), {word, "Vodizu Marbex " + word, word + " Lefevre"});
        }
    const std::vector<std::string_view> names(written.begin(), written.end());
    const std::size_t found = organisation_test::compare_walks(
        dlib::find_organisation_names, dlib::find_organisation_names_word_by_word, names, 0x2545F4914F6CDD1DULL, 3000);
    EXPECT_GT(found, 300u);
}

}
