// Listed organisation names taken only where case, neighbours and the words
// after them show an organisation.
#include "engine/detect/organisations/known_organisations.h"

#include <gtest/gtest.h>

#include "engine/detect/lists/word_list_catalogue.h"
#include "tests/engine/detect/organisations/organisation_test_support.h"

namespace
{

using organisation_test::run_family;
using organisation_test::values;

struct known_row
{
    const char* text;
    const char* expected;  // candidates joined by "|", "" for none
};

const known_row known_rows[] = {
    {"Nous avons écrit à Airbus hier.", "Airbus"},
    // An ordinary word at a sentence start or in a line of small letters.
    {"le lot 42 et le lot 421", ""},
    {"Nato il 1 maggio 1960 a Lecce.", ""},
    {"NATO il 1 maggio 1960 a Lecce.", "NATO"},
    // Small letters: only inside a line written in small letters.
    {"Nous avons écrit à airbus hier avec Paul.", ""},
    {"nous avons ecrit a airbus hier soir", "airbus"},
    // Connectors written out.
    {"Conseil de Bain and Company reçu.", "Bain and Company"},
    {"Conseil de Bain et Company reçu.", "Bain et Company"},
    // Addresses, paths, handles and longer words.
    {"Ecrire à contact@Airbus demain.", ""},
    {"Voir /Airbus/rapports demain.", ""},
    {"Voir le site Airbus.com demain.", ""},
    {"Voir Airbus-group demain.", ""},
    {"Voir Airbus_2 demain.", ""},
    // A street, a person, a title before the name.
    {"Il habite rue Danone à Lyon.", ""},
    {"Il habite rue\nchez Danone à Lyon.", "Danone"},
    {"Merci à Louis Danone.", ""},
    {"Lettre de M. Danone reçue.", ""},
    // Head noun or legal form before, forms and sector words after.
    {"Le Groupe Danone a publié.", "Groupe Danone"},
    {"Les comptes de Danone SAS publiés.", "Danone SAS"},
    {"Les comptes de Danone France publiés.", "Danone France"},
    {"Le service Danone IT répond.", "Danone IT"},
    {"Danone It is a firm.", "Danone"},
    // Another capitalised word after it: part of a longer name.
    {"Voici Danone Vodizu pour vous.", ""},
    {"Voici Danone Bonjour pour vous.", "Danone"},
    {"Voici Danone Mr Martin.", "Danone"},
    // "BIC" (also a firm's name) as the label of a bank field.
    {"BIC : BNPAFRPPXXX", ""},
    {"Sort code: 20-00-00, BIC: BARCGB22", ""},
    {"Code BIC : AGRIFRPP879 ; domiciliation : Quimper", ""},
    {"IBAN ES91 2100 0418 4502 0005 1332, BIC CAIXESBBXXX", ""},
    {"The IBAN and BIC of the firm are printed below.", ""},
    {"Le RIB et le BIC figurent en bas de la facture.", ""},
    {"Mon BIC est CMCIFR2A et mon IBAN commence par FR76.", ""},
    {"Le BIC de votre banque figure sur le relevé.", ""},
    {"Les actions de BIC ont monté.", "BIC"},
    {"Le Groupe BIC a publié ses comptes.", "Groupe BIC"},
    // "CGI" as the code of law an article cites.
    {"TVA non applicable, art. 293 B du CGI.", ""},
    {"Les bureaux de CGI à Paris.", "CGI"},
    // A word of a heading in capitals.
    {"CONDIZIONI GENERALI DI CONTRATTO", ""},
    {"RAPPORT ANNUEL DE GENERALI", "GENERALI"},
    {"POLIZZA GENERALI", "GENERALI"},
    {"GROUPE DANONE ET FILIALES", "GROUPE DANONE"},
};

TEST(KnownOrganisations, TheirExamplesAndLookAlikes)
{
    for (const known_row& r : known_rows) {
        const auto found = run_family(dlib::find_known_organisations, r.text);
        EXPECT_EQ(values(found), r.expected) << r.text;
        for (const auto& f : found) {
            EXPECT_DOUBLE_EQ(f.score, 0.9) << r.text;
            EXPECT_EQ(f.priority, 60) << r.text;
            EXPECT_TRUE(f.trusted) << r.text;
        }
    }
}

TEST(KnownOrganisations, ConnectorsReplacedByAmpersand)
{
    ASSERT_TRUE(dlib::known_organisations().contains("bain & company"));
    EXPECT_TRUE(dlib::is_known_organisation("bain & company"));
    EXPECT_TRUE(dlib::is_known_organisation("bain and company"));
    EXPECT_TRUE(dlib::is_known_organisation("bain et company"));
    EXPECT_TRUE(dlib::is_known_organisation("bain und company"));
    EXPECT_FALSE(dlib::is_known_organisation("bain or company"));
}

TEST(KnownOrganisations, IndexHoldsFirstWordsAndTheLongestEntry)
{
    const dlib::word_set names = dlib::make_phrase_set("groupe adp|bank of america|3m");
    const dlib::known_organisation_index index = dlib::build_known_organisation_index(names);
    EXPECT_TRUE(index.first_words.contains("groupe"));
    EXPECT_TRUE(index.first_words.contains("bank"));
    EXPECT_FALSE(index.first_words.contains("america"));
    EXPECT_EQ(index.longest, 3u);  // "3m" has the word "m" only
}

// The recognizer looks up the keys of two words and more among the
// prefixes, and takes a first word for a prefix: every first word is one,
// for the listed names and for names of connectors, digits and non-ASCII.
TEST(KnownOrganisations, EveryFirstWordIsAPrefix)
{
    const dlib::word_set odd = dlib::make_phrase_set(
        "et compagnie|and co|\xC3\xA9lectricit\xC3\xA9 de france|3m|  la  poste |x|\xE2\x80\x8Bzw\xC3\xB6lf\xFF ag|&");
    for (const dlib::word_set* names : {&dlib::known_organisations(), &odd}) {
        const dlib::known_organisation_index index = dlib::build_known_organisation_index(*names);
        EXPECT_GT(index.first_words.size(), 0u);
        for (const std::string_view first : index.first_words)
            EXPECT_TRUE(index.prefixes.contains(first)) << first;
    }
}

}
