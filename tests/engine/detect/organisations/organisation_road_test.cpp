// Organisations of letters in five languages through mvt_process: each is
// tagged as ORG or replaced by a substitute that keeps its legal form, and
// the text comes back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "tests/support/engine_calls.h"

namespace
{

// The length goes to mvt_create separately, as the literal 32 in both tests, so the array and
// those two calls change together.
const unsigned char key[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                               2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

struct letter_row
{
    // Shown in failure messages only: the engine is not told which language a letter is in.
    const char* language;
    const char* text;
    // At least one entry, the company first: the substitute test takes front() and looks for the
    // legal form of that name. The Spanish row lists one of the two bodies its letter mentions, so
    // the list is a minimum.
    std::vector<const char*> organisations;
    // Looked for with a blank on each side, so it has to stand inside the sentence, as in "Vodizu
    // Frères SARL a reçu".
    const char* legal_form;  // kept by the substitute, "" when none
};

const letter_row letters[] = {
    {"fr", "Madame, la société Vodizu Frères SARL a reçu la lettre de la CAF de Lyon.\n",
     {"Vodizu Frères SARL", "CAF de Lyon"}, "SARL"},
    {"en", "Dear Sir, Harwick Logistics Ltd wrote to Camden Borough Council.\n",
     {"Harwick Logistics Ltd", "Camden Borough Council"}, "Ltd"},
    {"de", "Sehr geehrte Damen und Herren, die Brandtner Bau GmbH schrieb dem Finanzamt Köln-Süd.\n",
     {"Brandtner Bau GmbH", "Finanzamt Köln-Süd"}, "GmbH"},
    {"it", "Gentile cliente, la Ferrandi Costruzioni S.r.l. ha scritto al Comune di Torino.\n",
     {"Ferrandi Costruzioni S.r.l.", "Comune di Torino"}, ""},
    {"es", "Estimado señor, Talleres Olmedo S.L. escribió a la Agencia Tributaria.\n",
     {"Talleres Olmedo S.L."}, ""},
};

TEST(OrganisationRoad, TaggedAndRestoredInFiveLanguages)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    for (const letter_row& r : letters) {
        const auto a = morvantel::testing::anonymize_text(engine, r.text);
        ASSERT_TRUE(a.ok) << r.language << ": " << a.error;
        for (const char* value : r.organisations)
            EXPECT_EQ(a.output.find(value), std::string::npos) << r.language << ": " << value << "\n" << a.output;
        EXPECT_NE(a.output.find("[[ORG:"), std::string::npos) << a.output;
        // A lower bound, since a letter may yield more organisations than its row lists. A report
        // without the ORG member reads as 0 and fails, because each row lists at least one.
        EXPECT_GE(a.result.member("report").member("values").member("ORG").integer_or(0),
                  static_cast<std::int64_t>(r.organisations.size()))
            << a.output;
        const auto b = morvantel::testing::restore_text(engine, a.output);
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.output, r.text) << r.language;
    }
    mvt_destroy(engine);
}

TEST(OrganisationRoad, SubstitutesKeepTheLegalFormAndRestore)
{
    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    for (const letter_row& r : letters) {
        // With false the engine writes substitutes in place of tags, which the check for "[[ORG:"
        // below confirms.
        const auto a = morvantel::testing::anonymize_text(engine, r.text, false);
        ASSERT_TRUE(a.ok) << a.error;
        const std::string first = r.organisations.front();
        EXPECT_EQ(a.output.find(first), std::string::npos) << a.output;
        EXPECT_EQ(a.output.find("[[ORG:"), std::string::npos) << a.output;
        // The blanks keep a longer word that merely contains the form from passing: the French
        // output must hold " SARL " as a word of its own.
        if (*r.legal_form != '\0')
            EXPECT_NE(a.output.find(std::string(" ") + r.legal_form + " "), std::string::npos)
                << r.language << "\n" << a.output;
        // Tags were restored from the output alone; substitutes are restored with the
        // substitutions member of the same result.
        const auto b = morvantel::testing::restore_text(engine, a.output, a.result.member("substitutions"));
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.output, r.text) << r.language << "\n" << a.output;
    }
    mvt_destroy(engine);
}

}
