// Persons, titles, nationalities and genders through mvt_process: found by
// "detect", replaced by "anonymize_text" in five languages, and given back
// byte for byte by "restore_text".
#include "engine/interface/morvantel_engine.h"

#include "foundation/json.h"
#include "tests/support/engine_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using morvantel::json;

namespace
{
    // Each engine here is created with this key and a literal length of 32, so the array must keep
    // 32 bytes.
    const unsigned char key[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                   2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

    // One line per language, then a French line with an alias after "dit". The expected spans and
    // the originals searched for below quote pieces of this text, so a change here has to be made
    // there too.
    const std::string letter =
        "Madame Jeanne Vodizu, nationalité : française, sexe : F, est venue.\n"
        "Dear Mrs Whitfield, I met John Kestrelton yesterday; he is a British citizen.\n"
        "Sehr geehrte Frau Müller, Hans Brenneisen hat angerufen.\n"
        "Gentile Sig.ra Bianchi, ho visto Giuseppe Ravanelli ieri.\n"
        "Estimado Sr. García, hemos visto a Carlos Mendizábal ayer.\n"
        "Paul Vodizu, dit Bébert.\n";

    // Keeps the type and text of each span in the order of the reply; positions are dropped. A
    // failed call is reported with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function
    // that returns a value.
    std::vector<std::pair<std::string, std::string>> detected(mvt_engine* engine, const std::string& text)
    {
        json request = json::empty_object();
        request["operation"] = json("detect");
        const auto reply = morvantel::testing::process(engine, request, text);
        EXPECT_TRUE(reply.ok) << reply.error;
        std::vector<std::pair<std::string, std::string>> out;
        // A span without one of these members gives an empty string, which matches no expected
        // pair and so fails in the caller.
        for (const json& s : reply.result.member("spans").items())
            out.emplace_back(s.member("type").string_or(""), s.member("text").string_or(""));
        return out;
    }
}

TEST(PersonRoad, DetectFindsPersonsAndTheirAttributes)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    const auto spans = detected(engine, letter);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TITLE", "Madame"},       {"PERSON", "Jeanne Vodizu"},   {"NATIONALITY", "française"},
        {"GENDER", "F"},           {"TITLE", "Mrs"},              {"PERSON", "Whitfield"},
        {"PERSON", "John Kestrelton"}, {"NATIONALITY", "British"}, {"TITLE", "Frau"},
        {"PERSON", "Müller"},      {"PERSON", "Hans Brenneisen"}, {"TITLE", "Sig.ra"},
        {"PERSON", "Bianchi"},     {"PERSON", "Giuseppe Ravanelli"}, {"TITLE", "Sr."},
        {"PERSON", "García"},      {"PERSON", "Carlos Mendizábal"}, {"PERSON", "Paul Vodizu"},
        {"PERSON", "Bébert"},
    };
    // The two loops compare the lists as sets: nothing missing, then nothing extra. Order and
    // repeats do not count, so a second {"TITLE", "Frau"} would still pass.
    for (const auto& e : expected)
        EXPECT_NE(std::find(spans.begin(), spans.end(), e), spans.end()) << e.first << " " << e.second;
    for (const auto& s : spans)
        EXPECT_NE(std::find(expected.begin(), expected.end(), s), expected.end())
            << "not expected: " << s.first << " " << s.second;
    mvt_destroy(engine);
}

TEST(PersonRoad, AnonymizeAndRestoreGiveTheTextBack)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    for (const bool tags : {true, false}) {
        SCOPED_TRACE(tags);
        const auto a = morvantel::testing::anonymize_text(engine, letter, tags);
        ASSERT_TRUE(a.ok) << a.error;
        // The whole output is searched, so a name left readable inside a tag fails too. The gender
        // "F" cannot be checked this way, since a single letter may occur anywhere.
        for (const char* original : {"Vodizu", "Whitfield", "Kestrelton", "Brenneisen", "Ravanelli", "Mendizábal",
                                     "Bébert", "française", "British"})
            EXPECT_EQ(a.output.find(original), std::string::npos) << original << "\n" << a.output;
        if (tags) {
            for (const char* kind : {"[[PERSON:", "[[TITLE:", "[[NATIONALITY:", "[[GENDER:"})
                EXPECT_NE(a.output.find(kind), std::string::npos) << kind;
        }
        // When the result holds no array of substitutions, an empty list is passed and restoring
        // has only the output and the engine to work from.
        const auto substitutions = a.result.member("substitutions");
        const auto r = morvantel::testing::restore_text(engine, a.output,
                                                         substitutions.is_array() ? substitutions : json::empty_array());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.output, letter);
    }
    mvt_destroy(engine);
}
