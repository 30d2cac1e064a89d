// Model spans over two organisations that the rules found apart are cut at
// the joining word; alnum_runs splits a range into its words.
#include "engine/detect/organisations/joined_organisations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/frame/detector_fixture.h"

namespace
{

// One candidate handed to the splitter. The defaults describe an organisation found by a rule and
// not anchored, so a row spells out only what differs.
struct part
{
    const char* text;  // found in the sentence
    double score;
    // Copied to the candidate's anchored flag, which lets a low score count: "Beta SARL" at 0.5
    // with it is cut off, at 0.79 without it is not.
    bool trusted = false;
    // A candidate with this set is no evidence for a cut: "Alpha et Beta" stays whole although
    // both sides score 0.9.
    bool from_model = false;
    std::int32_t kind = KIND_ORG;
};

struct join_row
{
    const char* label;
    const char* text;       // the model span covers all of it
    std::int32_t kind;
    std::vector<part> parts;
    const char* expected;   // pieces joined by "|"
};

// std::string::find counts bytes while spans count code points, so the prefix is decoded and its
// code points counted. The byte offset must fall between two characters.
std::uint64_t code_points_before(const std::string& text, std::size_t bytes)
{
    return decoded_text(text.substr(0, bytes), false).size();
}

TEST(SplitJoinedOrganisations, CutsOnlyWhereTheRulesFoundBothSides)
{
    // A row whose expected text has no "|" must come back uncut. The scores 0.8 and 0.79 sit on
    // either side of the limit, and the nine code points of "gap of nine" are three blanks, "et"
    // and four blanks.
    const join_row rows[] = {
        {"two firms", "Alpha SA et Beta SARL", KIND_ORG, {{"Alpha SA", 0.8}, {"Beta SARL", 0.8}},
         "Alpha SA|Beta SARL"},
        {"one side too weak", "Alpha SA et Beta SARL", KIND_ORG, {{"Alpha SA", 0.8}, {"Beta SARL", 0.79}},
         "Alpha SA et Beta SARL"},
        {"a trusted weak side", "Alpha SA et Beta SARL", KIND_ORG,
         {{"Alpha SA", 0.8}, {"Beta SARL", 0.5, true}}, "Alpha SA|Beta SARL"},
        {"comma", "Alpha, Beta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9}}, "Alpha|Beta"},
        {"comma and et", "Alpha, et Beta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9}}, "Alpha, et Beta"},
        {"partner word", "Vodizu et Fils", KIND_ORG, {{"Vodizu", 0.9}, {"Fils", 0.9}}, "Vodizu et Fils"},
        {"form on the second only", "Alpha et Beta SA", KIND_ORG, {{"Alpha", 0.9}, {"Beta SA", 0.9}},
         "Alpha et Beta SA"},
        {"no forms", "Alpha et Beta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9}}, "Alpha|Beta"},
        {"overlapping parts", "Alpha Beta et Gamma", KIND_ORG, {{"Alpha Beta", 0.9}, {"Beta et Gamma", 0.9}},
         "Alpha Beta et Gamma"},
        {"gap of nine", "Alpha   et    Beta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9}}, "Alpha   et    Beta"},
        {"line break", "Alpha et\nBeta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9}}, "Alpha et\nBeta"},
        {"other kinds pass", "Alpha et Beta", KIND_LOCATION,
         {{"Alpha", 0.9, false, false, KIND_LOCATION}, {"Beta", 0.9, false, false, KIND_LOCATION}},
         "Alpha et Beta"},
        {"model candidates", "Alpha et Beta", KIND_ORG, {{"Alpha", 0.9}, {"Beta", 0.9, false, true}},
         "Alpha et Beta"},
        {"persons", "Jean Dupont et Marie Curie", KIND_PERSON,
         {{"Jean Dupont", 0.9, false, false, KIND_PERSON}, {"Marie Curie", 0.9, false, false, KIND_PERSON}},
         "Jean Dupont|Marie Curie"},
    };
    const auto detector = detector_test::make_detector();
    for (const join_row& r : rows) {
        // The words around the row's text keep the span off both ends of the sentence, so offsets
        // counted from the span's own start would give wrong pieces.
        const std::string text = std::string("Voir ") + r.text + ".";
        const decoded_text decoded(text, false);
        std::vector<rule_span> candidates;
        for (const part& p : r.parts) {
            // The first occurrence is taken, so a part's text must not appear earlier in the
            // sentence.
            const std::size_t at = text.find(p.text);
            ASSERT_NE(at, std::string::npos) << r.label;
            rule_span c;
            c.begin = code_points_before(text, at);
            c.end = code_points_before(text, at + std::strlen(p.text));
            c.kind = p.kind;
            c.score = p.score;
            c.anchored = p.trusted;
            c.from_model = p.from_model;
            candidates.push_back(c);
        }
        dlib::model_span span;
        span.begin = 5;
        // The end is exclusive and leaves out the full stop: "Voir Alpha, Beta." has 17 code
        // points, so the span is 5 to 16.
        span.end = decoded.size() - 1;
        span.kind = r.kind;
        // No candidate has this score, so the check below shows that pieces keep the score of the
        // model span.
        span.score = 0.7;
        std::vector<dlib::model_span> spans{span};
        // The vector is changed in place: a cut span is replaced by its pieces, which are read
        // back in order.
        dlib::split_joined_organisations(*detector, text, decoded, candidates, spans);
        std::string got;
        for (const dlib::model_span& s : spans) {
            got += (got.empty() ? "" : "|") +
                   text.substr(decoded.offsets[s.begin], decoded.offsets[s.end] - decoded.offsets[s.begin]);
            EXPECT_EQ(s.kind, r.kind) << r.label;
            EXPECT_DOUBLE_EQ(s.score, 0.7) << r.label;
        }
        EXPECT_EQ(got, r.expected) << r.label;
    }
}

TEST(AlnumRuns, KeepsInnerApostrophesAndHyphensOnly)
{
    const std::string text = "l'Acme-Beta & Co. x- 'y 42a";
    const decoded_text decoded(text, false);
    std::string got;
    for (const auto& [b, e] : dlib::alnum_runs(decoded, 0, decoded.size()))
        got += "[" + text.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]) + "]";
    // An apostrophe or hyphen stays only with a letter on both sides, so "x-" and "'y" lose
    // theirs.
    EXPECT_EQ(got, "[l'Acme-Beta][Co][x][y][42a]");
    // The range bounds the look at the next code point.
    got.clear();
    // The hyphen at 6 is the last code point in range; the "B" at 7 lies outside, so the hyphen
    // joins nothing and is dropped.
    for (const auto& [b, e] : dlib::alnum_runs(decoded, 0, 7))
        got += "[" + text.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]) + "]";
    EXPECT_EQ(got, "[l'Acme]");
}

}
