// Model spans become rule candidates: fixed-span recognizers attached with
// add_recognizer report pieces of a text, and the candidates flagged
// from_model are compared, one row per case.
#include "engine/detect/frame/model_candidates.h"

#include "engine/detect/frame/model_span_words.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/vetoes/span_vetoes.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/frame/model_span_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
    using model_test::fixed_span;
    using model_test::run_model;
    using model_test::summary;

    using row = model_test::model_row;

    // A row gives its name, the text, the spans the model reports (piece of text, label, and where
    // needed a score and a kind code), the expected candidates as "text/KIND", and in some rows
    // the weight a span must reach. The weight is an inclusive bound: at 0.5 a score of 0.49 is
    // dropped and one of 0.5 stays. Many rows come in pairs that differ in one detail, such as
    // "Acme Energy", which grows over "& Power Solutions" at a score of 0.8 but not at 0.5. Keep
    // such pairs together when changing a bound.
    TEST(model_candidates, table_of_model_spans)
    {
        const row rows[] = {
            {"below the weight", "Le contrat de Paul Vodizu est signé.", {{"Paul Vodizu", "GIVEN_NAME", 0.49}}, "", 0.5},
            {"at the weight", "Le contrat de Paul Vodizu est signé.", {{"Paul Vodizu", "GIVEN_NAME", 0.5}},
             "Paul Vodizu/PERSON", 0.5},
            {"weight 0 takes all", "Le contrat de Paul Vodizu est signé.", {{"Paul Vodizu", "GIVEN_NAME", 0.05}},
             "Paul Vodizu/PERSON"},
            {"label without kind", "Le contrat de Paul Vodizu est signé.", {{"Paul Vodizu", "SOMETHING", 0.9}}, ""},
            {"kind code wins", "Le contrat de Paul Vodizu est signé.",
             {{"Paul Vodizu", "ORGANIZATION", 0.9, 0, KIND_PERSON}}, "Paul Vodizu/PERSON"},
            {"given and family name", "Le contrat de Paul Vodizu est signé.",
             {{"Paul", "GIVEN_NAME", 0.95}, {"Vodizu", "FAMILY_NAME", 0.92}}, "Paul Vodizu/PERSON"},
            {"two halves of one address", "Vive en Calle Mayor 5, 3º desde enero.",
             {{"Calle Mayor 5", "STREET_ADDRESS"}, {"3º", "STREET_ADDRESS"}}, "Calle Mayor 5, 3º/ADDRESS"},
            {"address trailing comma", "Vive en Calle Mayor 5, desde enero.", {{"Calle Mayor 5, ", "STREET_ADDRESS"}},
             "Calle Mayor 5/ADDRESS"},
            {"state code after a town", "Office in Austin, TX since May.",
             {{"Austin", "CITY"}, {"TX", "CITY"}}, "Austin/LOCATION"},
            {"sector words", "Contrat avec Acme Energy & Power Solutions hier.", {{"Acme Energy", "ORGANIZATION", 0.8}},
             "Acme Energy & Power Solutions/ORG"},
            {"no sector word", "Contrat avec Acme Energy & Vodizu Ltd hier.", {{"Acme Energy", "ORGANIZATION", 0.8}},
             "Acme Energy/ORG"},
            {"weak organisation keeps its end", "Contrat avec Acme Energy & Power Solutions hier.",
             {{"Acme Energy", "ORGANIZATION", 0.5}}, "Acme Energy/ORG"},
            {"at sign of a user name", "@jdupont42 a écrit.", {{"jdupont42", "USERNAME"}}, "@jdupont42/ID"},
            {"at sign after a letter", "mail@jdupont42 a écrit.", {{"jdupont42", "USERNAME"}}, "jdupont42/ID"},
            {"identifier glued to a word", "mailjdupont42 a écrit.", {{"jdupont42", "USERNAME"}}, ""},
            {"disabled kind code", "Le contrat de Paul Vodizu est signé.", {{"Paul Vodizu", "X", 0.9, 0, 99}}, ""},
            // Wrong kinds and borders of the usual sorts.
            {"firm written like a person", "Le contrat de Paul Vodizu SA est signé.",
             {{"Paul Vodizu SA", "GIVEN_NAME"}}, "Paul Vodizu SA/ORG"},
            {"council reported as a place", "Der Rat der Stadt Essen tagt.", {{"Stadt Essen", "CITY"}},
             "Stadt Essen/ORG"},
            {"organisation cut in a word", "Le groupe Acmecorp Industries recrute.",
             {{"Acmecorp Indus", "ORGANIZATION"}}, "Acmecorp Industries/ORG"},
            {"two halves of one name", "Nous dormons au Hotel de Paris ce soir.",
             {{"Hotel", "ORGANIZATION"}, {"Paris", "CITY"}}, "Hotel de Paris/ORG"},
            {"a veto drops a common word", "Le rapport est prêt.", {{"rapport", "ORGANIZATION"}}, ""},
            {"a common term drops an acronym", "Envoyez le PDF demain.", {{"PDF", "ORGANIZATION"}}, ""},
            // The word of a field label before a name stays out of it.
            {"label piece before a name", "Le dossier N° SS Marie Lefèvre est complet.",
             {{"SS Marie Lefèvre", "GIVEN_NAME"}}, "Marie Lefèvre/PERSON"},
            {"label piece before a firm", "Le N° SS Banque du Rhône est noté.",
             {{"SS Banque du Rhône", "ORGANIZATION"}}, "Banque du Rhône/ORG"},
            {"label piece apart from the name", "Le dossier N° SS Marie Lefèvre est complet.",
             {{"SS", "GIVEN_NAME"}, {"Marie Lefèvre", "GIVEN_NAME"}}, "Marie Lefèvre/PERSON"},
            {"label piece across a line break", "N° SS\nMarie Lefèvre a signé.", {{"SS\nMarie Lefèvre", "GIVEN_NAME"}},
             "Marie Lefèvre/PERSON"},
            {"piece of a hyphenated label", "E-Mail Deutsche Bank AG", {{"Mail Deutsche Bank AG", "ORGANIZATION"}},
             "Deutsche Bank AG/ORG"},
            {"a word before that makes no label", "Le Dr. Marie Lefèvre signe.", {{"Marie Lefèvre", "GIVEN_NAME"}},
             "Marie Lefèvre/PERSON"},
            {"first word of the name after a label", "N° SS Marie Lefèvre", {{"Marie Lefèvre", "GIVEN_NAME"}},
             "Marie Lefèvre/PERSON"},
        };
        model_test::check_rows(rows, std::size(rows));
    }

    // A name the model reads with the "SS" of "N° SS" before it is taken and
    // learned without it: "SS" is no name word of the document.
    TEST(model_candidates, the_label_piece_is_not_learned_with_the_name)
    {
        // The second line repeats "N° SS" with a number behind it instead of a name. Since one
        // person is expected in the whole text, the test also shows that this second "SS" is not
        // reported as one.
        const std::string text = "Le dossier N° SS Marie Lefèvre est complet.\nLe N° SS 1 85 05 78 006 084 36 est noté.";
        auto detector = detector_test::make_detector();
        detector->add_recognizer(
            [](const std::string& t) {
                // Given and family name apart: a name of two pieces, sure
                // enough to be learned.
                std::vector<dlib::pii_span> spans;
                // The offsets are worked out from the text the recognizer is handed, and nothing
                // is reported when the phrase is not in it, so the spans fit whatever text it is
                // called with.
                const std::size_t at = t.find("SS Marie Lefèvre");
                if (at != std::string::npos) {
                    // Span offsets count bytes, as strlen does: "SS Marie Lefèvre" is 16
                    // characters but 17 bytes, because "è" takes two. This first piece wrongly
                    // includes "SS", which is the case under test.
                    spans.push_back({at, at + std::strlen("SS Marie"), "GIVEN_NAME", 0, 0.99});
                    spans.push_back({at + std::strlen("SS Marie "), at + std::strlen("SS Marie Lefèvre"),
                                     "FAMILY_NAME", 0, 0.99});
                }
                return spans;
            },
            0.5);
        // Learning has to come before the look-ups below, which read the set it fills. The words
        // are looked up in small letters, "marie" for "Marie".
        detector->learn_document(text, {});
        EXPECT_TRUE(detector->learned_name_words.contains("marie"));
        EXPECT_FALSE(detector->learned_name_words.contains("ss"));
        std::string found;
        // Spans from detect are in bytes of the text, so substr can take them directly. The
        // rule_span candidates elsewhere in these tests count code points instead.
        for (const detected_span& s : detector->detect(text, {}))
            if (s.kind == KIND_PERSON)
                found += "[" + text.substr(s.begin, s.end - s.begin) + "]";
        EXPECT_EQ(found, "[Marie Lefèvre]");
    }

    TEST(model_candidates, spans_outside_the_text_are_ignored)
    {
        auto detector = detector_test::make_detector();
        detector->add_recognizer([](const std::string&) {
            // "Paul" is four bytes long, so the first span runs past the end, the second is
            // reversed and the third is empty. With the weight at 0.0 their scores cannot be the
            // reason they are dropped.
            return std::vector<dlib::pii_span>{{0, 10, "GIVEN_NAME", 0, 0.9}, {2, 1, "GIVEN_NAME", 0, 0.9},
                                               {2, 2, "GIVEN_NAME", 0, 0.9}};
        }, 0.0);
        const std::string text = "Paul";
        std::vector<rule_span> candidates;
        std::vector<dlib::code_point_range> hints;
        detector->run_recognizers(text, decoded_text(text, true), {}, candidates, hints);
        EXPECT_TRUE(candidates.empty());
    }

    TEST(model_candidates, scores_priorities_and_vouching)
    {
        const std::string text = "Le contrat de Paul Vodizu est signé.";
        // The joined candidate takes the lower score of its two pieces: of 0.95 and 0.92 it keeps
        // 0.92.
        const auto joined = run_model(text, {{"Paul", "GIVEN_NAME", 0.95}, {"Vodizu", "FAMILY_NAME", 0.92}});
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_DOUBLE_EQ(joined[0].score, 0.92);
        EXPECT_TRUE(joined[0].vouched);  // two pieces, both confident
        // Only the second piece changes, from 0.92 to 0.85. The pieces still join into one
        // candidate, but one hesitant piece is enough to lose the vouching.
        const auto weak_piece = run_model(text, {{"Paul", "GIVEN_NAME", 0.95}, {"Vodizu", "FAMILY_NAME", 0.85}});
        ASSERT_EQ(weak_piece.size(), 1u);
        EXPECT_FALSE(weak_piece[0].vouched);
        const auto single = run_model(text, {{"Paul Vodizu", "GIVEN_NAME", 0.95}});
        ASSERT_EQ(single.size(), 1u);
        EXPECT_FALSE(single[0].vouched);  // one piece is never vouched

        // The two scores lie on either side of the bound for a confident span: 0.75 raises the
        // priority of the kind by 10, and 0.69 leaves it as it is.
        const auto confident = run_model(text, {{"Paul Vodizu", "GIVEN_NAME", 0.75}});
        const auto hesitant = run_model(text, {{"Paul Vodizu", "GIVEN_NAME", 0.69}});
        ASSERT_EQ(confident.size(), 1u);
        ASSERT_EQ(hesitant.size(), 1u);
        EXPECT_EQ(confident[0].priority, dlib::pii_kind_priority(KIND_PERSON) + 10);
        EXPECT_EQ(hesitant[0].priority, dlib::pii_kind_priority(KIND_PERSON));
    }

    // Here run_model also gets the weight, the candidates the rules found, and in one case the
    // kind the text is known to have. It gives back the model's candidates alone, so an empty
    // summary means that the model's span was dropped while the rule's candidate still stands.
    TEST(model_candidates, rule_candidates_overrule_and_correct_the_model)
    {
        using model_test::rule_over;
        const std::string firm = "Voir Groupe Acme Conseil SA demain.";
        rule_span anchored = rule_over(firm, "Groupe Acme Conseil SA", KIND_ORG);
        anchored.anchored = true;
        // A model organisation inside an anchored one is dropped; the same
        // range and kind stays and takes the rule's score. (The refinement
        // would grow "Acme Conseil" to the whole firm here.)
        const std::string names = "Voir Alpha Vodizu Gamma demain.";
        rule_span around = rule_over(names, "Alpha Vodizu Gamma", KIND_ORG);
        around.anchored = true;
        // Run first without the rule candidate, to show that "Vodizu" is accepted by itself. The
        // empty result on the next line is then the rule's doing and not that of a veto.
        EXPECT_EQ(summary(run_model(names, {{"Vodizu", "ORGANIZATION", 0.8}})), "Vodizu/ORG");
        EXPECT_EQ(summary(run_model(names, {{"Vodizu", "ORGANIZATION", 0.8}}, 0.0, {around})), "");
        EXPECT_EQ(summary(run_model(firm, {{"Acme Conseil", "ORGANIZATION", 0.8}}, 0.0, {anchored})),
                  "Groupe Acme Conseil SA/ORG");
        const auto same = run_model(firm, {{"Groupe Acme Conseil SA", "ORGANIZATION", 0.8}}, 0.0,
                                    {[&] { rule_span a = anchored; a.score = 0.95; return a; }()});
        ASSERT_EQ(same.size(), 1u);
        EXPECT_DOUBLE_EQ(same[0].score, 0.95);
        EXPECT_EQ(same[0].priority, dlib::pii_kind_priority(KIND_ORG) + 10);  // from its own score
        // Crossing organisations: the model's is dropped.
        {
            // The model's span begins inside the rule's "Acme Conseil SA" and ends after it, at
            // "Paris", so neither range contains the other.
            const std::string t = "Voir Acme Conseil SA Paris demain.";
            rule_span a = rule_over(t, "Acme Conseil SA", KIND_ORG);
            a.anchored = true;
            EXPECT_EQ(summary(run_model(t, {{"Conseil SA Paris", "ORGANIZATION"}}, 0.0, {a})), "");
        }

        // A vouched person of the rules after a name label re-kinds the model.
        const std::string form = "Nom : Martin Lefort\nVille : Lyon";
        rule_span person = rule_over(form, "Martin Lefort", KIND_PERSON);
        person.vouched = true;
        EXPECT_EQ(summary(run_model(form, {{"Martin Lefort", "ORGANIZATION"}}, 0.0, {person})),
                  "Martin Lefort/PERSON");
        // Without the cue it stays, unless the text is known to be a name.
        const std::string plain = "Rencontre avec Martin Lefort demain.";
        rule_span plain_person = rule_over(plain, "Martin Lefort", KIND_PERSON);
        plain_person.vouched = true;
        EXPECT_EQ(summary(run_model(plain, {{"Martin Lefort", "ORGANIZATION"}}, 0.0, {plain_person})),
                  "Martin Lefort/ORG");
        EXPECT_EQ(summary(run_model(plain, {{"Martin Lefort", "ORGANIZATION"}}, 0.0, {plain_person},
                                    {KIND_PERSON, 0})),
                  "Martin Lefort/PERSON");
        // An organisation word keeps the organisation.
        const std::string shop = "Nom : Boulangerie Lefort\nVille : Lyon";
        // The cue "Nom :" and the vouched person are the same as for Martin Lefort above, so
        // "Boulangerie" alone makes the difference between PERSON and ORG.
        rule_span shop_person = rule_over(shop, "Boulangerie Lefort", KIND_PERSON);
        shop_person.vouched = true;
        EXPECT_EQ(summary(run_model(shop, {{"Boulangerie Lefort", "ORGANIZATION"}}, 0.0, {shop_person})),
                  "Boulangerie Lefort/ORG");

        // A model place inside a rule place is dropped: the rule's whole
        // place stands (else the town would be left in the clear).
        const std::string post = "Spedire a viale Verdi 181, 09124 Cagliari entro venerdì.";
        // The postcode alone and the town alone both lie inside the rule's range and are dropped,
        // while a span over exactly that range stays. The last check leaves the rule out and shows
        // that the postcode is a valid candidate when nothing covers it.
        const rule_span town = rule_over(post, "09124 Cagliari", KIND_LOCATION);
        EXPECT_EQ(summary(run_model(post, {{"09124", "POSTAL_CODE"}}, 0.0, {town})), "");
        EXPECT_EQ(summary(run_model(post, {{"Cagliari", "CITY"}}, 0.0, {town})), "");
        EXPECT_EQ(summary(run_model(post, {{"09124 Cagliari", "CITY"}}, 0.0, {town})), "09124 Cagliari/LOCATION");
        EXPECT_EQ(summary(run_model(post, {{"09124", "POSTAL_CODE"}})), "09124/LOCATION");
        // A name carried on over a dot into small letters ends at the dot;
        // an inner-dot legal form stays whole.
        const std::string file = "Relevé Boulangerie Lefèvre.backup";
        EXPECT_EQ(summary(run_model(file, {{"Boulangerie Lefèvre.backup", "ORGANIZATION"}})),
                  "Boulangerie Lefèvre/ORG");
        const std::string srl = "Fattura di Menegatti S.r.l. del mese.";
        EXPECT_EQ(summary(run_model(srl, {{"Menegatti S.r.l.", "ORGANIZATION"}})), "Menegatti S.r.l./ORG");
        // A town that is a common word stands before its postcode.
        const std::string reading = "Emily Carter\n41 King Edward Close\nReading RG1 1AA";
        // Two spans, the town and its postcode, are joined into one location. The next check
        // reports "Reading" without a postcode, and there the common word is dropped.
        EXPECT_EQ(summary(run_model(reading, {{"Reading", "CITY"}, {"RG1 1AA", "POSTAL_CODE"}})),
                  "Reading RG1 1AA/LOCATION");
        EXPECT_EQ(summary(run_model("Reading is fun.", {{"Reading", "CITY"}})), "");
        // So is one inside a rule organisation named after its town.
        const std::string council = "Il rappresentante del Comune di Verona presenta il bilancio.";
        // The kinds differ here, a model place inside a rule organisation, and the test does not
        // set the anchored flag as it did for the organisations above. The second check shows that
        // "Verona" stands when no rule covers it.
        const rule_span comune = rule_over(council, "Comune di Verona", KIND_ORG);
        EXPECT_EQ(summary(run_model(council, {{"Verona", "CITY"}}, 0.0, {comune})), "");
        EXPECT_EQ(summary(run_model(council, {{"Verona", "CITY"}})), "Verona/LOCATION");

        // A rule address takes the model's up to its floor and door.
        const std::string flat = "Vive en Calle Mayor 5, 3º izq desde enero.";
        // The rule's address begins where the model's does and ends later; in the "Gran Via" case
        // it begins earlier and ends at the same place. Both times the model's candidate takes the
        // rule's whole range, so it can grow at either end.
        EXPECT_EQ(summary(run_model(flat, {{"Calle Mayor 5", "STREET_ADDRESS"}}, 0.0,
                                    {rule_over(flat, "Calle Mayor 5, 3º izq", KIND_ADDRESS)})),
                  "Calle Mayor 5, 3º izq/ADDRESS");
        const std::string via = "Vive en Gran Via 12 desde enero.";
        EXPECT_EQ(summary(run_model(via, {{"Via 12", "STREET_ADDRESS"}}, 0.0,
                                    {rule_over(via, "Gran Via 12", KIND_ADDRESS)})),
                  "Gran Via 12/ADDRESS");
    }

    // Goes through find_spans, the whole pass, and not run_recognizers alone. The model labels the
    // firm as a given name, yet the span has to come out as an organisation. The flag also stays
    // false when no span covers exactly this text, so a missing span fails the test as a wrong
    // kind does.
    TEST(model_candidates, the_rule_pass_accepts_model_candidates)
    {
        auto detector = detector_test::make_detector();
        const std::string text = "Le dossier de la société Vodizu Freres est complet.";
        const auto spans = model_test::spans_of(text, {{"Vodizu Freres", "GIVEN_NAME", 0.9}});
        detector->add_recognizer([spans](const std::string&) { return spans; }, 0.0);
        bool found = false;
        for (const detected_span& s : detector->find_spans(text, {}))
            if (detector_test::text_of(text, s) == "Vodizu Freres")
                found = s.kind == KIND_ORG;
        EXPECT_TRUE(found);
    }

    TEST(model_span_words, floors_sector_words_and_name_cues)
    {
        // A bare number is no floor: "3" and "3." fail, while "3º", "2.ª" and "12°" pass through
        // their sign and "piso 3" through the word before it.
        struct floor_row
        {
            const char* text;
            bool floor;
        };
        for (const floor_row& r : {floor_row{"3º", true}, {"2.ª", true}, {"12°", true}, {"piso 3", true},
                                   {"Etage 2", true}, {"3", false}, {"3.", false}, {"calle", false},
                                   {"planta de treinta y un caracteres", false}}) {
            // The range passed on is in code points, so its end is d.size() and not the length of
            // the string: "3º" has two code points but three bytes.
            const decoded_text d(r.text, false);
            EXPECT_EQ(dlib::is_floor_designation(r.text, d, 0, d.size()), r.floor) << r.text;
        }

        struct cue_row
        {
            const char* before;
            bool cue;
        };
        // The word right before the colon counts, so "Ville, nom : " is a cue although another
        // label word comes first. "Xsig.ra " shows that a title has to begin at the start of a
        // word, and the empty row that a name at the very start of the text has no cue.
        for (const cue_row& r : {cue_row{"Nom : ", true}, {"Nom de famille:", true}, {"Nachname:\t", true},
                                 {"Adresse : ", false}, {"M. ", true}, {"Mme ", true}, {"Sig.ra ", true},
                                 {"Xsig.ra ", false}, {"Frau ", true}, {"le ", false}, {"", false},
                                 {"Ville, nom : ", true}}) {
            const std::string text = std::string(r.before) + "Martin";
            const decoded_text d(text, false);
            // "Martin" has six letters, so this is the code point where the name begins. Another
            // name in the text above needs another number here.
            EXPECT_EQ(dlib::name_cue_before(text, d, d.size() - 6), r.cue) << r.before;
        }

        EXPECT_TRUE(dlib::is_state_code("tx"));
        EXPECT_TRUE(dlib::is_state_code("nsw"));
        EXPECT_FALSE(dlib::is_state_code("zz"));

        struct sector_row
        {
            const char* text;  // the organisation is the first word
            const char* expected;
        };
        // The spelling decides what is taken in: "et" links in small letters but "Et" does not,
        // and "IT" counts in capitals but "It" does not. A digit stuck to the word or a second
        // space also ends the growth. The first row takes in three words and stops before "Tech".
        for (const sector_row& r : {sector_row{"Acme Energy Water Power Tech x", "Acme Energy Water Power"},
                                    {"Acme et Energie", "Acme et Energie"},
                                    {"Acme Et Energie", "Acme"},
                                    {"Acme IT", "Acme IT"},
                                    {"Acme It", "Acme"},
                                    {"Acme Energy2", "Acme"},
                                    {"Acme  Energy", "Acme"}}) {
            const decoded_text d(r.text, false);
            // The 4 is the end of "Acme" in code points, so each row has to begin with a word of
            // four letters. The result is a code point index too, and d.offsets turns it into the
            // byte offset that substr needs.
            const std::uint64_t end = dlib::extend_over_sector_words(r.text, d, 4);
            EXPECT_EQ(std::string(r.text).substr(0, d.offsets[end]), r.expected) << r.text;
        }
    }
}

