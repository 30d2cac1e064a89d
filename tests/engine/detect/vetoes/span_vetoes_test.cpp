// The span vetoes of model spans, one row per rule: identifiers, addresses,
// names and places, asked directly and through fixed-span recognizers; and
// the small position tests of the veto.
#include "engine/detect/vetoes/span_vetoes.h"

#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/vetoes/name_place_vetoes.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/frame/model_span_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
    // One case shared by the three tables of this file. The kind belongs to the question, not to
    // the answer: "MAX_ID" or "12" may be refused for one kind and pass for another, so a row says
    // nothing about kinds it does not name.
    struct veto_row
    {
        const char* text;
        const char* piece;  // the span, its first occurrence
        std::int32_t kind;
        bool vetoed;
    };

    // Asks the veto directly, without a model or a recognizer. It prepares what a rule pass would
    // supply: the decoded text, its words, a default context and an empty list of ranges. The
    // answer therefore rests on the text, the span and the kind alone.
    bool vetoed(const std::string& text, const char* piece, std::int32_t kind)
    {
        const auto detector = detector_test::make_detector();
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        const detect_context context;
        std::vector<dlib::code_point_range> ranges;
        const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
        // The first occurrence is taken, so a piece that also appears earlier in the text would
        // test the wrong place. In "Numéro 12" the number starts at byte 8 but at code point 7,
        // and the veto is asked about [7, 9).
        const std::size_t at = model_test::byte_of(text, piece, 0);
        const std::uint64_t b = model_test::code_point_of(text, at);
        const std::uint64_t e = model_test::code_point_of(text, at + std::strlen(piece));
        // Whether the text has capitalised words is worked out from the whole text, not from the
        // span. Rows such as "vodizu" depend on it: the word is vetoed as an organisation next to
        // "Voir" and "Lyon", and kept in a text written in small letters throughout.
        return dlib::vetoes_span(*detector, pass, b, e, kind, dlib::has_capital_words(decoded));
    }

    void check(const veto_row* rows, std::size_t count)
    {
        // A failing row is reported and the loop goes on, so one run shows all the rows that
        // changed. The count is passed along because the array arrives as a bare pointer.
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(vetoed(rows[k].text, rows[k].piece, rows[k].kind), rows[k].vetoed)
                << rows[k].piece << " in " << rows[k].text;
    }

    // Many of these rows turn on the one or two code points next to the span. "jd42" covers [6,
    // 10) in both "login jd42_x ok" and "login jd42_ ok". The sign at 10 is the same, and what
    // follows it at 11 decides: a letter means that the identifier was cut short, a blank does
    // not.
    TEST(span_vetoes, identifiers)
    {
        const veto_row rows[] = {
            {"login xjd42 ok", "jd42", KIND_ID, true},            // a letter before
            {"login _jd42 ok", "jd42", KIND_ID, true},            // '_' before
            {"login jd42x ok", "jd42", KIND_ID, true},            // a letter after
            {"login jd42_x ok", "jd42", KIND_ID, true},           // '_' and a letter after
            {"login jd42_ ok", "jd42", KIND_ID, false},           // '_' and a blank after
            {"login j ok", "j", KIND_ID, true},                   // one code point
            {"const AB_12_C ok", "AB_12_C", KIND_ID, true},       // constant of short groups
            {"const AB_12_CDEF ok", "AB_12_CDEF", KIND_ID, false},
            {"const jd_42 ok", "jd_42", KIND_ID, false},
            {"voir https://x", "https", KIND_ID, true},           // ':' then '/'
            {"voir jdupont:x", "jdupont", KIND_ID, true},         // ':' then a letter
            {"voir jdupont: x", "jdupont", KIND_ID, false},
            {"voir rapport.docx ici", "rapport.docx", KIND_ID, true},
            {"voir notes.txt2 ici", "notes.txt2", KIND_ID, true},  // an extension and a version
            {"voir jean.dupont ici", "jean.dupont", KIND_ID, false},
            {"voir aaaa ici", "aaaa", KIND_ID, true},              // one code point repeated
            {"voir aaa ici", "aaa", KIND_ID, false},
            {"voir CEO ici", "CEO", KIND_ID, true},                // acronym
            {"voir linux ici", "linux", KIND_ID, true},            // software
            {"voir maison ici", "maison", KIND_ID, true},          // small common word
            {"voir Maison ici", "Maison", KIND_ID, false},
            {"voir bonjour ici", "bonjour", KIND_ID, true},        // greeting
            {"voir jdupont42 ici", "jdupont42", KIND_ID, false},
        };
        check(rows, std::size(rows));
    }

    // A bare number is judged by its surroundings: "12" before "jours" or "km" is a quantity,
    // before "rue" or "Victor" a house number. A longer span is judged by its own words. In "5
    // grandes maisons" they are all common and the span falls, while one unknown word is enough to
    // keep "5 grandes Vodizu".
    TEST(span_vetoes, addresses)
    {
        const veto_row rows[] = {
            {"Norme ISO 9001 appliquée.", "9001", KIND_ADDRESS, true},
            {"Norme EN 1090-2 appliquée.", "1090-2", KIND_ADDRESS, true},
            {"Norme RFC 5322 appliquée.", "5322", KIND_ADDRESS, true},
            {"Kleinunternehmer gemäß § 19 UStG.", "19 UStG", KIND_ADDRESS, true},  // an article and its code
            {"Wohnt in 19 Ulmenweg.", "19 Ulmenweg", KIND_ADDRESS, false},
            {"Situé en 12 rue Victor Hugo.", "12", KIND_ADDRESS, false},  // "en" the preposition
            {"Numéro 12", "12", KIND_ADDRESS, true},                      // at the end of the text
            {"Numéro 12.", "12", KIND_ADDRESS, true},                     // no letter after
            {"Trajet de 12 km par jour.", "12", KIND_ADDRESS, true},
            {"Délai de 12 jours ouvrés.", "12", KIND_ADDRESS, true},
            {"Délai de 12 kmh ouvrés.", "12", KIND_ADDRESS, false},       // "kmh" no unit, no common word
            {"Il y a 12 maisons ici.", "12", KIND_ADDRESS, true},
            {"Il habite 12 Victor Hugo.", "12", KIND_ADDRESS, false},
            {"Il habite 12 rue Victor Hugo.", "12", KIND_ADDRESS, false},
            {"Voir Maison ici.", "Maison", KIND_ADDRESS, true},           // one common word
            {"Voir Rue ici.", "Rue", KIND_ADDRESS, true},                 // three letters
            {"Voir Vodizu ici.", "Vodizu", KIND_ADDRESS, false},
            {"Il habite 12 rue des Lilas.", "12 rue des Lilas", KIND_ADDRESS, false},
            {"Il y a 5 grandes maisons.", "5 grandes maisons", KIND_ADDRESS, true},
            {"Il y a 5 PDF ici.", "5 PDF", KIND_ADDRESS, true},           // an acronym counts against
            {"Il habite 5 Vodizu Lane.", "5 Vodizu Lane", KIND_ADDRESS, false},
            {"Il habite 5 grandes Vodizu.", "5 grandes Vodizu", KIND_ADDRESS, false},
            {"Il habite Calle Mayor 5.", "Calle Mayor 5", KIND_ADDRESS, false},
            {"Voir 12 ici.", "12", KIND_DATE, false},                     // other kinds pass
        };
        check(rows, std::size(rows));
    }

    // Several rules can apply to the same span, so the rows that expect false matter most: they
    // show where a rule has to stop. "CRLYFRPP" is refused after "Code SWIFT :" and kept after "Le
    // client", and "M" is refused after "Signé" but kept after "monsieur". Widening a rule tends
    // to break one of these first.
    TEST(span_vetoes, names_and_places)
    {
        const veto_row rows[] = {
            {"La valeur est null ici.", "null", KIND_PERSON, true},
            {"La valeur est undefined ici.", "undefined", KIND_ORG, true},
            {"Norme ISO 9001 appliquée.", "9001", KIND_LOCATION, true},
            {"Soit 12,5 Lyon ici.", "Lyon", KIND_LOCATION, true},          // after a decimal number
            {"Soit 12 Lyon ici.", "Lyon", KIND_LOCATION, false},
            {"Le code AB12 suit.", "AB12", KIND_PERSON, true},
            {"Le code AB-12-CD suit.", "CD", KIND_LOCATION, true},
            {"Le mot grand-mere suit.", "mere", KIND_PERSON, true},         // joined by a hyphen to a small word
            {"Le port 8080 est ouvert.", "8080", KIND_LOCATION, true},
            {"Le port: 8080 est ouvert.", "8080", KIND_LOCATION, true},
            {"Le lot 8080 est ouvert.", "8080", KIND_LOCATION, false},
            {"Le champ MAX_ID suit.", "MAX_ID", KIND_ORG, true},
            {"Le champ MAX_ID suit.", "MAX", KIND_ORG, true},               // touches '_'
            {"Le nom Dupontel suit.", "Dupont", KIND_PERSON, true},         // two letters cut off
            {"Le nom Vodizuxyz suit.", "Vodizu", KIND_PERSON, true},        // a small letter after the end
            {"Le mot Bonjourxyz suit.", "Bonj", KIND_PERSON, true},
            {"Le lieu 123 suit.", "123", KIND_LOCATION, true},               // few digits
            {"Le nom aVodizu suit.", "Vodizu", KIND_PERSON, true},           // one letter cut off
            {"Le nom LeVodizu suit.", "Le", KIND_PERSON, true},              // short word cut at its end
            {"Le X suit.", "X", KIND_ORG, true},
            {"Le X suit.", "X", KIND_PERSON, false},
            {"Voir de la suite.", "de la", KIND_PERSON, true},              // function words only
            {"Voir hypertension artérielle.", "hypertension artérielle", KIND_PERSON, true},
            {"Voir Paul CEO ici.", "Paul CEO", KIND_PERSON, true},
            {"Maison de Vodizu.", "Maison", KIND_LOCATION, true},            // capitalised common word opening a sentence
            {"Paris est belle.", "Paris", KIND_LOCATION, false},             // a large city
            {"Voir la France ici.", "France", KIND_ORG, true},
            {"Voir la France ici.", "France", KIND_LOCATION, true},
            {"Voir la France ici.", "France", KIND_PERSON, false},           // also a first name
            {"Voir la Allemagne ici.", "Allemagne", KIND_PERSON, true},
            {"Signé M. ici", "M", KIND_PERSON, true},
            {"Signé monsieur M. ici", "M", KIND_PERSON, false},
            {"Voir page 12 ici.", "page", KIND_PERSON, true},
            {"Voir Page 12 ici.", "Page", KIND_ORG, true},
            {"Signé le Docteur ici.", "Docteur", KIND_PERSON, true},         // a title without a name
            {"Il parle avec Rose demain.", "Rose", KIND_PERSON, false},      // a first name
            {"Le mur rouge Maison suit.", "Maison", KIND_PERSON, true},
            {"Le texte de Maison suit.", "Maison", KIND_PERSON, false},      // "de" is a field label
            {"Un texte par Maison suit.", "Maison", KIND_PERSON, false},     // after an authorship word
            {"Nom : Maison", "Maison", KIND_PERSON, false},                  // after a colon
            {"Voir Bonjour ici.", "Bonjour", KIND_ORG, true},                // a greeting
            {"Voir maison ici et Lyon.", "maison", KIND_PERSON, true},       // a small common word
            {"Voir Paul Vodizu ici.", "Paul Vodizu", KIND_PERSON, false},
            {"Voir Paul mange Vodizu ici.", "Paul mange Vodizu", KIND_PERSON, true},  // a small word, no particle
            {"Voir Paul de Vodizu ici.", "Paul de Vodizu", KIND_PERSON, false},
            {"Voir Saint-Jean de Luz ici.", "Saint-Jean de Luz", KIND_LOCATION, false},
            {"Voir Sparkasse ici.", "Sparkasse", KIND_ORG, false},
            {"Voir Bureau ici.", "Bureau", KIND_ORG, true},                  // one common word
            {"Voir vodizu ici et Lyon.", "vodizu", KIND_ORG, true},          // small word in a line with capitals
            {"voir vodizu ici et la.", "vodizu", KIND_ORG, false},
            {"Voir la maison Vodizu ici.", "la maison", KIND_ORG, true},
            {"Voir Acme Conseil ici.", "Acme Conseil", KIND_ORG, false},
            // Bank-code labels and the codes they announce.
            {"Code SWIFT : CRLYFRPP, titulaire : Paul", "CRLYFRPP", KIND_ORG, true},
            {"Código SWIFT: BSCHESMM; titular: Rocío", "BSCHESMM", KIND_PERSON, true},
            {"SWIFT-Code: COBADEFFXXX", "COBADEFFXXX", KIND_ORG, true},
            {"IBAN ES91 2100 0418 4502 0005 1332, BIC CAIXESBBXXX", "BIC", KIND_PERSON, true},
            {"The IBAN and BIC of Acme are below.", "BIC", KIND_ORG, true},
            {"Les actions de BIC ont monté.", "BIC", KIND_ORG, false},
            {"Le client CRLYFRPP a payé.", "CRLYFRPP", KIND_ORG, false},  // no label before the code
            // A piece of a field label, a protocol in capitals.
            {"Partita IVA 01234567890", "Partita", KIND_PERSON, true},
            {"Partita IVA 01234567890", "IVA", KIND_PERSON, true},
            {"Lieferschein-Nr.: 12, Kunden-Nr.: 77812", "Kunden", KIND_LOCATION, true},
            {"Iva Petrova a signé.", "Iva", KIND_PERSON, false},
            {"N° SS 1 85 05 78 006 084 36", "SS", KIND_PERSON, true},
            {"Madame N. Vodizu a signé.", "Vodizu", KIND_PERSON, false},
            {"Run the NTP and DNS checks.", "NTP", KIND_ORG, true},
            {"Run the Ntp checks with Vodizu.", "Ntp", KIND_ORG, false},
            // The code of law an article cites, with its number or not.
            {"Operación exenta según el art. 20 de la LIVA.", "LIVA", KIND_PERSON, true},
            {"Kleinunternehmer gemäß § 19 UStG.", "19 UStG", KIND_ORG, true},
            {"Les bureaux de CGI à Paris.", "CGI", KIND_ORG, false},
            // Departments and teams of a firm.
            {"Please send the form to the Payroll Department by Friday.", "Payroll Department", KIND_ORG, true},
            {"L'ufficio Acquisti e l'area Risorse Umane hanno approvato.", "Risorse Umane", KIND_PERSON, true},
            {"El Servicio de Atención al Cliente responde.", "Atención al Cliente", KIND_ORG, true},
            {"Meeting with the Board of Trustees on Friday.", "Board of Trustees", KIND_ORG, true},
            {"Contact Payroll Vodizu today.", "Payroll Vodizu", KIND_ORG, false},
            // Words of a heading in capitals.
            {"CLÁUSULA 5 – FORMA DE PAGO", "DE PAGO", KIND_ORG, true},
            {"ART. 7 – RECESSO E PENALI", "RECESSO E PENALI", KIND_ORG, true},
            {"VERBALE DELL'ASSEMBLEA ORDINARIA DEI SOCI", "DELL'ASSEMBLEA ORDINARIA DEI SOCI", KIND_ORG, true},
            {"LETTRE DE VODIZU", "VODIZU", KIND_ORG, false},               // a name alone
            {"CONTRAT DE BANQUE DE FRANCE", "BANQUE DE FRANCE", KIND_ORG, false},  // an organisation word
            {"Rapport de Recesso e Penali", "Recesso e Penali", KIND_ORG, false},  // no heading in capitals
            {"ART. 7 RECESSO E PENALI", "RECESSO E PENALI", KIND_ORG, true},
            {"LISTE DES MEMBRES ET MARIE DUPONT", "MARIE DUPONT", KIND_PERSON, false},  // a first name
        };
        check(rows, std::size(rows));
    }

    TEST(span_vetoes, through_the_recognizer)
    {
        using model_test::run_model;
        using model_test::summary;
        // The veto runs after the refinement, on the refined span.
        EXPECT_EQ(summary(run_model("Le code est null ici.", {{"null", "GIVEN_NAME"}})), "");
        // The span "Lyon" is harmless by itself. It falls because of the decimal number before it,
        // so the recognizer has to hand the veto the whole text and not only the span.
        EXPECT_EQ(summary(run_model("Soit 12,5 Lyon ici.", {{"Lyon", "CITY"}})), "");
        EXPECT_EQ(summary(run_model("Il habite 12 rue des Lilas.", {{"12 rue des Lilas", "STREET_ADDRESS"}})),
                  "12 rue des Lilas/ADDRESS");
        // The same label as in the case above, but a number followed by a unit. The two together
        // show that STREET_ADDRESS spans are neither all kept nor all dropped on this path.
        EXPECT_EQ(summary(run_model("Trajet de 12 km par jour.", {{"12", "STREET_ADDRESS"}})), "");
        EXPECT_EQ(summary(run_model("login xjd42 ok", {{"jd42", "USERNAME"}})), "");
        // The model marks only "Justice", and the result is the full name of the ministry. The
        // span is widened before the veto sees it, so what is judged is "Ministere de la Justice"
        // and not the single word.
        EXPECT_EQ(summary(run_model("Une lettre du Ministere de la Justice.", {{"Justice", "ORGANIZATION"}})),
                  "Ministere de la Justice/ORG");
    }

    TEST(veto_text_tests, clause_starts)
    {
        // Holds only what stands before the tested word. The same word is added to each row, so
        // the answer can depend on nothing but the signs in front.
        struct row
        {
            const char* before;
            bool starts;
        };
        const row rows[] = {
            {"", true},          {"Fin.\n", true},     {"Fin. ", true},       {"ok; ", true},
            {"« ", true},        {"(\"", true},        {"- ", true},          {"x- ", false},
            {"-", false},        {"M. ", false},       {"Mme. ", false},      {"Dr. ", false},
            {"etc. ", true},     {"de ", false},       {"12) ", true},        {"a) ", false},
            {"3. ", true},       {"1.2 ", true},       {"x 1.2 ", false},     {"1.2.3.4 ", true},
            {"1.2.3.4.5 ", false}, {"123.4 ", false},  {"| ", true},          {"! ", true},
        };
        for (const row& r : rows) {
            const std::string text = std::string(r.before) + "Maison";
            const decoded_text d(text, false);
            // "Maison" has six code points, so size() - 6 is where it starts, whatever the prefix.
            // The position has to come from the decoded text: after "« " it is 2, although the
            // prefix takes three bytes.
            EXPECT_EQ(dlib::starts_clause_at(d, d.size() - 6), r.starts) << "[" << r.before << "]";
        }
    }

    TEST(veto_text_tests, particles_initials_codes_and_words)
    {
        // The same word can be a particle for one kind and not for another, so the kind has to be
        // passed on. "de" joins the parts of a person's name but is not accepted for an
        // organisation, and "upon" is accepted for places and not for persons.
        EXPECT_TRUE(dlib::is_kind_particle(KIND_PERSON, "de"));
        EXPECT_FALSE(dlib::is_kind_particle(KIND_PERSON, "upon"));
        EXPECT_TRUE(dlib::is_kind_particle(KIND_LOCATION, "upon"));
        EXPECT_FALSE(dlib::is_kind_particle(KIND_ORG, "de"));

        // Indexes: "J" is 0, its period 1, "P" 3, "Martin" 5 to 10 and "x" 12. The first two
        // qualify for different reasons, so both are needed to cover the period and the bare
        // capital.
        const decoded_text initials("J. P Martin x", false);
        EXPECT_TRUE(dlib::is_initial(initials, {0, 1}));   // followed by a period
        EXPECT_TRUE(dlib::is_initial(initials, {3, 4}));   // one capital
        EXPECT_FALSE(dlib::is_initial(initials, {5, 11}));
        EXPECT_FALSE(dlib::is_initial(initials, {12, 13}));  // a small letter

        // The range is the part already found, and the test looks at what is joined to it. In
        // "AB-12-CD" the range [0, 2) holds only "AB", and the digits and hyphens that make it a
        // code lie outside. With [0, 8) the whole code is already inside, so the answer is false.
        struct code_row
        {
            const char* text;
            std::uint64_t a, b;
            bool code;
        };
        // Only the first element names its type. The element type of the list is deduced from it,
        // and the other braces are then read as the same struct, so the first one cannot be
        // shortened like the rest.
        for (const code_row& r : {code_row{"AB-12-CD", 0, 2, true}, {"AB-12-CD", 0, 8, false},  // nothing to extend
                                  {"AB-12-cd", 0, 2, false}, {"AB-CD", 0, 2, false}, {"x AB12", 2, 4, false}}) {
            const decoded_text d(r.text, false);
            EXPECT_EQ(dlib::has_digits_and_hyphen(d, r.a, r.b), r.code) << r.text;
        }

        // The position may be anywhere in the word, not just at its start: 3 lies inside
        // "Dupontel", 9 is the "L" of "Le". The length that counts is that of the whole word
        // around the position.
        const decoded_text words("Dupontel Le", false);
        EXPECT_FALSE(dlib::enclosing_word_is_short(words, 3));
        EXPECT_TRUE(dlib::enclosing_word_is_short(words, 9));
        // Two blanks stand before "Docteur", which starts at 11, so the search has to skip more
        // than one to reach "par". Position 0 has nothing before it and gives an empty string.
        const std::string before = "Signé par  Docteur";
        const decoded_text b(before, false);
        EXPECT_EQ(dlib::folded_word_before(before, b, 11), "par");
        EXPECT_EQ(dlib::folded_word_before(before, b, 0), "");
    }

    // Where a model name starts once a piece of the field label before it is
    // passed over: the two last words of every label of the table, joined by
    // a blank or a hyphen, before a name, against the label test asked of
    // the two words (the quick word test must never hide a label).
    TEST(span_vetoes, the_label_piece_before_a_name_follows_the_label_table)
    {
        // Only words of plain small letters are used. For these, bytes and code points are the
        // same, which is what allows the positions further down to be computed from string sizes.
        const auto letters = [](const std::string& w) {
            return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        };
        const auto detector = detector_test::make_detector();
        // Counts the cases in which a label was really passed over. Without it the loop could
        // compare nothing but unchanged positions and still succeed.
        int cut = 0;
        for (const auto& entry : field_labels()) {
            const std::string& key = entry.first;
            // The last joint separates the last word of the key. Keys of one word have none, and a
            // joint at 0 leaves no word before it, which would also make blank - 1 below
            // meaningless.
            const std::size_t blank = key.find_last_of(" -");
            if (blank == std::string::npos || blank == 0)
                continue;
            // Finds the joint before that one, to cut out the second last word. A key "partita
            // iva" has none, so the word starts at 0. In "numero de client" the joints are at 6
            // and 9, which gives "de" and "client".
            const std::size_t start = key.find_last_of(" -", blank - 1);
            const std::string prev = key.substr(start == std::string::npos ? 0 : start + 1,
                                                blank - (start == std::string::npos ? 0 : start + 1));
            const std::string last = key.substr(blank + 1);
            if (!letters(prev) || !letters(last))
                continue;
            for (const char joint : {' ', '-'}) {
                // The leading "x " keeps the label away from the start of the text, and the name
                // after it gives the function something to stop at. Both joints are tried for each
                // key, whichever one the key itself is written with.
                const std::string text = "x " + prev + joint + last + " Vodizu";
                const decoded_text decoded(text, true);
                const dlib::word_tokens words = dlib::tokenize_words(decoded);
                const detect_context context;
                std::vector<dlib::code_point_range> ranges;
                const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
                // The span starts at the last word of the label, as when a model takes it for part
                // of a name. In "x partita iva Vodizu" that is 2 + 7 + 1 = 10, and the name starts
                // at 10 + 3 + 1 = 14.
                const std::uint64_t first = 2 + prev.size() + 1;
                const std::uint64_t name = first + last.size() + 1;
                // The expected answer comes from the table itself. The last two words of a longer
                // key need not be a label of their own, and then the start of the span has to stay
                // where it was.
                const bool label = is_field_label(normalize_field_label(prev + joint + last));
                EXPECT_EQ(dlib::after_field_label_piece(pass, first, decoded.size()), label ? name : first) << text;
                cut += label ? 1 : 0;
            }
        }
        EXPECT_GT(cut, 0);
    }

    TEST(span_vetoes, the_label_piece_before_a_name)
    {
        // The span begins with the suspected piece of a label, and the third text tells where the
        // name should begin. When the third text is the same as the span, nothing may be skipped.
        struct row
        {
            const char* text;
            const char* span;
            const char* start;  // where the name starts
        };
        // Skipping needs both a label before the joint and a whole word after it. "SS" is passed
        // over after "N°" with a plain or a no-break blank, but not after "Le", and not when it is
        // only the beginning of "SSMarie" or "SS2".
        const row rows[] = {
            {"Le N° SS Marie Lefèvre", "SS Marie Lefèvre", "Marie Lefèvre"},
            {"Le N°\u00a0SS Marie Lefèvre", "SS Marie Lefèvre", "Marie Lefèvre"},
            {"E-Mail Deutsche Bank", "Mail Deutsche Bank", "Deutsche Bank"},
            {"N° SS", "SS", ""},
            {"Le SS Marie Lefèvre", "SS Marie Lefèvre", "SS Marie Lefèvre"},
            {"N° SSMarie", "SSMarie", "SSMarie"},
            {"N° SS2 Marie", "SS2 Marie", "SS2 Marie"},
        };
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            const detect_context context;
            std::vector<dlib::code_point_range> ranges;
            const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
            const std::size_t at = model_test::byte_of(text, r.span, 0);
            const std::uint64_t b = model_test::code_point_of(text, at);
            const std::uint64_t e = model_test::code_point_of(text, at + std::strlen(r.span));
            // An empty start stands for a span that is nothing but label, for which the function
            // returns the end of the span. "N° SS" has its span at [3, 5), so 5 is expected. For
            // "Le N° SS Marie Lefèvre" the span starts at 6 and the name at 9.
            const std::uint64_t expected =
                *r.start == '\0' ? e : model_test::code_point_of(text, model_test::byte_of(text, r.start, 0));
            EXPECT_EQ(dlib::after_field_label_piece(pass, b, e), expected) << r.text;
        }
    }
}

