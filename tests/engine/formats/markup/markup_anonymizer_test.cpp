// The markup anonymizer through the document job: HTML, XHTML, SVG and XML
// protected and restored to their exact bytes with only the changed values
// touched, the attribute rules, the seams of tags with markup, the URL
// attributes, entity declarations never expanded, and the outputs read by
// xmllint and rendered by Chromium.
#include "engine/formats/markup/markup_anonymizer.h"

#include "engine/formats/markup/html_tokenizer.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/formats/driver_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using driver_testing::driver_fixture;
using dlib::document_format;

namespace
{
    // The full name and the surname are both terms. Where "Jean Dupont" stands in a text, the
    // tests expect one tag for the whole name and not a tag for the surname alone.
    const std::vector<validated_term> terms = {{"Jean Dupont", "PERSON", false},
                                               {"Dupont", "PERSON", false},
                                               {"Martin", "PERSON", false},
                                               {"Orion", "ORG", false},
                                               {"Lyon", "LOCATION", false}};

    // The bytes of every token that is not text: the markup itself.
    std::vector<std::string> markup_of(std::string_view text)
    {
        std::vector<std::string> out;
        // Text, CDATA and comments are skipped because protecting may change their number: a seam
        // can split one CDATA section in two. For the other tokens the name, the kind and the
        // number of attributes are compared, so a lost tag, a swapped pair or a dropped attribute
        // shows up while a changed attribute value does not.
        for (const auto& t : dlib::html_tokenize(text)) {
            if (t.kind == dlib::xml_token_kind::text || t.kind == dlib::xml_token_kind::cdata ||
                t.kind == dlib::xml_token_kind::comment)
                continue;
            // Attribute values may change; the tag's name and its place stay.
            out.push_back(t.name + "#" + std::to_string(static_cast<int>(t.kind)) + "#" +
                          std::to_string(t.attributes.size()));
        }
        return out;
    }

    // The name goes to the job as the file name, and its ending also decides which cases the
    // xmllint test takes. The planted values are searched as plain bytes in the whole output,
    // markup included.
    struct document_case
    {
        const char* label;
        std::string name;
        std::string text;
        std::vector<std::string> planted;  // values that must leave the document
    };

    // The list is built on the first call and lives until the program ends, so references into it
    // stay valid. The Chromium test takes the first case and expects the HTML page there; a new
    // case belongs after it.
    const std::vector<document_case>& documents()
    {
        // The SVG case does not plant "Dupont", since that name is also its font-family value and
        // the search would find it there. In the XML case two values are followed directly by ">",
        // which puts the seam rules for "]]>" to work inside a whole document.
        static const std::vector<document_case> cases = {
            {"html with inline markup", "page.html",
             "<!DOCTYPE html>\n<html><head><title>Dossier Orion</title>"
             "<style>p { color: red; } /* Orion */</style></head>\n"
             "<body class=\"note\"><p>Monsieur <b>Jean Dupont</b> <i>habite</i> &agrave; Lyon !</p>\n"
             "<ul><li>Martin</li><li>Martin &amp; fils&nbsp;: &#77;&eacute;lanie</li></ul>\n"
             "<img src=\"photo.png\" alt=\"Portrait de Dupont\">\n"
             "<a href=\"mailto:jean.dupont@example.com\" title='Ecrire a Dupont'>mail</a>\n"
             "<!-- revu par Martin -->\n"
             "<script>var who = \"Dupont\"; if (a < b && c) { x = '</div>'; }</script>\n"
             "</body></html>\n",
             {"Dupont", "Martin", "Orion", "Lyon", "jean.dupont@example.com"}},
            {"xhtml", "page.xhtml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Orion</title></head>"
             "<body><p>Bonjour <em>Martin</em>, &#233;crire &#xE0; Dupont.</p><br/></body></html>\n",
             {"Martin", "Orion", "Dupont"}},
            {"svg with text and titles", "figure.svg",
             "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"50\">"
             "<title>Plan de Martin</title><desc>Orion</desc>"
             "<text x=\"10\" y=\"20\" font-family=\"Dupont\">Dupont <tspan>Lyon</tspan></text></svg>\n",
             {"Martin", "Orion", "Lyon"}},
            {"xml with namespaces and cdata", "data.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<d:dossier xmlns:d=\"urn:dossier\" xmlns=\"urn:default\" xml:lang=\"fr\">\n"
             "  <d:client d:nom=\"Dupont\" ville=\"Lyon\">Martin &amp; Orion</d:client>\n"
             "  <note><![CDATA[Appeler Dupont> demain <urgent>]]></note>\n"
             "  <texte>Dupont> fin</texte>\n"
             "  <!-- Orion -->\n"
             "</d:dossier>\n",
             {"Dupont", "Martin", "Orion", "Lyon"}},
        };
        return cases;
    }

