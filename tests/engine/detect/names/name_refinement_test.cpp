// The second pass over the learned models' names: kinds, borders, joins, the
// left and right edges of organisations and the split after an inner legal
// form, through fixed-span recognizers; the one-pass join against the rescan
// from the head after every join.
#include "engine/detect/names/name_refinement.h"

#include "engine/detect/organisations/organisation_left_edge.h"
#include "engine/detect/organisations/organisation_right_edge.h"
#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/frame/model_span_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    using model_test::fixed_span;
    using model_test::run_model;
    using model_test::summary;

    using row = model_test::model_row;

    void check(const row* rows, std::size_t count) { model_test::check_rows(rows, count); }

    // Each case feeds fixed model spans through the whole pass, so a row shows the combined effect
    // of kind change, border repair and joining. Many rows come in pairs that differ in one
    // detail, such as "SA" against "Sa" or a blank against a comma before "kommune"; change both
    // sides of a pair together.
    TEST(name_refinement, kinds_borders_and_joins)
    {
        // A row holds its title, the text, the spans the model reports with their labels, and the
        // expected result as text/KIND with "|" between spans. The reported label is only the
        // starting point: "Paul Vodizu SA" comes in as GIVEN_NAME and leaves as ORG.
        const row rows[] = {
            {"firm written like a person", "Le contrat de Paul Vodizu SA est signé.",
             {{"Paul Vodizu SA", "GIVEN_NAME"}}, "Paul Vodizu SA/ORG"},
            {"two-letter form in title case", "Le contrat de Paul Sa est signé.", {{"Paul Sa", "GIVEN_NAME"}},
             "Paul Sa/PERSON"},
            {"Marc Co stays a person", "Le contrat de Marc Co est signé.", {{"Marc Co", "GIVEN_NAME"}},
             "Marc Co/PERSON"},
            {"dotted form", "Le contrat de Vodizu S.A. est signé.", {{"Vodizu S.A.", "FAMILY_NAME"}},
             "Vodizu S.A./ORG"},
            {"ste is no organisation word", "Le contrat de Ste Vodizu est signé.", {{"Ste Vodizu", "GIVEN_NAME"}},
             "Ste Vodizu/PERSON"},
            {"partner word", "Le dossier de Vodizu Freres est complet.", {{"Vodizu Freres", "GIVEN_NAME"}},
             "Vodizu Freres/ORG"},
            {"council reported as a place", "Der Rat der Stadt Essen tagt.", {{"Stadt Essen", "CITY"}},
             "Stadt Essen/ORG"},
            {"municipality suffix", "Vedtak av Oslo kommune i dag.", {{"Oslo", "CITY"}}, "Oslo kommune/ORG"},
            {"suffix behind a comma", "Vedtak av Oslo, kommune i dag.", {{"Oslo", "CITY"}}, "Oslo/LOCATION"},
            {"cut inside a word", "Le groupe Acmecorp recrute.", {{"Acme", "ORGANIZATION"}}, "Acmecorp/ORG"},
            {"cut before a glued capital", "Le groupe AcmeGmbh recrute.", {{"Acme", "ORGANIZATION"}}, "Acme/ORG"},
            {"begun inside a word", "Le groupe Acmecorp Industries recrute.",
             {{"mecorp Industries", "ORGANIZATION"}}, "Acmecorp Industries/ORG"},
            {"begun inside the text's first word", "Acmecorp Industries recrute.",
             {{"mecorp Industries", "ORGANIZATION"}}, "Acmecorp Industries/ORG"},
            {"trailing small word", "Les services de Acme Conseil et du reste.",
             {{"Acme Conseil et", "ORGANIZATION"}}, "Acme Conseil/ORG"},
            {"leading article", "Voir la Banque Vodizu demain.", {{"la Banque Vodizu", "ORGANIZATION"}},
             "Banque Vodizu/ORG"},
            {"elision", "Le rapport annuel d'Arcelor Mittal est paru.", {{"d'Arcelor Mittal", "ORGANIZATION"}},
             "Arcelor Mittal/ORG"},
            {"hotel de place", "Nous dormons au Hotel de Paris ce soir.",
             {{"Hotel", "ORGANIZATION"}, {"Paris", "CITY"}}, "Hotel de Paris/ORG"},
            {"firm de place stays apart", "Nous voyons Acme de Paris ce soir.",
             {{"Acme", "ORGANIZATION"}, {"Paris", "CITY"}}, "Acme/ORG|Paris/LOCATION"},
            {"line break", "Contrat Vodizu\nLefort signé.", {{"Vodizu", "ORGANIZATION"}, {"Lefort", "ORGANIZATION"}},
             "Vodizu/ORG|Lefort/ORG"},
            {"25 blanks", "Contrat Vodizu                         Lefort signé.",
             {{"Vodizu", "ORGANIZATION"}, {"Lefort", "ORGANIZATION"}}, "Vodizu/ORG|Lefort/ORG"},
            {"24 blanks", "Contrat Vodizu                        Lefort signé.",
             {{"Vodizu", "ORGANIZATION"}, {"Lefort", "ORGANIZATION"}}, "Vodizu/ORG|Lefort/ORG"},
            {"three pieces", "Contrat Alpha Beta Gamma signé.",
             {{"Alpha", "ORGANIZATION"}, {"Beta", "ORGANIZATION"}, {"Gamma", "ORGANIZATION"}},
             "Alpha Beta Gamma/ORG"},
            {"person and partner words", "Le magasin Vodizu & Fils ouvre.",
             {{"Vodizu", "FAMILY_NAME"}, {"Fils", "ORGANIZATION"}}, "Vodizu & Fils/ORG"},
            {"place before partner words", "Le magasin Lyon & Fils ouvre.",
             {{"Lyon", "CITY"}, {"Fils", "ORGANIZATION"}}, "Lyon/LOCATION"},  // "Fils" alone is vetoed
            {"place after a firm", "Contrat avec Alpha SA, Geneve et autres.",
             {{"Alpha SA", "ORGANIZATION"}, {"Geneve", "ORGANIZATION"}}, "Alpha SA/ORG|Geneve/LOCATION"},
            {"partners after a firm", "Contrat avec Alpha SA, Partners et autres.",
             {{"Alpha SA", "ORGANIZATION"}, {"Partners", "ORGANIZATION"}}, "Alpha SA, Partners/ORG"},
            {"two firms joined by et", "Contrat entre Alpha SA et Beta SARL signé.",
             {{"Alpha SA", "ORGANIZATION"}, {"Beta SARL", "ORGANIZATION"}}, "Alpha SA/ORG|Beta SARL/ORG"},
            {"two bodies joined by und", "Vertrag zwischen Amtsgericht Bremen und Kessler Bau.",
             {{"Amtsgericht Bremen", "ORGANIZATION"}, {"Kessler Bau", "ORGANIZATION"}},
             "Amtsgericht Bremen/ORG|Kessler Bau/ORG"},
            {"partners after et", "Voir Castagnet et Associés demain.",
             {{"Castagnet", "ORGANIZATION"}, {"Associés", "ORGANIZATION"}}, "Castagnet et Associés/ORG"},
        };
        // The last rows set the rule for joining words: "et" or "und" between two complete
        // organisations keeps them apart, while "Castagnet et Associés" becomes one because the
        // second piece holds only a partner word.
        check(rows, std::size(rows));
    }

    // The left edge moves both ways. It is cut back when the model took in a person, an article or
    // heading words, and it is moved out over an organisation noun or a name particle that the
    // model left behind.
    TEST(name_refinement, organisation_left_edge)
    {
        // The cut after d' depends on what surrounds it: two words before "d'Acme" are dropped,
        // four words leave the span whole, and a small letter after the apostrophe, as in
        // "d'acme", prevents the cut.
        const row rows[] = {
            {"person before d'", "Voir Paul Vodizu d'Acme Conseil SA demain.",
             {{"Paul Vodizu d'Acme Conseil SA", "ORGANIZATION"}}, "Acme Conseil SA/ORG"},
            {"elision too far", "Voir Paul Jean Marc Martin d'Acme Conseil SA demain.",
             {{"Paul Jean Marc Martin d'Acme Conseil SA", "ORGANIZATION"}},
             "Paul Jean Marc Martin d'Acme Conseil SA/ORG"},
            {"small letter after d'", "Voir Paul Vodizu d'acme Conseil SA demain.",
             {{"Paul Vodizu d'acme Conseil SA", "ORGANIZATION"}}, "Paul Vodizu d'acme Conseil SA/ORG"},
            {"heading in capitals", "RAPPORT ANNUEL ACME SA\nLe texte suit.", {{"RAPPORT ANNUEL ACME SA", "ORGANIZATION"}},
             "ACME SA/ORG"},
            {"ministere de la", "Une lettre du Ministere de la Justice est arrivée.", {{"Justice", "ORGANIZATION"}},
             "Ministere de la Justice/ORG"},
            {"banque de", "Une note de la Banque de France est arrivée.", {{"France", "ORGANIZATION"}},
             "Banque de France/ORG"},
            {"organisation noun before", "Un avis du Cabinet Vodizu Lefort est arrivé.",
             {{"Vodizu Lefort", "ORGANIZATION"}}, "Cabinet Vodizu Lefort/ORG"},
            {"small van", "Het advies over van Dijk Holding is klaar.", {{"Dijk Holding", "ORGANIZATION"}},
             "van Dijk Holding/ORG"},
            {"small von as a preposition", "Das Angebot von Bauer Logistik GmbH liegt vor.",
             {{"Bauer Logistik GmbH", "ORGANIZATION"}}, "Bauer Logistik GmbH/ORG"},
            {"small von after a given name", "Ein Brief der Carl von Linde GmbH liegt vor.",
             {{"Linde GmbH", "ORGANIZATION"}}, "von Linde GmbH/ORG"},
            {"small von heading its line", "Kunde:\nvon Ardenne GmbH, Dresden", {{"Ardenne GmbH", "ORGANIZATION"}},
             "von Ardenne GmbH/ORG"},
            {"small de after a cut", "Contrat: de Villepin Conseil signé.", {{"Villepin Conseil", "ORGANIZATION"}},
             "de Villepin Conseil/ORG"},
            {"small de without a cut", "Voir le de Villepin Conseil signé.", {{"Villepin Conseil", "ORGANIZATION"}},
             "Villepin Conseil/ORG"},
            {"model's small de without a cut", "Il appellera au nom de Villepin Conseil demain.",
             {{"de Villepin Conseil", "ORGANIZATION"}}, "Villepin Conseil/ORG"},
            {"model's small de after a cut", "Contrat: de Villepin Conseil signé.",
             {{"de Villepin Conseil", "ORGANIZATION"}}, "de Villepin Conseil/ORG"},
            {"small de after a comma", "Contrat, de Villepin Conseil signé.", {{"Villepin Conseil", "ORGANIZATION"}},
             "Villepin Conseil/ORG"},
            {"capital De at a sentence start", "Fin. De Pierre Conseil suit.", {{"Pierre Conseil", "ORGANIZATION"}},
             "Pierre Conseil/ORG"},
            {"never glued to the span before", "Voir AlphaBeta Conseil demain.",
             {{"Alpha", "ORGANIZATION"}, {"Beta Conseil", "ORGANIZATION"}}, "AlphaBeta Conseil/ORG"},
        };
        // Small particles need support from their surroundings. "von" is taken after the given
        // name "Carl" or at the head of a line but not after "Angebot", and "de" is taken after a
        // colon but not after a comma. The same rule applies when the model itself reports the
        // "de": without a cut before it, the particle is removed again.
        check(rows, std::size(rows));
    }

    // Covers what may be added behind the last word (a closing bracket, a legal form, a full stop,
    // further name words), what is trimmed from it, and where a span that holds a legal form in
    // its middle is split in two.
    TEST(name_refinement, organisation_right_edge_split_and_trim)
    {
        // The full stop has the finest rules here. "Acme Inc." keeps its dot in mid-line, "Acme
        // Ltd." loses it at a line or text end, and "S.A." keeps it even there because of its
        // inner dot. From "Inc..." exactly one dot remains.
        const row rows[] = {
            {"closing bracket", "Voir Acme (Europe) demain.", {{"Acme (Europe", "ORGANIZATION"}},
             "Acme (Europe)/ORG"},
            {"balanced brackets", "Voir Acme (EU)) demain.", {{"Acme (EU)", "ORGANIZATION"}}, "Acme (EU)/ORG"},
            {"comma and Ltd", "Contract with Foo Co, Ltd today.", {{"Foo Co", "ORGANIZATION"}}, "Foo Co, Ltd/ORG"},
            {"comma and a town", "Contract with Foo Co, Paris today.", {{"Foo Co", "ORGANIZATION"}}, "Foo Co/ORG"},
            {"dotted abbreviation", "Contract with Acme Inc. today.", {{"Acme Inc", "ORGANIZATION"}}, "Acme Inc./ORG"},
            {"full stop after the form", "Signed for Acme Ltd.\nNext line.", {{"Acme Ltd", "ORGANIZATION"}},
             "Acme Ltd/ORG"},
            {"ampersand and initial", "Ricorda la richiesta di Menegatti & C..", {{"Menegatti & C.", "ORGANIZATION"}},
             "Menegatti & C./ORG"},
            {"full stop ending the text", "Signed for Acme Ltd.", {{"Acme Ltd.", "ORGANIZATION"}}, "Acme Ltd/ORG"},
            {"inner dot before a line end", "Contrat avec Acme S.A.\nSuite.", {{"Acme S.A", "ORGANIZATION"}},
             "Acme S.A./ORG"},
            {"group loses its dot", "Contract with Acme Group. Today.", {{"Acme Group.", "ORGANIZATION"}},
             "Acme Group/ORG"},
            {"inner dot keeps it", "Contrat avec Acme S.A. demain.", {{"Acme S.A.", "ORGANIZATION"}}, "Acme S.A./ORG"},
            {"one dot of three", "Contract with Acme Inc... today.", {{"Acme Inc...", "ORGANIZATION"}},
             "Acme Inc./ORG"},
            {"private limited", "Contract with Tata Vodizu Private Limited today.", {{"Tata Vodizu", "ORGANIZATION"}},
             "Tata Vodizu Private Limited/ORG"},
            {"private in small letters", "Contract with Tata Vodizu private Limited today.",
             {{"Tata Vodizu", "ORGANIZATION"}}, "Tata Vodizu/ORG"},
            {"legal form after", "Contrat avec Vodizu SARL demain.", {{"Vodizu", "ORGANIZATION"}}, "Vodizu SARL/ORG"},
            {"institution absorbs a name", "Les élèves du Lycee Victor Hugo partent.", {{"Lycee Victor", "ORGANIZATION"}},
             "Lycee Victor Hugo/ORG"},
            {"bare noun absorbs two words", "Admis à l'Hopital Vodizu Lefort Martin hier.",
             {{"Hopital", "ORGANIZATION"}}, "Hopital Vodizu Lefort/ORG"},
            {"file name after a bare noun", "Boulangerie Lefèvre.backup.csv", {{"Boulangerie", "ORGANIZATION"}},
             "Boulangerie Lefèvre/ORG"},
            {"split off another firm", "Contrat entre Vodizu SARL Martin SA signé.",
             {{"Vodizu SARL Martin SA", "ORGANIZATION"}}, "Vodizu SARL/ORG|Martin SA/ORG"},
            {"split off a place", "Contrat avec Acme GmbH (Berlin) signé.", {{"Acme GmbH (Berlin", "ORGANIZATION"}},
             "Acme GmbH/ORG|Berlin/LOCATION"},
            {"nothing split off", "Voir Acme SA Rapport annuel demain.", {{"Acme SA Rapport annuel", "ORGANIZATION"}},
             "Acme SA/ORG"},
            {"greeting at the left edge", "Bonjour Acme SA, voici le devis.", {{"Bonjour Acme SA", "ORGANIZATION"}},
             "Acme SA/ORG"},
            {"common word at the right edge", "Voir Acme SA merci beaucoup.", {{"Acme SA merci", "ORGANIZATION"}},
             "Acme SA/ORG"},
            {"particle before a name stays", "Voir van Dijk Holding demain.", {{"van Dijk Holding", "ORGANIZATION"}},
             "van Dijk Holding/ORG"},
            {"hyphen after the last word", "Voir Alpha Beta Gamma Delta-Omega demain.",
             {{"Alpha Beta Gamma Delta", "ORGANIZATION"}}, "Alpha Beta Gamma/ORG"},
        };
        // After an inner legal form the rest survives only if it stands as a span of its own:
        // "Martin SA" becomes a second organisation and "Berlin" a place, while "Rapport annuel"
        // is dropped.
        check(rows, std::size(rows));
    }

    // The limit bounds how far a single short span can grow, so a long run of legal forms cannot
    // be swallowed whole.
    TEST(name_refinement, right_extension_stops_after_eight_steps)
    {
        // Each step takes one legal form; the ninth is left out.
        const std::string text = "Voir Acme SA SA SA SA SA SA SA SA SA SA demain.";
        const auto out = run_model(text, {{"Acme", "ORGANIZATION"}});
        ASSERT_EQ(out.size(), 1u);
        // The text offers more forms than are taken, so it is the step limit that ends the
        // extension and not the end of the run.
        EXPECT_EQ(out[0].text, "Acme SA SA SA SA SA SA SA SA");
    }

    // The join as first written: after each join the scan starts again from
    // the head of the list.
    void join_by_rescan(const dlib::name_text& text, std::vector<dlib::model_span>& spans)
    {
        // Every join shortens the list by one, so the loop ends after at most size minus one
        // joins, plus a last scan that finds nothing.
        for (bool joined = true; joined;) {
            joined = false;
            // Written as i + 1 < size and not i < size - 1, because the unsigned subtraction would
            // wrap around on an empty list.
            for (std::size_t i = 0; i + 1 < spans.size(); ++i)
                if (dlib::joins_name_spans(text, spans[i], spans[i + 1])) {
                    dlib::join_name_spans(spans[i], spans[i + 1]);
                    // The right neighbour has just been merged into spans[i], so it must go before
                    // the next scan or its text would be held twice.
                    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    joined = true;
                    // Starting over from the head matters: the merged span may now join the one
                    // before it, which an earlier comparison had refused.
                    break;
                }
        }
    }

    // Uses the slow rescan as the reference for join_neighbour_spans, first on chosen cascades and
    // then on random lists. Both call for the same result in the same order, so a change to the
    // joining rules in joins_name_spans reaches both sides, while a mistake in the single pass
    // shows as a difference.
    TEST(name_refinement, one_pass_join_equals_the_rescan)
    {
        // Joins cascade backwards: a person joins the organisation after it
        // only once that one holds organisation words only, and a place
        // before a person joins only once the person has become an
        // organisation.
        struct piece
        {
            const char* text;
            std::int32_t kind;
            double score;
        };
        struct cascade
        {
            const char* text;
            std::vector<piece> pieces;
            std::size_t joined;  // spans left
        };
        // Pieces must be listed in text order, since each one is searched for behind the start of
        // the previous one. The first row starts with six pieces and must end with two spans; the
        // last starts with four and also ends with two.
        const cascade rows[] = {
            {"Banque Vodizu Conseil Groupe SA et Durand Freres", {{"Banque", KIND_ORG, 0.9}, {"Vodizu", KIND_PERSON, 0.8},
              {"Conseil", KIND_ORG, 0.7}, {"Groupe SA", KIND_ORG, 0.95}, {"Durand", KIND_PERSON, 0.6},
              {"Freres", KIND_ORG, 0.9}}, 2},
            {"Hotel de Paris, Acme - Beta & Fils", {{"Hotel", KIND_ORG, 0.9}, {"Paris", KIND_LOCATION, 0.8},
              {"Acme", KIND_ORG, 0.7}, {"Beta", KIND_PERSON, 0.6}, {"Fils", KIND_ORG, 0.5}}, 0},
            {"Lyon Ecole Centrale\nAlpha", {{"Lyon", KIND_LOCATION, 0.9}, {"Ecole", KIND_ORG, 0.8},
              {"Centrale", KIND_ORG, 0.7}, {"Alpha", KIND_ORG, 0.7}}, 2},
        };
        for (const cascade& c : rows) {
            const std::string t = c.text;
            const decoded_text decoded(t, false);
            const dlib::name_text text(t, decoded);
            std::vector<dlib::model_span> spans;
            std::size_t from = 0;
            for (const piece& p : c.pieces) {
                const std::size_t at = t.find(p.text, from);
                ASSERT_NE(at, std::string::npos);
                // Searching on from one byte past the last hit lets a repeated word match its next
                // occurrence. With "Banque" found at 0, the search for "Vodizu" starts at 1 and
                // hits at 7.
                from = at + 1;
                // find returns byte offsets while spans count code points, so both borders are
                // converted. The 1 is the number of model pieces the span stands for.
                spans.push_back({model_test::code_point_of(t, at), model_test::code_point_of(t, at + std::strlen(p.text)),
                                 p.kind, p.score, 1, {}});
            }
            // Both joins edit their list in place, so each gets its own copy of the same start.
            std::vector<dlib::model_span> once = spans;
            std::vector<dlib::model_span> rescan = spans;
            dlib::join_neighbour_spans(text, once);
            join_by_rescan(text, rescan);
            // This has to be an ASSERT: with lists of different length the loop below would index
            // past the end of the shorter one.
            ASSERT_EQ(once.size(), rescan.size()) << c.text;
            for (std::size_t k = 0; k < once.size(); ++k) {
                EXPECT_EQ(once[k].begin, rescan[k].begin) << c.text;
                EXPECT_EQ(once[k].end, rescan[k].end) << c.text;
                EXPECT_EQ(once[k].kind, rescan[k].kind) << c.text;
                EXPECT_EQ(once[k].score, rescan[k].score) << c.text;
                EXPECT_EQ(once[k].pieces, rescan[k].pieces) << c.text;
            }
            // A zero means that the row only compares the two joins and sets no expected count.
            if (c.joined != 0) {
                EXPECT_EQ(once.size(), c.joined) << c.text;
            }
        }

        // Random lists of short capitalised words and joining gaps.
        const char* const words[] = {"Alpha", "Banque", "Conseil", "SA", "Vodizu", "Fils", "Paris", "Hotel", "Ecole"};
        // The gaps mix ones that can join pieces with ones that keep them apart, such as the
        // newline, so a random list usually holds several runs to be joined separately.
        const char* const gaps[] = {" ", " de ", " & ", ", ", " - ", "-", "  ", " et ", "\n"};
        const std::int32_t kinds[] = {KIND_ORG, KIND_PERSON, KIND_LOCATION, KIND_ORG};
        std::mt19937 random(7);
        for (int round = 0; round < 300; ++round) {
            std::string t;
            std::vector<dlib::model_span> spans;
            // Gives 2 to 11 pieces, so there is at least one pair to test in every round.
            const int count = 2 + static_cast<int>(random() % 10);
            for (int k = 0; k < count; ++k) {
                if (k > 0)
                    t += gaps[random() % std::size(gaps)];
                // Decoding the text before and after the word is added gives its borders in code
                // points. "Alpha" at the start gets 0 to 5, and after the gap " de " the next word
                // begins at 9.
                const std::uint64_t b = decoded_text(t, false).size();
                t += words[random() % std::size(words)];
                spans.push_back({b, decoded_text(t, false).size(), kinds[random() % std::size(kinds)],
                                 0.5 + 0.01 * static_cast<double>(random() % 50), 1, {}});
            }
            const decoded_text decoded(t, false);
            const dlib::name_text text(t, decoded);
            std::vector<dlib::model_span> once = spans;
            std::vector<dlib::model_span> rescan = spans;
            dlib::join_neighbour_spans(text, once);
            join_by_rescan(text, rescan);
            ASSERT_EQ(once.size(), rescan.size()) << t;
            for (std::size_t k = 0; k < once.size(); ++k) {
                EXPECT_EQ(once[k].end, rescan[k].end) << t;
                EXPECT_EQ(once[k].kind, rescan[k].kind) << t;
                EXPECT_EQ(once[k].pieces, rescan[k].pieces) << t;
            }
        }
    }

    // Runs the whole refinement and not just the join, so the merged values must also come through
    // the edge steps unchanged.
    TEST(name_refinement, joined_pieces_keep_the_lowest_score)
    {
        const std::string t = "Contrat Alpha Beta Gamma signé.";
        const decoded_text decoded(t, false);
        // The borders are code points in the text above: "Alpha" is 8 to 13, "Beta" 14 to 18 and
        // "Gamma" 19 to 24, with one blank between neighbours. The middle span already stands for
        // two pieces.
        std::vector<dlib::model_span> spans = {{8, 13, KIND_ORG, 0.9, 1, {}},
                                               {14, 18, KIND_ORG, 0.6, 2, {}},
                                               {19, 24, KIND_ORG, 0.8, 1, {}}};
        auto detector = detector_test::make_detector();
        dlib::refine_name_spans(*detector, t, decoded, spans);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].begin, 8u);
        EXPECT_EQ(spans[0].end, 24u);
        // The lowest of 0.9, 0.6 and 0.8 is kept, so a joined name is never rated above its
        // weakest part.
        EXPECT_DOUBLE_EQ(spans[0].score, 0.6);
        // The piece counts are added up: 1 + 2 + 1 gives 4, so a span that was already joined
        // keeps its weight.
        EXPECT_EQ(spans[0].pieces, 4);
    }

    TEST(name_refinement, edge_tests)
    {
        struct line_row
        {
            const char* text;
            bool caps;
        };
        // The first element names its type so that the braced list can be deduced; the others then
        // need only braces. Capitals alone do not set the flag: the three-word heading does, while
        // "ACME" and the line "ACME SA" above small text do not.
        for (const line_row& r : {line_row{"RAPPORT ANNUEL ACME", true}, {"Rapport annuel Acme", false},
                                  {"ACME", false}, {"ACME SA\nle texte suit ici en minuscules", false}}) {
            const decoded_text d(r.text, false);
            const dlib::name_text text(r.text, d);
            EXPECT_EQ(dlib::make_organisation_edge_frame(text, 0, d.size(), 0).caps_line, r.caps) << r.text;
        }

        struct cut_row
        {
            const char* before;
            bool cut;
        };
        // The start of the text counts as a cut, and so does a line break with a blank after it.
        // Among words the answer depends on which one it is: "avec" and "joined" count, "voir"
        // does not.
        for (const cut_row& r : {cut_row{"", true}, {"x\n ", true}, {"avec ", true}, {"joined ", true},
                                 {"voir ", false}, {"(", true}, {"a, ", true}}) {
            const std::string t = std::string(r.before) + "de";
            const decoded_text d(t, false);
            // "de" is always the last two code points, so size minus 2 is where it begins: "x\n
            // de" has five, and the position is 3.
            EXPECT_EQ(dlib::follows_cut(dlib::name_text(t, d), d.size() - 2), r.cut) << r.before;
        }
    }
}
