// The final passes over accepted names: the merge of neighbouring person
// spans, the name and coordinated-name extensions, organisation acronyms,
// titles and person attributes, each keeping the interval set in step.
#include "tests/engine/detect/names/names_test_support.h"

#include "engine/detect/names/name_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace
{
    using names_test::given;
    using names_test::labelled;
    using names_test::run_final_pass;

    // These helpers write an expected span as its kind number, a colon and its text, the form that
    // labelled returns. One string comparison then covers both kind and extent.
    std::string P(const std::string& v) { return "1:" + v; }
    std::string O(const std::string& v) { return "2:" + v; }
    std::string L(const std::string& v) { return "3:" + v; }
    std::string T(const std::string& v) { return "19:" + v; }
    std::string G(const std::string& v) { return "20:" + v; }
    std::string N(const std::string& v) { return "21:" + v; }
    std::string I(const std::string& v) { return "11:" + v; }

    struct pass_case
    {
        std::string text;
        std::vector<given> spans;
        // The order counts. Spans that a pass adds come after the given ones even when they stand
        // earlier in the text, so "Marie et Paul Vodizu" expects "Paul Vodizu" first.
        std::vector<std::string> expected;
    };

    // Compares labels only, so a test that cares about score or priority has to run the pass
    // itself and look at the spans.
    void check(names_test::final_pass pass, const std::vector<pass_case>& cases)
    {
        for (const pass_case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(labelled(run_final_pass(pass, c.text, c.spans)), c.expected);
        }
    }

    TEST(final_passes, merge_of_adjacent_person_spans)
    {
        // Two spans join across a single space, not across two spaces or a line break. A surname
        // in front of the first name needs capitals, so "DUBOIS Marc" joins and "Dubois Marc" does
        // not. A place joins as a surname when its particle has a capital: "De Villiers" does, "de
        // Villiers" stays a location. "Rose" before "Dubois" stays an organisation although "Marc"
        // in the same place merges.
        check(dlib::merge_adjacent_person_spans,
              {
                  {"vu Marc Dubois hier", {{"Marc", KIND_ORG, 0.9}, {"Dubois", KIND_PERSON, 0.6}}, {P("Marc Dubois")}},
                  {"vu Marc  Dubois hier", {{"Marc", KIND_ORG}, {"Dubois", KIND_PERSON}}, {O("Marc"), P("Dubois")}},
                  {"vu Marc\nDubois hier", {{"Marc", KIND_ORG}, {"Dubois", KIND_PERSON}}, {O("Marc"), P("Dubois")}},
                  {"vu Rose Dubois hier", {{"Rose", KIND_ORG}, {"Dubois", KIND_PERSON}}, {O("Rose"), P("Dubois")}},
                  {"vu DUBOIS Marc hier", {{"DUBOIS", KIND_ORG}, {"Marc", KIND_PERSON}}, {P("DUBOIS Marc")}},
                  {"vu Dubois Marc hier", {{"Dubois", KIND_ORG}, {"Marc", KIND_PERSON}}, {O("Dubois"), P("Marc")}},
                  {"vu Marc De Villiers hier", {{"Marc", KIND_PERSON}, {"De Villiers", KIND_LOCATION}},
                   {P("Marc De Villiers")}},
                  {"vu Marc de Villiers hier", {{"Marc", KIND_PERSON}, {"de Villiers", KIND_LOCATION}},
                   {P("Marc"), L("de Villiers")}},
                  {"vu Marc Dubois Pierre hier",
                   {{"Marc", KIND_ORG}, {"Dubois", KIND_PERSON}, {"Pierre", KIND_PERSON}},
                   {P("Marc Dubois"), P("Pierre")}},
                  // A span merged into the one before it merges no further.
                  {"vu Marc Pierre De Villiers hier",
                   {{"Marc", KIND_ORG}, {"Pierre", KIND_PERSON}, {"De Villiers", KIND_LOCATION}},
                   {P("Marc Pierre"), L("De Villiers")}},
                  {"vu Pierre De Villiers", {{"Pierre", KIND_PERSON}, {"De Villiers", KIND_LOCATION}},
                   {P("Pierre De Villiers")}},
              });
        // Run apart from the table to see the score: of 0.9 and 0.6 the merged span keeps the
        // lower.
        const auto merged = run_final_pass(dlib::merge_adjacent_person_spans, "vu Marc Dubois",
                                           {{"Marc", KIND_ORG, 0.9}, {"Dubois", KIND_PERSON, 0.6}});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_NEAR(merged[0].score, 0.6, 1e-9);
    }

    // The former walk of merge_adjacent_person_spans, kept as the
    // reference: the spans sorted by begin, each with the next one when that
    // begins one space after its end. Whether such a pair merges is asked of
    // the pass over the pair alone.
    void merge_by_sorted_walk(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                              dlib::interval_set& occupied, std::vector<rule_span>& accepted)
    {
        if (accepted.size() < 2)
            return;
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        // The walk goes through sorted indexes, so the accepted list itself stays in the order it
        // was given, which the comparison later relies on.
        std::vector<std::size_t> order(accepted.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t x, std::size_t y) { return accepted[x].begin < accepted[y].begin; });
        std::vector<std::uint8_t> absorbed(accepted.size(), 0);
        std::size_t k = 0;
        while (k + 1 < order.size()) {
            // References into the list are good for the whole loop because it is shrunk only after
            // the walk.
            rule_span& a = accepted[order[k]];
            rule_span& b = accepted[order[k + 1]];
            // The bound on a.end is tested before the code point there is read. A span that
            // reaches the end of the text has no separator behind it.
            if (absorbed[order[k]] || b.begin != a.end + 1 || a.end >= cps.size() ||
                !dlib::is_space_or_nbsp(cps[a.end])) {
                ++k;
                continue;
            }
            // The pair is a copy, so the pass can change it freely, and one span left over means
            // that it merged. Since the pass itself decides on names here, this reference checks
            // the choice of neighbours and the bookkeeping, not the naming rule.
            std::vector<rule_span> pair = {a, b};
            // The set maps each begin to its end and has to describe the same two spans as the
            // list.
            dlib::interval_set alone = {{a.begin, a.end}, {b.begin, b.end}};
            dlib::merge_adjacent_person_spans(detector, pass, alone, pair);
            if (pair.size() != 1) {
                ++k;
                continue;
            }
            // Both steps are needed to keep the set in line with the list: the entry of b goes,
            // and the entry of a reaches to the end of b. For 3-7 and 8-14 one entry, 3-14,
            // remains.
            occupied.erase(b.begin);
            occupied[a.begin] = b.end;
            a.end = b.end;
            a.kind = KIND_PERSON;
            a.score = std::min(a.score, b.score);
            absorbed[order[k + 1]] = 1;
            // Steps past both halves, so the merged span is not tried with a third. After
            // positions 0 and 1 have merged, the next pair is 2 and 3.
            k += 2;
        }
        // Closes the gaps in place. kept never runs ahead of j, so no span is overwritten before
        // it has been looked at, and the survivors keep their order.
        std::size_t kept = 0;
        for (std::size_t j = 0; j < accepted.size(); ++j)
            if (!absorbed[j])
                accepted[kept++] = accepted[j];
        accepted.resize(kept);
    }

    // merge_adjacent_person_spans against the sorted walk over generated
    // texts of names, particles, capitals and places: spans over runs of
    // words and now and then over a lone blank between two, of every kind
    // that merges and one that does not, listed in random order.
    TEST(final_passes, merge_of_adjacent_spans_matches_sorted_walk)
    {
        const auto detector = detector_test::make_detector();
        std::mt19937 random(20261230);
        const std::vector<std::string> words = {"Marc", "Pierre", "Marc",  "Jean",   "DUBOIS", "Dubois", "MARTIN",
                                                "De",   "de",     "De",    "Villiers", "Van",  "Hoek",   "Rose",
                                                "Paris", "rue",   "ACME",  "hier",   "Martin", "Banque"};
        // Five of the nine joins are a single space, so neighbours that may merge come up often.
        // The others put a double space, a line break, a comma or a no-break space between them.
        const std::vector<std::string> joins = {" ", " ", " ", " ", " ", "  ", "\n", ", ", "\xc2\xa0"};
        const std::vector<std::int32_t> kinds = {KIND_PERSON, KIND_PERSON, KIND_ORG, KIND_LOCATION, KIND_ADDRESS, KIND_ID};
        for (int round = 0; round < 20000; ++round) {
            // The text, and the code point range of each word and join.
            std::string text;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
            std::uint64_t at = 0;
            // Gives 2 to 15 words.
            const std::size_t count = 2 + random() % 14;
            for (std::size_t w = 0; w < count; ++w) {
                const std::string& word = words[random() % words.size()];
                const std::string& join = joins[random() % joins.size()];
                text += word;
                // The byte length can stand for the number of code points because the words are
                // plain ASCII.
                pieces.emplace_back(at, at + word.size());
                at += word.size();
                text += join;
                // The no-break space takes two bytes but counts as one code point. Without this
                // case the later ranges would drift by one for each such join.
                const std::uint64_t join_length = join == "\xc2\xa0" ? 1 : join.size();
                pieces.emplace_back(at, at + join_length);
                at += join_length;
            }
            std::vector<rule_span> spans;
            for (std::size_t p = 0; p < pieces.size();) {
                // Words and joins alternate in the list, starting with a word, so an odd index is
                // a join.
                const bool blank = p % 2 == 1;
                // A span starts at one word in two, but at one join in eight.
                if (random() % (blank ? 8 : 2) != 0) {
                    ++p;
                    continue;
                }
                // A span over one to three words (with the joins between),
                // or over one join alone.
                const std::size_t last = blank ? p : std::min(pieces.size() - 2, p + 2 * (random() % 4 / 2));
                rule_span s;
                s.begin = pieces[p].first;
                s.end = pieces[last].second;
                s.kind = kinds[random() % kinds.size()];
                s.score = 0.5 + 0.1 * static_cast<double>(random() % 5);
                // The running number marks each span before the shuffle, so the comparison can
                // tell which of two spans was kept.
                s.priority = static_cast<std::int32_t>(spans.size());
                spans.push_back(s);
                // Going on behind the last piece keeps the spans from overlapping, so each begin
                // is a key of its own in the interval set.
                p = last + 1;
            }
            // The list handed to the pass need not be in text order. A pass that took list
            // neighbours for text neighbours would fail here.
            std::shuffle(spans.begin(), spans.end(), random);
            const names_test::pass_view view(text);
            dlib::interval_set occupied;
            for (const rule_span& s : spans)
                occupied[s.begin] = s.end;
            // The copies are taken before either walk, as both change the list and the set they
            // are given.
            std::vector<rule_span> expected = spans;
            dlib::interval_set expected_occupied = occupied;
            merge_by_sorted_walk(*detector, view.pass, expected_occupied, expected);
            dlib::merge_adjacent_person_spans(*detector, view.pass, occupied, spans);
            ASSERT_EQ(occupied, expected_occupied) << text;
            // Has to hold before the loop, which reads both lists at the same index.
            ASSERT_EQ(spans.size(), expected.size()) << text;
            // Scores are compared exactly, which works as long as the pass takes over one of the
            // two scores instead of computing a new one.
            for (std::size_t i = 0; i < spans.size(); ++i)
                ASSERT_TRUE(spans[i].begin == expected[i].begin && spans[i].end == expected[i].end &&
                            spans[i].kind == expected[i].kind && spans[i].score == expected[i].score &&
                            spans[i].priority == expected[i].priority)
                    << text << " at " << i;
        }
    }

    TEST(final_passes, name_extensions)
    {
        // A particle before the name is taken in for "Van Hoek" and "De La Brosse", but not for
        // "de Villard" or "De Villard". Across an apostrophe "MC" grows to "MC'KAY" and "Dell" to
        // "Dell'acqua", while "MCDONALD'S" and "Dell'Acqua" leave their span as it was.
        check(dlib::extend_name_spans,
              {
                  {"chez MCDONALD'S ici", {{"MCDONALD", KIND_ORG}}, {O("MCDONALD")}},
                  {"chez MC'KAY ici", {{"MC", KIND_PERSON}}, {P("MC'KAY")}},
                  {"chez Dell'acqua ici", {{"Dell", KIND_PERSON}}, {P("Dell'acqua")}},
                  {"chez Dell'Acqua ici", {{"Dell", KIND_PERSON}}, {P("Dell")}},
                  {"vu Van Hoek hier", {{"Hoek", KIND_PERSON}}, {P("Van Hoek")}},
                  {"vu de Villard hier", {{"Villard", KIND_PERSON}}, {P("Villard")}},
                  {"vu De Villard hier", {{"Villard", KIND_PERSON}}, {P("Villard")}},
                  {"vu De La Brosse hier", {{"La Brosse", KIND_PERSON}}, {P("De La Brosse")}},
                  {"vu VAN HOEK hier", {{"HOEK", KIND_PERSON}}, {P("VAN HOEK")}},
              });
    }

    TEST(final_passes, coordinated_names)
    {
        // The pass takes one argument more than run_final_pass supplies, so the lambda fills it
        // with an empty value.
        auto coordinated = [](const dlib::pii_detector& d, const dlib::rule_pass_text& p, dlib::interval_set& o,
                              std::vector<rule_span>& a) { dlib::find_coordinated_names(d, p, {}, o, a); };
        // The given span must score high enough: the same sentence yields "Marie" at 0.9 and
        // nothing at 0.5. After "et" a lone first name is added, but not the fuller "Marie
        // Durand". With "&" the company span itself grows to "Vodimar & Kestrel", whereas "Alpha
        // SA" stays closed and "Kestrel" becomes a span of its own. "Fils" after "&" adds nothing.
        const std::vector<pass_case> cases = {
            {"avec Paul Vodizu et Marie hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"avec Paul Vodizu et Marie Durand hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
            {"avec Paul Vodizu et Marie hier", {{"Paul Vodizu", KIND_PERSON, 0.5}}, {P("Paul Vodizu")}},
            {"chez Dupont & Fils hier", {{"Dupont", KIND_ORG, 0.9}}, {O("Dupont")}},
            {"chez Vodimar & Kestrel hier", {{"Vodimar", KIND_ORG, 0.9}}, {O("Vodimar & Kestrel")}},
            {"chez Alpha SA & Kestrel hier", {{"Alpha SA", KIND_ORG, 0.9}}, {O("Alpha SA"), O("Kestrel")}},
            {"avec Marie et Paul Vodizu hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            // Each coordinator on either side, and words of their shape that
            // coordinate nothing.
            {"with Paul Vodizu and Marie today", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"con Marie y Paul Vodizu hoy", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"con Paul Vodizu e Marie oggi", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"con Marie ed Paul Vodizu oggi", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"avec Paul Vodizu ou Marie hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
            {"with Marie an Paul Vodizu today", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
            {"with Paul Vodizu end Marie today", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
            {"with Marie ya Paul Vodizu today", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
        };
        for (const pass_case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(labelled(run_final_pass(coordinated, c.text, c.spans)), c.expected);
        }
    }

    TEST(final_passes, organisation_acronyms)
    {
        // The letters in brackets match the initials of the capitalised words, U, R and A, with
        // "des" passed over. The acronym becomes a span of its own behind the full name.
        const auto out = run_final_pass(dlib::extend_organisation_spans,
                                        "l'Union Régionale des Artisans (URA) a voté",
                                        {{"Union Régionale des Artisans", KIND_ORG}});
        EXPECT_EQ(labelled(out), (std::vector<std::string>{O("Union Régionale des Artisans"), O("URA")}));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].priority, 55);
        // "Banque Kestrel" has the initials B and K, so "BK" is taken while "OK" and "XY" are not.
        // With "SKN" the letters reach further than the given span: the N calls for "navigation",
        // and the name grows over "de navigation" to cover it.
        check(dlib::extend_organisation_spans,
              {
                  {"la Banque Kestrel (OK) a voté", {{"Banque Kestrel", KIND_ORG}}, {O("Banque Kestrel")}},
                  {"la Banque Kestrel (XY) a voté", {{"Banque Kestrel", KIND_ORG}}, {O("Banque Kestrel")}},
                  {"la Banque Kestrel (BK) a voté", {{"Banque Kestrel", KIND_ORG}}, {O("Banque Kestrel"), O("BK")}},
                  {"la Société Kestrel de navigation (SKN) a voté", {{"Société Kestrel", KIND_ORG}},
                   {O("Société Kestrel de navigation"), O("SKN")}},
              });
    }

    TEST(final_passes, titles_before_persons)
    {
        // A title glued to the name is cut out of the person span, so "MadameMartin" becomes
        // "Martin" and "Madame". With two titles the one nearest the name is listed first. After
        // another title "M." is read as an initial and joins the person, as in "Mme M. Lefort";
        // "Dr" has the same effect but is not reported itself. A line break may part title and
        // name, unless a full stop stands before it.
        check(dlib::find_title_spans,
              {
                  {"Lu par MadameMartin hier", {{"MadameMartin", KIND_PERSON}}, {P("Martin"), T("Madame")}},
                  {"Lu par M. et Mme Vodizu hier", {{"Vodizu", KIND_PERSON}}, {P("Vodizu"), T("Mme"), T("M.")}},
                  {"Lu par Mme M. Lefort hier", {{"Lefort", KIND_PERSON}}, {P("M. Lefort"), T("Mme")}},
                  {"Lu par Dr M. Lefort hier", {{"Lefort", KIND_PERSON}}, {P("M. Lefort")}},
                  {"Monsieur\nPaul Lefort", {{"Paul Lefort", KIND_PERSON}}, {P("Paul Lefort"), T("Monsieur")}},
                  {"Je salue Monsieur.\nPaul Lefort", {{"Paul Lefort", KIND_PERSON}}, {P("Paul Lefort")}},
                  {"Lu par M Lefort hier", {{"Lefort", KIND_PERSON}}, {P("Lefort")}},
                  {"Dear Mrs Whitfield,", {{"Whitfield", KIND_PERSON}}, {P("Whitfield"), T("Mrs")}},
                  {"Sehr geehrte Frau Müller,", {{"Müller", KIND_PERSON}}, {P("Müller"), T("Frau")}},
                  {"Gentile Sig.ra Bianchi,", {{"Bianchi", KIND_PERSON}}, {P("Bianchi"), T("Sig.ra")}},
                  {"Estimado Sr. García:", {{"García", KIND_PERSON}}, {P("García"), T("Sr.")}},
              });
    }

    TEST(final_passes, person_attributes)
    {
        // Between bars or semicolons the cells are read one after another, so "F", "francaise" and
        // "Mme" are all found, and "männlich" does not stop the reading although it gets no label.
        // With commas "F" is found but "Mme" behind it is not. In brackets "AB-1234-5" counts as
        // an identifier, while "12-3" does not. A small "f" is not taken.
        check(dlib::find_person_attributes,
              {
                  {"Paul Vodizu, francaise.", {{"Paul Vodizu", KIND_PERSON}}, {P("Paul Vodizu"), N("francaise")}},
                  {"Paul Vodizu, Paris.", {{"Paul Vodizu", KIND_PERSON}}, {P("Paul Vodizu")}},
                  {"Paul Vodizu (AB-1234-5) est venu", {{"Paul Vodizu", KIND_PERSON}},
                   {P("Paul Vodizu"), I("AB-1234-5")}},
                  {"Paul Vodizu (12-3) est venu", {{"Paul Vodizu", KIND_PERSON}}, {P("Paul Vodizu")}},
                  {"Paul Vodizu | F | francaise | Mme", {{"Paul Vodizu", KIND_PERSON}},
                   {P("Paul Vodizu"), G("F"), N("francaise"), T("Mme")}},
                  {"Paul Vodizu, F, Mme", {{"Paul Vodizu", KIND_PERSON}}, {P("Paul Vodizu"), G("F")}},
                  {"Paul Vodizu | f | x", {{"Paul Vodizu", KIND_PERSON}}, {P("Paul Vodizu")}},
                  {"Hans Müller;männlich;deutsch;Herr", {{"Hans Müller", KIND_PERSON}},
                   {P("Hans Müller"), N("deutsch"), T("Herr")}},
              });
    }
}