    // Writes the bytes into the folder and gives back the path as a string for a command line. The
    // callers put it there without quotes, so the name must hold no blanks.
    std::string tool_folder_file(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
    {
        const auto path = folder / name;
        driver_testing::write_file(path, bytes);
        return path.string();
    }
}

TEST(markup_anonymizer, documents_come_back_byte_for_byte)
{
    const driver_fixture f(terms);
    // Each document is protected once with tags and once with substitutes. The substitutions from
    // the first report go to the restoration, where the fixture builds a resolver from them if
    // there are any.
    for (const bool substitutes : {false, true}) {
        for (const auto& doc : documents()) {
            SCOPED_TRACE(std::string(doc.label) + (substitutes ? " (substitutes)" : " (tags)"));
            document_report report;
            const std::string out = f.protect(doc.text, document_format::xml, doc.name, report, substitutes);
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(report.notes.empty()) << report.notes.front();
            for (const std::string& value : doc.planted)
                EXPECT_EQ(out.find(value), std::string::npos) << value << "\n" << out;
            EXPECT_EQ(markup_of(out), markup_of(doc.text)) << out;
            document_report back;
            EXPECT_EQ(f.restore(out, document_format::xml, doc.name, back, report.substitutions), doc.text) << out;
            // With substitutes the number restored must equal the number recorded, so a missed one
            // fails even before the bytes are compared by eye. For tags the test asks for at least
            // one, and for none rejected.
            if (substitutes)
                EXPECT_EQ(back.substitutes_restored, report.substitutions.size());
            else
                EXPECT_GT(back.tags_restored, 0u);
            EXPECT_EQ(back.tags_rejected, 0u);
        }
    }
}

TEST(markup_anonymizer, changes_only_the_values)
{
    const driver_fixture f(terms);
    // The expected tags come from the fixture's own pseudonymizer, so whole outputs can be
    // compared. This rests on a tag being the same each time for the same kind and value.
    const dlib::pseudonymizer& p = f.pseudonymizer();
    const std::string person = p.tag(KIND_PERSON, "Jean Dupont");
    const std::string org = p.tag(KIND_ORG, "Orion");
    // A tag ends in "]]", so a ">" right after it would form "]]>". In text the tag's last bracket
    // is written as "&#93;". CDATA knows no references, so there the section is closed after the
    // tag and a new one opened for the ">". Restoring undoes both forms and gives the single
    // original section back.
    const struct
    {
        const char* label;
        std::string name;
        std::string input;
        std::string output;
    } rows[] = {
        // Kept attributes stay; title and data attributes are read.
        {"html attributes", "a.html",
         "<html><p class=\"Orion\" data-x=\"Orion\" title=\"Orion\" width=\"Orion\">x</p>",
         "<html><p class=\"Orion\" data-x=\"" + org + "\" title=\"" + org + "\" width=\"Orion\">x</p>"},
        // In XML every attribute but namespace and xml: ones is read.
        {"xml attributes", "a.xml", "<r xmlns:o=\"Orion\" xml:id=\"Orion\" class=\"Orion\"/>",
         "<r xmlns:o=\"Orion\" xml:id=\"Orion\" class=\"" + org + "\"/>"},
        // No "]]>" forms at a tag's seam.
        {"text seam", "a.xml", "<r>Orion> x</r>",
         "<r>" + org.substr(0, org.size() - 1) + "&#93;> x</r>"},
        {"cdata seam", "a.xml", "<r><![CDATA[Orion>]]></r>",
         "<r><![CDATA[" + org + "]]><![CDATA[>]]></r>"},
        {"nothing found", "a.xml", "<r a=\"b\">rien &amp; personne</r>", "<r a=\"b\">rien &amp; personne</r>"},
        {"empty", "a.xml", "", ""},
        // Processing instructions and declarations are never read.
        {"declarations", "a.xml", "<?pi Orion?><!DOCTYPE r [<!ENTITY e \"Orion\">]><r/>",
         "<?pi Orion?><!DOCTYPE r [<!ENTITY e \"Orion\">]><r/>"},
    };
    for (const auto& row : rows) {
        document_report report;
        EXPECT_EQ(f.protect(row.input, document_format::xml, row.name, report), row.output) << row.label;
        document_report back;
        // Restoration starts from the expected output of the row and not from what protect
        // returned, so a failure in one direction does not cause one in the other.
        EXPECT_EQ(f.restore(row.output, document_format::xml, row.name, back), row.input) << row.label;
    }
}

TEST(markup_anonymizer, values_across_inline_markup_and_references_come_back_as_text)
{
    const driver_fixture f(terms);
    const std::string person = f.pseudonymizer().tag(KIND_PERSON, "Jean Dupont");
    const std::string org = f.pseudonymizer().tag(KIND_ORG, "Orion");
    // These inputs do not come back byte for byte, hence the fourth column. "&#79;" is the letter
    // O, so the value found is "Orion", and the tag brings back that value and not its spelling.
    // In text the references beside the value keep their bytes; in an attribute the whole value is
    // rewritten, so "&eacute;" becomes the two UTF-8 bytes even though it is not part of the name.
    const struct
    {
        const char* label;
        std::string input;
        std::string output;
        std::string restored;
    } rows[] = {
        // A name split by bold markup is written whole into its first piece;
        // it comes back there, the bold start and end tags in place.
        {"split name", "<html><p>Hier, <b>Jean</b> Dupont vient.</p>", "<html><p>Hier, <b>" + person + "</b> vient.</p>",
         "<html><p>Hier, <b>Jean Dupont</b> vient.</p>"},
        // A reference inside a value comes back as its character.
        {"reference in a value", "<html><p>&#79;rion &eacute;t&eacute;</p>", "<html><p>" + org + " &eacute;t&eacute;</p>",
         "<html><p>Orion &eacute;t&eacute;</p>"},
        // A changed attribute value is written anew with its references decoded.
        {"attribute", "<html><p title=\"Orion &eacute;t&eacute;\">x</p>",
         "<html><p title=\"" + org + " \xc3\xa9t\xc3\xa9\">x</p>", "<html><p title=\"Orion \xc3\xa9t\xc3\xa9\">x</p>"},
    };
    for (const auto& row : rows) {
        document_report report;
        EXPECT_EQ(f.protect(row.input, document_format::xml, "a.html", report), row.output) << row.label;
        document_report back;
        EXPECT_EQ(f.restore(row.output, document_format::xml, "a.html", back), row.restored) << row.label;
    }
}

TEST(markup_anonymizer, raw_text_and_comments_restore_exactly)
{
    const driver_fixture f({{"Orion & Fils", "ORG", false}, {"Orion", "ORG", false}});
    // An "&" stands for itself in scripts, styles and comments. Writing it back as "&amp;" there
    // would change the document, so the exact comparison below depends on each segment kind having
    // its own rule. The comment also has a "--" of its own that must survive both directions.
    const std::string doc = "<html><script>var s = \"Orion & Fils\"; if (a<b) {}</script>"
                            "<style>/* Orion & Fils */</style><!-- Orion & Fils -- relu --><p>Orion</p></html>";
    document_report report;
    const std::string out = f.protect(doc, document_format::xml, "a.html", report);
    EXPECT_EQ(out.find("Orion"), std::string::npos) << out;
    document_report back;
    EXPECT_EQ(f.restore(out, document_format::xml, "a.html", back), doc);

    // The segment rules themselves: script text is written as it stands, a
    // protected comment never holds "--", a restored one keeps its own
    // unless it would close the comment early.
    const std::vector<markup_replacement> one = {{0, 1, "a & <b>--c"}};
    // The replacement covers the half-open range [0, 1), which is the whole "x". The same value
    // then goes through each segment kind: only the text kind escapes it.
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::raw_text, one), "a & <b>--c");
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::text, one), "a &amp; &lt;b&gt;--c");
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::comment, one, false), "a & <b>- -c");
    // A blank goes between each pair of neighbouring dashes, so three dashes need two blanks.
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::comment, {{0, 1, "a---b"}}, false), "a- - -b");
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::comment, one, true), "a & <b>--c");
    // Only dashes that touch a value are broken; the body's own stay.
    EXPECT_EQ(rewrite_markup_segment(" a -- x-- b", markup_segment_kind::comment, {{6, 7, "-"}}, false),
              " a -- - -- b");
    // An empty replacement makes a seam too: with "x" gone, the dash before it would touch the two
    // after it.
    EXPECT_EQ(rewrite_markup_segment("a-x--b", markup_segment_kind::comment, {{2, 3, ""}}, false), "a- --b");
    // Here the value itself holds "-->", which would end the comment, so even a restored one is
    // broken up.
    EXPECT_EQ(rewrite_markup_segment("x", markup_segment_kind::comment, {{0, 1, "a-->b"}}, true), "a- ->b");
    // Untouched references of a text segment keep their bytes.
    EXPECT_EQ(rewrite_markup_segment("&eacute;t&eacute; Orion &#33;", markup_segment_kind::text,
                                     {{6, 11, "X"}}),
              "&eacute;t&eacute; X &#33;");
}

