// The checks of imposed terms and columns, their comparison form and their
// JSON form.
#include "service/core/imposed_terms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvantel::testing
{
    namespace
    {
        // Parses JSON for a test row. A text that does not parse fails the test with that text
        // shown, instead of passing as a value that is refused for the wrong reason.
        json parsed(const std::string& text)
        {
            json value;
            EXPECT_TRUE(json::parse(text, value)) << text;
            return value;
        }

        // Repeats a piece of several bytes, which the fill constructor of std::string cannot do;
        // the limits in characters need this.
        std::string repeated(const std::string& piece, int count)
        {
            std::string out;
            for (int i = 0; i < count; ++i) out += piece;
            return out;
        }

        // Each term has its own number, "Term 0", "Term 1" and so on, so a long list is never
        // refused for a duplicate.
        json term_list(int count)
        {
            json list = json::empty_array();
            for (int i = 0; i < count; ++i)
            {
                json item = json::empty_object();
                item["term"] = "Term " + std::to_string(i);
                list.push_back(std::move(item));
            }
            return list;
        }

        // One row of a refusal table. The index counts from 0 and names the item at fault, or is
        // -1 when the list as a whole is refused.
        struct refusal
        {
            std::string list;
            std::string code;
            std::int64_t index;
        };

        const std::string invalid_term =
            "each term must be a text of one line, of 1 to 200 characters, with a letter or a digit";

        TEST(imposed_terms, refusals_name_the_code_and_the_item)
        {
            // Several rows are less plain than they look. The separator U+2028 counts as a line
            // break, full-width digits do not count as digits, and "---" has neither letter nor
            // digit. A type must match exactly, so "org" and the empty text are refused. "Société"
            // and "societe" are the same term once folded, and two case-sensitive terms collide
            // when they are identical. For a duplicate, the index is that of the second one.
            const refusal rows[] = {
                {R"({"term":"a"})", "terms_invalid", -1},
                {R"([{"term":""}])", "terms_invalid", 0},
                {R"([{"term":"ok"},{"term":" \t "}])", "terms_invalid", 1},
                {R"(["Alpha"])", "terms_invalid", 0},
                {R"([{"term":"a\tb"}])", "terms_invalid", 0},
                {R"([{"term":"a\nb"}])", "terms_invalid", 0},
                {R"([{"term":"a\rb"}])", "terms_invalid", 0},
                {"[{\"term\":\"a\xe2\x80\xa8" "b\"}]", "terms_invalid", 0},
                {R"([{"term":"---"}])", "terms_invalid", 0},
                {R"([{"term":"\uff10\uff11"}])", "terms_invalid", 0},
                {R"([{"term":5}])", "terms_invalid", 0},
                {R"([{"term":"Acme","type":"org"}])", "terms_type", 0},
                {R"([{"term":"Acme","type":""}])", "terms_type", 0},
                {R"([{"term":"Acme","type":"DATE"}])", "terms_type", 0},
                {R"([{"term":"Alpha"},{"term":"ALPHA"}])", "terms_duplicate", 1},
                {R"([{"term":"Société"},{"term":"societe"}])", "terms_duplicate", 1},
                {R"([{"term":"Alpha","case_sensitive":true},{"term":"Alpha","case_sensitive":true}])",
                 "terms_duplicate", 1},
            };
            for (const refusal& r : rows)
            {
                // The list and the index start with leftovers, so the checks below show that a
                // refusal empties the list and sets the index itself.
                std::vector<imposed_term> out{{"stale", "ORG", false}};
                std::string message, code;
                std::int64_t index = 7;
                EXPECT_FALSE(check_terms(parsed(r.list), out, message, code, index)) << r.list;
                EXPECT_EQ(code, r.code) << r.list;
                EXPECT_EQ(index, r.index) << r.list;
                EXPECT_TRUE(out.empty());
                EXPECT_FALSE(message.empty());
            }
            std::vector<imposed_term> out;
            std::string message, code;
            std::int64_t index = 0;
            // From here on the return value is ignored, since the table covers it; what counts is
            // the exact wording of each message.
            check_terms(parsed(R"([{"term":" "}])"), out, message, code, index);
            EXPECT_EQ(message, invalid_term);
            check_terms(parsed(R"([{"term":"A","type":"X"}])"), out, message, code, index);
            EXPECT_EQ(message, "the type of a term must be one of ORG, PERSON, LOCATION, ADDRESS, ID, EMAIL, PHONE, URL");
            // The message quotes the second spelling, already trimmed: "  ALPHA" appears as
            // "ALPHA".
            check_terms(parsed(R"([{"term":"Alpha"},{"term":"  ALPHA"}])"), out, message, code, index);
            EXPECT_EQ(message, "the term \"ALPHA\" is given twice");
            check_terms(parsed(R"({})"), out, message, code, index);
            EXPECT_EQ(message, "the terms must be a list");
        }

        TEST(imposed_terms, list_and_name_limits)
        {
            std::vector<imposed_term> out;
            std::string message, code;
            std::int64_t index = 0;
            // Exactly 100 terms are still accepted.
            EXPECT_TRUE(check_terms(term_list(100), out, message, code, index));
            EXPECT_EQ(out.size(), 100u);

            json too_many = term_list(100);
            // The extra item is itself invalid. Getting terms_too_many with index -1, and not
            // terms_invalid with index 100, shows that the number is checked before any item.
            too_many.push_back(json("not even an object"));
            EXPECT_FALSE(check_terms(too_many, out, message, code, index));
            EXPECT_EQ(code, "terms_too_many");
            EXPECT_EQ(message, "at most 100 terms may be imposed");
            EXPECT_EQ(index, -1);

            // Checks a list of a single term, so the answer depends on that term alone. The
            // results land in the variables declared above.
            auto one = [&](const std::string& term) {
                json list = json::empty_array();
                json item = json::empty_object();
                item["term"] = term;
                list.push_back(std::move(item));
                return check_terms(list, out, message, code, index);
            };
            EXPECT_TRUE(one(std::string(200, 'a')));
            EXPECT_FALSE(one(std::string(201, 'a')));
            // The limit counts code points and not bytes; with a byte limit this term would be
            // refused at 400.
            EXPECT_TRUE(one(repeated("\xc3\xa9", 200)));  // 400 bytes, 200 code points
            EXPECT_FALSE(one(repeated("\xc3\xa9", 201)));
            EXPECT_TRUE(one("7"));
            // A no-break space inside a term is allowed. The literal is split because the C after
            // it would otherwise be read as part of the hex escape.
            EXPECT_TRUE(one("Nom\xc2\xa0" "Client"));
            // The next three are malformed UTF-8 and are refused although each contains a letter.
            // The first lead byte lacks its second byte, and the second writes a slash in two
            // bytes where one is enough.
            EXPECT_FALSE(one("caf\xc3"));          // truncated sequence
            EXPECT_FALSE(one("a\xc0\xafz"));       // overlong form
            EXPECT_FALSE(one("a\xed\xa0\x80z"));   // surrogate
            // This shows that the check looks at the bytes themselves: a decoder that turns errors
            // into U+FFFD and then searches for it would refuse this term too.
            EXPECT_TRUE(one("a\xef\xbf\xbdz"));    // U+FFFD itself is valid
        }

        TEST(imposed_terms, accepted_items_are_trimmed_and_completed)
        {
            std::vector<imposed_term> out;
            std::string message, code;
            std::int64_t index = 3;
            // A missing or null type becomes ORG, and case_sensitive is true only for a real
            // boolean, so the text "true" gives false. "Alpha" and "ALPHA" may stand together when
            // both are case-sensitive, and the last "Alpha", which is not, does not collide with
            // either.
            ASSERT_TRUE(check_terms(parsed(R"([{"term":"  Acme Corp\t"},
                {"term":"Jean","type":"PERSON","case_sensitive":true},
                {"term":"Beta","type":null,"case_sensitive":"true"},
                {"term":"Alpha","case_sensitive":true},{"term":"ALPHA","case_sensitive":true},
                {"term":"Alpha"}])"),
                                    out, message, code, index));
            // Success resets the index as well; it started at 3.
            EXPECT_EQ(index, -1);
            const std::vector<imposed_term> expected = {
                {"Acme Corp", "ORG", false}, {"Jean", "PERSON", true}, {"Beta", "ORG", false},
                {"Alpha", "ORG", true},      {"ALPHA", "ORG", true},   {"Alpha", "ORG", false}};
            EXPECT_EQ(out, expected);
            // The order of the keys is fixed, and the defaults are written out even where the
            // input left them away.
            EXPECT_EQ(terms_to_json(out).dump(),
                      R"([{"term":"Acme Corp","type":"ORG","case_sensitive":false},)"
                      R"({"term":"Jean","type":"PERSON","case_sensitive":true},)"
                      R"({"term":"Beta","type":"ORG","case_sensitive":false},)"
                      R"({"term":"Alpha","type":"ORG","case_sensitive":true},)"
                      R"({"term":"ALPHA","type":"ORG","case_sensitive":true},)"
                      R"({"term":"Alpha","type":"ORG","case_sensitive":false}])");
            EXPECT_EQ(terms_to_json({}).dump(), "[]");
        }

        TEST(imposed_columns, checks_and_json_form)
        {
            // Names are compared in folded form, so two no-break spaces equal one plain space and
            // the second "Nom Client" is a duplicate. Columns know more types than terms do, but
            // "IPV4" and "NONE" are not among them.
            const refusal rows[] = {
                {R"("Nom")", "columns_invalid", -1},
                {R"(["Nom"])", "columns_invalid", 0},
                {R"([{"column":"Nom"},{"column":"NOM"}])", "columns_duplicate", 1},
                {R"([{"column":"Société"},{"column":"societe"}])", "columns_duplicate", 1},
                {"[{\"column\":\"Nom Client\"},{\"column\":\"Nom\xc2\xa0\xc2\xa0" "Client\"}]", "columns_duplicate", 1},
                {R"([{"column":"IP","type":"IPV4"}])", "columns_type", 0},
                {R"([{"column":"x","type":"NONE"}])", "columns_type", 0},
            };
            for (const refusal& r : rows)
            {
                std::vector<imposed_column> out;
                std::string message, code;
                // A starting value that no row expects, so an index left unset would show.
                std::int64_t index = 9;
                EXPECT_FALSE(check_columns(parsed(r.list), out, message, code, index)) << r.list;
                EXPECT_EQ(code, r.code) << r.list;
                EXPECT_EQ(index, r.index) << r.list;
            }
            std::vector<imposed_column> out;
            std::string message, code;
            std::int64_t index = 0;
            check_columns(parsed(R"([{"column":"Nom"},{"column":" NOM "}])"), out, message, code, index);
            EXPECT_EQ(message, "the column \"NOM\" is given twice");
            check_columns(parsed(R"([{"column":""}])"), out, message, code, index);
            EXPECT_EQ(message, "each column must be named by a text of one line, of 1 to 200 characters, with a "
                               "letter or a digit");
            check_columns(parsed(R"([{"column":"a","type":"X"}])"), out, message, code, index);
            EXPECT_EQ(message, "the type of a column must be one of the types of the tags");

            // A column without a type becomes PERSON, where a term becomes ORG.
            ASSERT_TRUE(check_columns(parsed(R"([{"column":" Nom "},{"column":"Adresse IP","type":"IP"}])"), out,
                                      message, code, index));
            EXPECT_EQ(columns_to_json(out).dump(),
                      R"([{"column":"Nom","type":"PERSON"},{"column":"Adresse IP","type":"IP"}])");
        }

        TEST(imposed_terms, type_tables)
        {
            // ElementsAre also fixes the order, which is the order in which the message about a
            // wrong type lists them.
            EXPECT_THAT(term_types(), ::testing::ElementsAre("ORG", "PERSON", "LOCATION", "ADDRESS", "ID", "EMAIL",
                                                             "PHONE", "URL"));
            // Every term type is also a column type. DATE is one of the additions: it is valid
            // here but refused for a term.
            EXPECT_THAT(column_types(),
                        ::testing::ElementsAre("PERSON", "ORG", "LOCATION", "ADDRESS", "EMAIL", "PHONE", "ID", "DATE",
                                               "IBAN", "CARD", "NIR", "SIRET", "URL", "IP", "MAC", "PLATE", "GEO",
                                               "TITLE", "GENDER", "NATIONALITY"));
        }

        TEST(imposed_terms, comparison_form)
        {
            struct row
            {
                std::string text;
                std::string folded;
            };
            // Folding trims, joins runs of spaces into one, lowers case and removes Latin accents.
            // Ligatures become two letters, but the sharp s becomes a single s, so "Straße" gives
            // "strase". Curly apostrophes and no-break hyphens become their plain forms, and a
            // soft hyphen vanishes. The Greek accent stays, and so does the multiplication sign,
            // although its code lies among accented letters.
            const row rows[] = {
                {" Soci\xc3\xa9t\xc3\xa9\xc2\xa0\xc2\xa0G\xc3\xa9n\xc3\xa9rale ", "societe generale"},
                {"\xc5\x92UVRE", "oeuvre"},
                {"Stra\xc3\x9f" "e", "strase"},
                {"l\xe2\x80\x99Or\xc3\xa9" "al", "l'oreal"},
                {"\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1", "\xce\xb5\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"},
                {"soft\xc2\xad" "hyphen", "softhyphen"},
                {"a\xe2\x80\x91" "b", "a-b"},
                {"\xc3\x86on \xc3\x97 2", "aeon \xc3\x97 2"},
                {"\xc4\xb0stanbul", "istanbul"},
            };
            for (const row& r : rows) EXPECT_EQ(fold_for_comparison(r.text), r.folded) << r.text;
        }
    }
}
