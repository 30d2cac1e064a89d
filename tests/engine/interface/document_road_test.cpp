// Tables and markup through the engine's C interface as a host sends them:
// each file protected with tags and with substitutes, then restored, gives
// back its original bytes, and the protected file holds no planted value.
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include <gtest/gtest.h>

#include <string>

using morvantel::testing::engine_reply;
using morvantel::testing::engine_with_terms;
using morvantel::testing::file_host;

namespace
{
    // The engine refuses a key of any other length than 32 bytes.
    const std::string key32(32, '\x52');
    // Only the name and the organisation are imposed. The mail address, the phone number and the
    // IBAN are not listed, so the engine has to find those by itself.
    const char* const terms = R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"}])";
    // The surname stands alone so that a name replaced only in part is caught too. Each value is
    // searched in each protected file, whether or not that file held it.
    const char* const planted[] = {"Dupont", "jean.dupont@example.com", "FR7630006000011234567890189",
                                   "Durand Conseil", "06 12 34 56 78"};

    struct document_row
    {
        const char* name;
        std::string bytes;
        // The kind the engine must report, which need not match the extension: the .tsv row
        // expects "csv", the .html and .svg rows "xml".
        const char* kind;
    };

    std::vector<document_row> documents()
    {
        // The rows differ in what a rewrite could easily lose: CRLF line ends, a quoted cell with
        // doubled quotes, tabs, a byte that is not UTF-8, a script element, a namespace prefix and
        // a CDATA section.
        return {
            {"contacts.csv",
             "nom;email;telephone\r\nJean Dupont;jean.dupont@example.com;06 12 34 56 78\r\n"
             "\"Durand Conseil\";\"contact, \"\"siege\"\"\";FR7630006000011234567890189\r\n",
             "csv"},
            {"letter.txt", "Bonjour Jean Dupont, jean.dupont@example.com\n", "txt"},
            {"contacts.tsv", "name\temail\nJean Dupont\tjean.dupont@example.com\n", "csv"},
            {"latin1.csv", "nom,ville\nJean Dupont,Besan\xe7on\n", "csv"},
            {"page.html",
             "<!DOCTYPE html><html><head><title>Jean Dupont</title></head><body>"
             "<p>Contact: <a href=\"mailto:jean.dupont@example.com\">jean.dupont@example.com</a>, "
             "IBAN FR7630006000011234567890189.</p><script>var x = 1;</script></body></html>\n",
             "xml"},
            {"notes.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<n:notes xmlns:n=\"urn:x\"><n:who>Jean Dupont</n:who>"
             "<n:mail><![CDATA[jean.dupont@example.com]]></n:mail><n:org>Durand Conseil</n:org></n:notes>\n",
             "xml"},
            {"card.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><title>Jean Dupont</title>"
             "<text x=\"1\" y=\"5\">06 12 34 56 78</text></svg>\n",
             "xml"},
        };
    }
}

TEST(document_road, tables_and_markup_round_trip_through_the_engine)
{
    for (const bool tags : {true, false}) {
        // One engine and one host serve all the documents of a mode, and the other mode starts
        // with fresh ones.
        engine_with_terms e(key32, terms);
        file_host host;
        for (const document_row& row : documents()) {
            SCOPED_TRACE(std::string(row.name) + (tags ? " with tags" : " with substitutes"));
            const engine_reply p = host.file(e.engine, "anonymize", row.name, row.bytes, tags);
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.result.member("kind").text, row.kind);
            for (const char* value : planted)
                EXPECT_EQ(p.output.find(value), std::string::npos) << value << " in " << p.output;
            // The host hands back the substitutions the protection listed.
            morvantel::json request = morvantel::json::empty_object();
            // The restore request takes its name from the result of the protection, not from the
            // row, and carries the substitutions in both modes.
            request["operation"] = morvantel::json("restore");
            request["name"] = p.result.member("name");
            request["substitutions"] = p.result.member("substitutions");
            // Every value of the Windows-1252 table is protected, so its
            // protected text is ASCII: the host says how the original was
            // written.
            if (std::string(row.name) == "latin1.csv")
                request["ascii_encoding"] = morvantel::json("windows-1252");
            const engine_reply r = host.call(e.engine, request, p.output);
            ASSERT_TRUE(r.ok) << r.error;
            // Comparing bytes also catches a changed encoding: the ç of latin1.csv is the single
            // byte e7 in Windows-1252 but c3 a7 in UTF-8, and ASCII text alone cannot tell which
            // one was meant.
            EXPECT_EQ(r.output, row.bytes);
        }
    }
}