namespace
{
    // Random texts of words, signs and multi-byte letters with random spans
    // of every label, byte offsets anywhere (inside a code point, past the
    // end): every candidate lies inside the text, is not empty and is
    // flagged from_model.
    TEST(model_candidates, random_spans_stay_inside_the_text)
    {
        // The space is listed twice so that it is drawn twice as often as any other part, which
        // breaks the texts into more words. Other parts still meet without a space and give glued
        // words and signs.
        const char* const parts[] = {"Paul", "Vodizu", "SA", "S.A.", "de", "la", "Banque", "Hotel", "Lyon", "12", "3º",
                                     "rue", "d'", "l'", "Stadt", "kommune", "@", "_", "-", ",", ".", "(", ")", " ", " ",
                                     "\n", "É", "ß", "Ä", "é", "Σ", "’", "&", ":", "Nom", "IT", "PDF", "x"};
        const char* const labels[] = {"GIVEN_NAME", "FAMILY_NAME", "ORGANIZATION", "CITY", "POSTAL_CODE",
                                      "STREET_ADDRESS", "USERNAME", "WEAK", "PERSON", "ORG"};
        // The fixed seed gives the same rounds in every run, so a failure can be repeated. A draw
        // added or removed anywhere below changes every case after it.
        std::mt19937 random(11);
        for (int round = 0; round < 400; ++round) {
            std::string text;
            const int count = static_cast<int>(random() % 40);
            for (int k = 0; k < count; ++k)
                text += parts[random() % std::size(parts)];
            std::vector<dlib::pii_span> spans;
            const int span_count = static_cast<int>(random() % 12);
            for (int k = 0; k < span_count; ++k) {
                // The start can lie up to two bytes past the end, and the length runs from 0 to
                // 19, so empty spans occur too. Adding 3 also keeps the divisor above zero when
                // the text is empty.
                const std::uint64_t a = random() % (text.size() + 3);
                const std::uint64_t b = a + random() % 20;
                spans.push_back({a, b, labels[random() % std::size(labels)], 0,
                                 static_cast<double>(random() % 100) / 100.0});
            }
            auto detector = detector_test::make_detector();
            detector->add_recognizer([spans](const std::string&) { return spans; }, 0.0);
            const decoded_text decoded(text, true);
            std::vector<rule_span> rules;
            // An empty text gets no rule candidate, since the draw of its begin divides by the
            // number of code points.
            if (!text.empty() && random() % 2 == 0) {
                rule_span w;
                w.begin = random() % decoded.size();
                // The length is drawn from 1 to 15 and cut at the end of the text. As begin lies
                // before that end, the rule candidate is never empty, unlike the model's spans.
                w.end = std::min<std::uint64_t>(decoded.size(), w.begin + 1 + random() % 15);
                w.kind = static_cast<std::int32_t>(1 + random() % 4);
                w.anchored = random() % 2 == 0;
                w.vouched = random() % 2 == 0;
                w.score = 0.9;
                rules.push_back(w);
            }
            // run_recognizers adds its candidates to the vector that already holds the rule's, so
            // only those from this position on are checked as the model's.
            const std::size_t before = rules.size();
            std::vector<dlib::code_point_range> hints;
            // The first field of the context is the known kind: KIND_PERSON in about half of the
            // rounds and 0, no known kind, in the others.
            detector->run_recognizers(text, decoded, {KIND_PERSON * static_cast<int>(random() % 2), 0}, rules, hints);
            for (std::size_t k = before; k < rules.size(); ++k) {
                EXPECT_LT(rules[k].begin, rules[k].end) << text;
                EXPECT_LE(rules[k].end, decoded.size()) << text;
                EXPECT_TRUE(rules[k].from_model);
            }
            // The whole pass too.
            for (const detected_span& s : detector->find_spans(text, {}))
                EXPECT_LE(s.end, text.size());
        }
    }
}