TEST(markup_anonymizer, url_attributes_are_percent_encoded_and_restored)
{
    const driver_fixture f(terms);
    // The first address holds a raw blank inside the name. The restored document must have that
    // blank again and not "%20", so the encoding added for the protected form has to be taken back
    // along with the value.
    const std::string doc = "<html><a href=\"https://example.org/?n=Jean Dupont\">x</a>"
                            "<a href=\"mailto:jean.dupont@example.com\">y</a>";
    for (const bool substitutes : {false, true}) {
        document_report report;
        const std::string out = f.protect(doc, document_format::xml, "a.html", report, substitutes);
        EXPECT_EQ(out.find("Dupont"), std::string::npos) << out;
        EXPECT_EQ(out.find("dupont"), std::string::npos) << out;
        // This is "[[PERSON:" in percent-encoded form; brackets and colon may not stand raw in the
        // address.
        if (!substitutes)
            EXPECT_NE(out.find("%5B%5BPERSON%3A"), std::string::npos) << out;
        else
            EXPECT_NE(out.find("%20"), std::string::npos) << out;  // the blank of the name's substitute
        // The first link's address, whatever of it became a tag or a substitute.
        const std::size_t href = out.find("href=\"") + 6;
        const std::string address = out.substr(href, out.find('"', href) - href);
        EXPECT_EQ(address.find(' '), std::string::npos) << address;
        document_report back;
        EXPECT_EQ(f.restore(out, document_format::xml, "a.html", back, report.substitutions), doc) << out;
    }
}

