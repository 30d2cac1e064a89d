// Listed organisation names taken only where case, neighbours and the words
// after them show an organisation.
#include "engine/detect/organisations/known_organisations.h"

#include <gtest/gtest.h>

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The connectors as they were first told, by comparing the whole word with
// each: the reference for is_name_connector, which reads the length first.
bool former_name_connector(std::string_view folded)
{
    return folded == "and" || folded == "et" || folded == "und" || folded == "y" || folded == "e";
}

// Every word of up to four bytes over the letters of the connectors, a
// letter next to them, a blank and a byte beyond ASCII, and the words that
// hold a connector inside.
TEST(KnownOrganisations, ConnectorsAsFormerlyTold)
{
    const std::string alphabet = std::string("ademntuy \xC3") + '\0';
    std::vector<std::string> words = {"", "ande", "aand", "etc", "undo", "ye", "ey", "AND", "Et"};
    std::vector<std::string> last = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& w : last)
            for (const char c : alphabet)
                longer.push_back(w + c);
        words.insert(words.end(), longer.begin(), longer.end());
        last = std::move(longer);
    }
    std::size_t connectors = 0;
    for (const std::string& w : words) {
        ASSERT_EQ(dlib::is_name_connector(w), former_name_connector(w)) << w;
        connectors += former_name_connector(w) ? 1 : 0;
    }
    EXPECT_EQ(connectors, 5u);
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

// The search for the longest listed name from a word as the recognizer
// wrote it before it looked a one-word name up by the word's list flags,
// built its keys from the second word on and asked the prefix tables before
// joining the words: the reference for longest_known_name.
dlib::known_name_match former_longest_name(std::string_view utf8, const decoded_text& decoded,
                                           const std::vector<dlib::word_token>& words, std::size_t i)
{
    static const dlib::known_organisation_index index = dlib::build_known_organisation_index(dlib::known_organisations());
    const std::size_t n = words.size();
    const dlib::word_token& w = words[i];
    const auto phrase = [&](std::uint64_t b, std::uint64_t e) {
        return fold_text(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]));
    };
    const auto gap_code_point = [](std::uint32_t c) {
        return dlib::is_blank(c) || c == '&' || c == '\'' || c == '+' || dlib::is_hyphen(c) || c == 0x2019 ||
               c == 0x02BC || dlib::is_digit(c);
    };
    dlib::known_name_match best;
    std::string key;
    for (std::size_t m = 1; m <= index.longest && i + m <= n; ++m) {
        const dlib::word_token& l = words[i + m - 1];
        if (m >= 2) {
            const std::uint64_t gs = words[i + m - 2].end;
            if (l.begin <= gs || l.begin - gs > 3 || !dlib::gap_holds_only(decoded, gs, l.begin, gap_code_point))
                break;
        }
        if (m == 1 || !dlib::is_name_connector(l.folded)) {
            if (m > 1)
                key += ' ';
            key += l.folded;
            if (m > 1 && !index.prefixes.contains(key))
                break;
        }
        std::uint64_t p = l.end;
        if (char_at(decoded, p) == 0x20)
            ++p;
        std::uint64_t q = p;
        while (q < decoded.size() && dlib::is_digit(decoded.code_points[q]))
            ++q;
        if (q > p && dlib::is_known_organisation(phrase(w.begin, q)))
            best = {m, q};
        else if (dlib::is_known_organisation(m == 1 ? std::string(w.folded) : phrase(w.begin, l.end)))
            best = {m, l.end};
    }
    return best;
}

TEST(KnownOrganisations, LongestNameAsFormerlySearched)
{
    const std::vector<std::string_view> names(dlib::known_organisations().begin(), dlib::known_organisations().end());
    organisation_test::text_generator g{{0x9E3779B97F4A7C15ULL}};
    std::size_t found = 0;
    std::size_t turned_away = 0;
    std::string key;
    for (int round = 0; round < 400; ++round) {
        const std::string text = g.text(names);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        // Once with no word's list flags worked out, then with those of
        // every other word worked out (a name may be read from either).
        for (const bool flagged : {false, true}) {
            if (flagged)
                for (std::size_t i = 0; i < words.size(); i += 2)
                    dlib::list_flags(words[i]);
            for (std::size_t i = 0; i < words.size(); ++i) {
                const dlib::known_name_match former = former_longest_name(text, decoded, words, i);
                const dlib::known_name_match now = dlib::longest_known_name(text, decoded, words, i, key);
                ASSERT_EQ(now.words, former.words) << text << " word " << i << (flagged ? " flagged" : "");
                ASSERT_EQ(now.end, former.end) << text << " word " << i << (flagged ? " flagged" : "");
                found += former.words > 1 ? 1 : 0;
                // The quick test that the walk asks first never turns away
                // a word that opens a listed name.
                if (dlib::opens_no_known_name(decoded, words, i)) {
                    ASSERT_EQ(former.words, 0u) << text << " word " << i << (flagged ? " flagged" : "");
                    ++turned_away;
                }
            }
        }
    }
    EXPECT_GT(found, 100u);  // names of several words are met
    EXPECT_GT(turned_away, 100u);
}

}