namespace
{
    // The vetoes' answers that read the text alone are settled once with
    // the spans, and the test that reads the memory is asked in each pass:
    // over random texts and spans, each settled span gets vetoes_span's own
    // answer under any memory, and a second pass that reads the kept spans
    // after person values were learned gives the candidates of a detector
    // that settles them anew with that memory.
    TEST(model_candidates, settled_veto_answers_are_those_of_the_vetoes)
    {
        const char* const parts[] = {"Paul", "Vodizu", "Dupontel", "SA", "de", "la", "Banque", "Lyon", "12", "rue",
                                     "d'", "Stadt", "@", "_", "-", ",", ".", " ", " ", "\n", "É", "é", "’", ":",
                                     "Nom", "Partita", "IVA", "France", "du", "CGI", "Payroll", "true", "x", " @x "};
        const char* const labels[] = {"GIVEN_NAME", "FAMILY_NAME", "ORGANIZATION", "CITY", "STREET_ADDRESS",
                                      "USERNAME", "PERSON", "ORG"};
        std::mt19937 random(23);
        // These count the answers that were compared, for both detectors together. Without the
        // bounds at the end the test would also pass if the random spans never led to a veto, or
        // always did.
        int vetoed = 0;
        int kept = 0;
        for (int round = 0; round < 300; ++round) {
            std::string text;
            const int count = static_cast<int>(1 + random() % 30);
            for (int k = 0; k < count; ++k)
                text += parts[random() % std::size(parts)];
            std::vector<dlib::pii_span> spans;
            const int span_count = static_cast<int>(1 + random() % 10);
            for (int k = 0; k < span_count; ++k) {
                // Here the spans are never empty as drawn: the start is at most the end of the
                // text and the length is 1 to 16. The end can still lie past the text, by up to 16
                // bytes.
                const std::uint64_t a = random() % (text.size() + 1);
                const std::uint64_t b = a + 1 + random() % 16;
                spans.push_back({a, b, labels[random() % std::size(labels)], 0, 0.5 + (random() % 50) / 100.0});
            }
            // Identifiers right after an '@', which they take in.
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
                spans.push_back({at + 1, at + 2 + (random() % 2 == 0 ? 0 : random() % 8), "USERNAME", 0, 0.9});
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            const detect_context context;
            std::vector<dlib::code_point_range> ranges;
            // Built by hand because settle_model_spans and vetoes_span are called directly here,
            // without run_recognizers around them.
            const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
            auto plain = detector_test::make_detector();
            auto learned = detector_test::make_detector();
            // About half of the word tokens become learned person values in their folded form. The
            // two detectors then differ in their memory alone, and that memory holds words which
            // do occur in the text.
            for (const dlib::word_token& w : words)
                if (random() % 2 == 0)
                    learned->learned_person_values.insert(std::string(w.folded));
            const bool capitals = dlib::has_capital_words(decoded);
            // The spans are settled once, with the detector that has learned nothing, and their
            // kept answers are then used under both memories. An answer that depended on the
            // memory must therefore not be fixed at this point.
            for (const dlib::model_span& r : dlib::settle_model_spans(*plain, pass, spans, 0.0)) {
                // An identifier takes in the '@' before it unless a letter or digit stands before
                // that sign, so the veto has to be asked about the wider range. For "@x" the begin
                // goes from 1 to 0, and for "a@x" it stays at 2. Testing begin == 1 first keeps
                // the look at begin - 2 inside the text.
                std::uint64_t begin = r.begin;
                if (r.kind == KIND_ID && begin > 0 && decoded.code_points[begin - 1] == '@' &&
                    (begin == 1 || !is_letter_or_digit(decoded.code_points[begin - 2])))
                    --begin;
                if (begin >= r.end)
                    continue;
                for (const auto* detector : {plain.get(), learned.get()}) {
                    // The two calls differ in their last argument: with capitals the answer is
                    // worked out from the text, with r.vetoes it uses what was settled with the
                    // span. Both also get the detector, whose learned values may change the
                    // answer.
                    const bool answer = dlib::vetoes_span(*detector, pass, begin, r.end, r.kind, capitals);
                    EXPECT_EQ(dlib::vetoes_span(*detector, pass, begin, r.end, r.kind, r.vetoes), answer)
                        << text << " [" << begin << ", " << r.end << ") kind " << r.kind;
                    (answer ? vetoed : kept) += 1;
                }
            }

            // Through the recognizer cache: settled in a pass without the
            // memory, read again in one with it.
            const auto recognizer = [spans](const std::string&) { return spans; };
            auto cached = detector_test::make_detector();
            cached->add_recognizer(recognizer, 0.0);
            std::vector<rule_span> first;
            std::vector<rule_span> again;
            std::vector<rule_span> fresh;
            std::vector<dlib::code_point_range> hints;
            cached->run_recognizers(text, decoded, {}, first, hints);
            // Copying the set directly changes the memory and nothing else. The next pass has the
            // same text and recognizer as the first, so it can read the spans kept from that pass
            // and has to judge them with the new memory.
            cached->learned_person_values = learned->learned_person_values;
            cached->run_recognizers(text, decoded, {}, again, hints);
            // This detector has had no recognizer until now, so it settles the spans for the first
            // time with the memory already in place. Its candidates are the measure for the cached
            // ones.
            learned->add_recognizer(recognizer, 0.0);
            learned->run_recognizers(text, decoded, {}, fresh, hints);
            // Stops the test when the counts differ, because the loop uses the index of one vector
            // to read the other. The candidates are compared in order, so the cached pass has to
            // keep the same order too.
            ASSERT_EQ(again.size(), fresh.size()) << text;
            for (std::size_t k = 0; k < again.size(); ++k) {
                EXPECT_EQ(again[k].begin, fresh[k].begin) << text;
                EXPECT_EQ(again[k].end, fresh[k].end) << text;
                EXPECT_EQ(again[k].kind, fresh[k].kind) << text;
                EXPECT_EQ(again[k].score, fresh[k].score) << text;
            }
        }
        // Both answers are asked many times.
        EXPECT_GT(vetoed, 100);
        EXPECT_GT(kept, 100);
    }
}