TEST(markup_anonymizer, entity_declarations_are_never_expanded)
{
    const driver_fixture f(terms);
    // Each level refers ten times to the level below, so expanding "&lol9;" would give 10^9 copies
    // of "lol", about 3 GB. The document itself stays small as long as the reference is treated as
    // plain bytes.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    laughs += " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz>&lol9; Dupont</lolz>\n";
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">"
                                 "<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/x.dtd\"> %remote;]>\n"
                                 "<r a=\"&xxe;\">&xxe; Dupont</r>\n";
    for (const std::string& doc : {laughs, external}) {
        document_report report;
        const std::string out = f.protect(doc, document_format::xml, "a.xml", report);
        // The first "]>" closes the internal subset in both documents, so the compared part runs
        // from the start through the whole DOCTYPE.
        const std::size_t doctype_end = doc.find("]>") + 2;
        EXPECT_EQ(out.substr(0, doctype_end), doc.substr(0, doctype_end));  // kept as bytes
        EXPECT_EQ(out.find("Dupont"), std::string::npos);
        // The source has "&lol;&lol;" but nowhere two bare copies side by side, so "lollol" can
        // only come from an expansion. In the same way "root:" would show that the external file
        // had been read.
        EXPECT_EQ(out.find("lollol"), std::string::npos);
        EXPECT_EQ(out.find("root:"), std::string::npos);
        // The 200 bytes leave room for the one tag that takes the place of "Dupont".
        EXPECT_LT(out.size(), doc.size() + 200);
        EXPECT_TRUE(out.find("&lol9;") != std::string::npos || out.find("&xxe; ") != std::string::npos) << out;
        document_report back;
        EXPECT_EQ(f.restore(out, document_format::xml, "a.xml", back), doc);
    }
}

