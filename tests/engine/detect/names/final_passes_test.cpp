// The final passes over accepted names: the merge of neighbouring person
// spans, the name and coordinated-name extensions, organisation acronyms,
// titles and person attributes, each keeping the interval set in step.
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

namespace
{
    using names_test::given;
    using names_test::labelled;
    using names_test::run_final_pass;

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
        std::vector<std::string> expected;
    };

    void check(names_test::final_pass pass, const std::vector<pass_case>& cases)
    {
        for (const pass_case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(labelled(run_final_pass(pass, c.text, c.spans)), c.expected);
        }
    }

    TEST(final_passes, merge_of_adjacent_person_spans)
    {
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
              });
        const auto merged = run_final_pass(dlib::merge_adjacent_person_spans, "vu Marc Dubois",
                                           {{"Marc", KIND_ORG, 0.9}, {"Dubois", KIND_PERSON, 0.6}});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_NEAR(merged[0].score, 0.6, 1e-9);
    }

    TEST(final_passes, name_extensions)
    {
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
        auto coordinated = [](const dlib::pii_detector& d, const dlib::rule_pass_text& p, dlib::interval_set& o,
                              std::vector<rule_span>& a) { dlib::find_coordinated_names(d, p, {}, o, a); };
        const std::vector<pass_case> cases = {
            {"avec Paul Vodizu et Marie hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
            {"avec Paul Vodizu et Marie Durand hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu")}},
            {"avec Paul Vodizu et Marie hier", {{"Paul Vodizu", KIND_PERSON, 0.5}}, {P("Paul Vodizu")}},
            {"chez Dupont & Fils hier", {{"Dupont", KIND_ORG, 0.9}}, {O("Dupont")}},
            {"chez Vodimar & Kestrel hier", {{"Vodimar", KIND_ORG, 0.9}}, {O("Vodimar & Kestrel")}},
            {"chez Alpha SA & Kestrel hier", {{"Alpha SA", KIND_ORG, 0.9}}, {O("Alpha SA"), O("Kestrel")}},
            {"avec Marie et Paul Vodizu hier", {{"Paul Vodizu", KIND_PERSON, 0.9}}, {P("Paul Vodizu"), P("Marie")}},
        };
        for (const pass_case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(labelled(run_final_pass(coordinated, c.text, c.spans)), c.expected);
        }
    }

    TEST(final_passes, organisation_acronyms)
    {
        const auto out = run_final_pass(dlib::extend_organisation_spans,
                                        "l'Union Régionale des Artisans (URA) a voté",
                                        {{"Union Régionale des Artisans", KIND_ORG}});
        EXPECT_EQ(labelled(out), (std::vector<std::string>{O("Union Régionale des Artisans"), O("URA")}));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].priority, 55);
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