namespace
{
    // The label test without its quick word test: the text of [a, b) and
    // a period right after it, normalised and looked up.
    bool plain_field_label(const std::string& text, const decoded_text& decoded, std::uint64_t a, std::uint64_t b)
    {
        // The period belongs to the label when it directly follows, as in an abbreviation such as
        // "Nr.", so it is taken in before the lookup. At the end of the text there is no code
        // point to read, hence the bounds test first.
        if (b < decoded.size() && decoded.code_points[b] == '.')
            ++b;
        // The range is in code points but the text is cut by bytes, so both ends go through the
        // offsets. An end at size() is mapped to the length of the text.
        const std::uint64_t from = decoded.offsets[a];
        const std::uint64_t to = b < decoded.size() ? decoded.offsets[b] : text.size();
        // The limit is applied to the bytes as written, before accents and doubled blanks are
        // normalised away. It is part of the expected answer: makes_field_label has to agree on
        // ranges that are longer than the longest key, too.
        return to - from <= longest_field_label_key &&
               is_field_label(normalize_field_label(std::string_view(text).substr(from, to - from)));
    }

    // Every label of the table, its words raised, glued by '_' or with
    // blanks doubled, with a period, a name or more of a label after it,
    // and random texts: makes_field_label gives the plain answer for every
    // range from a word start to a word end or a sign.
    TEST(span_vetoes, the_field_label_test_gives_the_plain_answer)
    {
        std::vector<std::string> texts;
        // Raises the first letter of each word, or all letters when asked. A word starts at the
        // beginning and after a blank, hyphen, slash or period, so "n. client" becomes "N.
        // Client". Only a to z are touched, where the capital is 32 below.
        const auto raised = [](std::string key, bool every) {
            bool start = true;
            for (char& c : key) {
                if (start && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
                else if (every && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
                start = c == ' ' || c == '-' || c == '/' || c == '.';
            }
            return key;
        };
        // Picks the changes by remainders with different divisors, so they fall together in
        // changing combinations without trying them all. Variant 8, for example, gets "é" before
        // it and " Vodizu" after it and no other change than its raised first letters.
        int variant = 0;
        for (const auto& entry : field_labels()) {
            const std::string& key = entry.first;
            std::string written = raised(key, variant % 5 == 4);
            // Has to follow the raising of letters, because '_' does not count as a word start
            // there. Done earlier, it would leave the words after the first one in small letters.
            if (variant % 7 == 3)
                std::replace(written.begin(), written.end(), ' ', '_');
            // An accent, which the key drops: "Num\u00e9ro".
            if (const std::size_t e = written.rfind('e'); variant % 3 == 1 && e != std::string::npos)
                written.replace(e, 1, "\u00e9");
            // Doubles the blanks that are left. At variant 38 the glueing by '_' applies as well
            // and has already used them up, so the text passes through unchanged.
            if (variant % 11 == 5) {
                std::string doubled;
                for (const char c : written)
                    doubled += c == ' ' ? std::string("  ") : std::string(1, c);
                written = doubled;
            }
            // The pieces put around a label are chosen to disturb its edges: "é" melts into its
            // first word, "-Nr." may extend it to a longer label, and "N° " brings a label sign of
            // its own.
            const char* const after[] = {"", ".", " Vodizu", "-Nr.", " n\u00b0 12", ": Lef\u00e8vre"};
            const char* const before[] = {"", "x ", "Le ", "\u00e9", "N\u00b0 "};
            // The divisors are 5 for the text before and 6 for the text after, so a pair comes
            // back after 30 labels. The form in capitals also goes by 5 and therefore stands after
            // "N° ".
            texts.push_back(before[variant % std::size(before)] + written + after[variant % std::size(after)]);
            ++variant;
        }
        // Pieces are strung together without a separator of their own. That lets "Num" and "éro"
        // meet as one word, and puts signs next to each other in orders that no label of the table
        // has. Blank and hyphen are listed twice so that they are drawn more often.
        const char* const parts[] = {"Nom", "nr", "No", "n", "Kunden", "Partita", "IVA", "de", "client", "Tel",
                                     "E", "Mail", "SS", "Num", "\u00e9ro", "Pr\u00e9nom", "\u00e9", "\u00df", "12", "x", " ", " ", "-", "-", ".",
                                     "_", ":", "/", "'", "\u00a0", "\u00b0", "\u00ba", "\u2019", "\u0130"};
        // The seed is fixed and the draws are reduced with %, so the same texts come up in each
        // run and with each standard library. A text that fails can be reproduced by running the
        // test again.
        std::mt19937 random(5);
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            // The number of parts, from 1 to 8, is drawn once at the start of the loop. Changing
            // the order or number of draws changes all the texts that follow.
            for (int k = static_cast<int>(1 + random() % 8); k > 0; --k)
                text += parts[random() % std::size(parts)];
            texts.push_back(text);
        }
        // Counts the ranges that are labels by the plain test, to show at the end that the
        // comparison met enough of them.
        int labels = 0;
        for (const std::string& text : texts) {
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            const detect_context context;
            std::vector<dlib::code_point_range> ranges;
            const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            for (std::uint64_t a = 0; a < cps.size(); ++a) {
                // Only word starts are tried: a letter or digit at the beginning of the text or
                // after some other sign. This is the range makes_field_label is checked for, and a
                // start inside a word says nothing about it.
                if (!is_letter_or_digit(cps[a]) || (a > 0 && is_letter_or_digit(cps[a - 1])))
                    continue;
                // The end runs up to 60 code points on, and may equal the size of the text. Ends
                // inside a word are skipped below. In "No 12" from 0, the ends 2, 3 and 5 are
                // tried, and 1 and 4 are not.
                for (std::uint64_t b = a + 1; b <= cps.size() && b <= a + 60; ++b) {
                    if (b < cps.size() && is_letter_or_digit(cps[b]) && is_letter_or_digit(cps[b - 1]))
                        continue;
                    const bool plain = plain_field_label(text, decoded, a, b);
                    // Stops the test at the first difference, unlike the tables above, which go
                    // on. The message gives the text and the range in code points, which is enough
                    // to repeat the single call.
                    ASSERT_EQ(dlib::makes_field_label(pass, a, b), plain) << text << " [" << a << ", " << b << ")";
                    labels += plain ? 1 : 0;
                }
            }
        }
        // Agreement would mean little if both tests said no nearly all the time. The labels found
        // therefore have to outnumber the entries of the table they were made from.
        EXPECT_GT(labels, static_cast<int>(field_labels().size()));
    }
}