TEST(markup_anonymizer, broken_xml_is_read_tolerantly)
{
    const driver_fixture f(terms);
    // The input has an unquoted attribute value, two elements never closed and a comment left
    // open. Protecting still finds the three values and adds one note about the reading; restoring
    // gives the same broken bytes, with the missing quotes still missing.
    const std::string doc = "<r><item a=Orion class=\"Orion\">Orion<!-- open";  // class is read: XML rule
    document_report report;
    const std::string out = f.protect(doc, document_format::xml, "a.xml", report);
    EXPECT_EQ(report.notes, std::vector<std::string>{std::string(markup_anonymizer::tolerant_reading_note)});
    EXPECT_EQ(out.find("Orion"), std::string::npos) << out;
    document_report back;
    EXPECT_EQ(f.restore(out, document_format::xml, "a.xml", back), doc);

    // Restoring needs no detector; protecting does.
    document_job job(f.pseudonymizer(), nullptr);
    // The call goes straight to the anonymizer with a job that has no detector, the same kind of
    // job that the fixture uses for restoring.
    document_report refused;
    EXPECT_THROW(markup_anonymizer::anonymize(job, doc, refused, false), dlib::error);
}

TEST(markup_anonymizer, utf16_and_windows_1252_documents_keep_their_encoding)
{
    const driver_fixture f(terms);
    // Byte E9 followed by a blank is not valid UTF-8, but it is a letter in Windows-1252. The
    // output must keep that single byte and not turn it into two.
    const std::string latin = "<r>caf\xe9 Dupont</r>";
    document_report report;
    const std::string out = f.protect(latin, document_format::xml, "a.xml", report);
    EXPECT_EQ(report.encoding, "windows-1252");
    EXPECT_NE(out.find("caf\xe9 "), std::string::npos);
    document_report back;
    EXPECT_EQ(f.restore(out, document_format::xml, "a.xml", back), latin);

    // Builds UTF-16LE by hand: the byte order mark, then a zero byte after each character, which
    // is enough because the text is ASCII.
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("<r>Dupont</r>")) {
        utf16.push_back(c);
        utf16.push_back(0);
    }
    document_report r16;
    const std::string out16 = f.protect(utf16, document_format::xml, "a.xml", r16);
    EXPECT_EQ(r16.encoding, "utf-16le");
    // The length 4 is given because the literal holds a zero byte, where a string built without a
    // length would end.
    EXPECT_EQ(out16.substr(0, 4), std::string("\xff\xfe<\0", 4));
    document_report b16;
    EXPECT_EQ(f.restore(out16, document_format::xml, "a.xml", b16), utf16);
}

TEST(markup_anonymizer, xmllint_accepts_protected_documents)
{
    if (!driver_testing::have_tool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const driver_fixture f(terms);
    const auto folder = driver_testing::scratch_folder("markup-xmllint");
    for (const auto& doc : documents()) {
        // The HTML page has an unclosed img and named references that XML does not define, so
        // xmllint would refuse even the original.
        if (doc.name.ends_with(".html"))
            continue;
        for (const bool substitutes : {false, true}) {
            const std::string original = tool_folder_file(folder, "original-" + doc.name, doc.text);
            // The original is checked first, so a refusal of the protected file can be put down to
            // the protection and not to the test document.
            ASSERT_EQ(driver_testing::run("xmllint --noout --nonet " + original + " 2>&1"), 0) << doc.label;
            document_report report;
            const std::string path = tool_folder_file(
                folder, doc.name, f.protect(doc.text, document_format::xml, doc.name, report, substitutes));
            std::string messages;
            EXPECT_EQ(driver_testing::run("xmllint --noout --nonet " + path + " 2>&1", &messages), 0)
                << doc.label << ": " << messages;
        }
    }
    // A failed ASSERT leaves the test before this line, and the folder with its files then stays
    // on disk.
    std::filesystem::remove_all(folder);
}

TEST(markup_anonymizer, chromium_renders_no_planted_value)
{
    if (!driver_testing::have_tool("chromium") || !driver_testing::have_tool("pdftotext"))
        GTEST_SKIP() << "chromium or pdftotext is not installed";
    const driver_fixture f(terms);
    const auto& doc = documents().front();
    const auto folder = driver_testing::scratch_folder("markup-chromium");
    document_report report;
    const std::string page =
        tool_folder_file(folder, "page.html", f.protect(doc.text, document_format::xml, doc.name, report));
    const std::string pdf = (folder / "page.pdf").string();
    // The profile lies in the scratch folder, apart from any profile of the user, and goes away
    // with it. Chromium does not start as root with its sandbox on, so the switch is added for
    // that user alone.
    const std::string flags = std::string("--headless --disable-gpu --no-first-run --disable-background-networking "
                                          "--disable-component-update --disable-sync --no-pdf-header-footer ") +
                              "--user-data-dir=" + (folder / "profile").string() + (geteuid() == 0 ? " --no-sandbox" : "");
    ASSERT_EQ(driver_testing::run("timeout 120 chromium " + flags + " --print-to-pdf=" + pdf + " file://" + page +
                                  " >/dev/null 2>&1"),
              0);
    std::string visible;
    ASSERT_EQ(driver_testing::run("pdftotext " + pdf + " -", &visible), 0);
    // This word and the tag must be visible. Without them an empty or failed rendering would pass
    // the search for planted values below.
    EXPECT_NE(visible.find("Monsieur"), std::string::npos) << visible;
    EXPECT_NE(visible.find("[[PERSON:"), std::string::npos) << visible;
    for (const std::string& value : doc.planted)
        EXPECT_EQ(visible.find(value), std::string::npos) << value << "\n" << visible;
    std::filesystem::remove_all(folder);
}

TEST(markup_anonymizer, random_markup_keeps_its_structure)
{
    const driver_fixture f(terms);
    // Besides whole elements the pieces hold loose ">", "]]", "-" and "<", so that values often
    // end up next to bytes that could form "]]>", "--" or a tag with them.
    const std::vector<std::string> pieces = {
        "<p>", "</p>", "<b>", "</b>", "<br>", "<i>", "</i>", "Dupont", " Jean Dupont ", "Orion", "Lyon",
        "&amp;", "&eacute;", "&#x41;", "&bogus;", "<!-- Martin -->", "<![CDATA[Orion]]>", "<![CDATA[x>]]>",
        "<script>var a='Orion' < 1;</script>", "<a href=\"mailto:jean.dupont@example.com\" title=\"Orion\">",
        "</a>", ">", "]]", "]", "-", "<", "<img alt=Dupont>", "texte ", "\n", "<?pi x?>", "<td>Martin</td>"};
    // The seed is fixed and the generator's sequence is set by the C++ standard. Taking remainders
    // instead of using a distribution keeps the documents the same with each standard library.
    std::mt19937 random(2024);
    for (int n = 0; n < 150; ++n) {
        std::string doc = n % 2 == 0 ? "<html>" : "<r>";
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            doc += pieces[random() % pieces.size()];
        SCOPED_TRACE(doc);
        document_report report;
        // Even numbers start as HTML and odd ones as XML, and each third document uses
        // substitutes, so any six in a row cover the four combinations.
        const std::string out = f.protect(doc, document_format::xml, "r.xml", report, n % 3 == 0);
        EXPECT_EQ(markup_of(out), markup_of(doc)) << out;
        document_report back;
        const std::string restored = f.restore(out, document_format::xml, "r.xml", back, report.substitutions);
        // Only the structure is compared after restoring. A random document can split a name over
        // markup or put a reference inside a changed attribute, and such input comes back with the
        // same text but other bytes.
        EXPECT_EQ(markup_of(restored), markup_of(doc));
        EXPECT_EQ(restored.find("[[ORG:"), std::string::npos) << restored;
        EXPECT_EQ(restored.find("[[PERSON:"), std::string::npos) << restored;
    }
}
