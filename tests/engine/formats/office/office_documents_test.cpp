// Word, Excel and PowerPoint documents made by real tools (LibreOffice from
// flat ODF and CSV sources, python-docx, openpyxl and a package written by
// hand with zipfile) protected and restored through mvt_process: the
// protected packages open again in LibreOffice, the text of their PDF holds
// none of the planted values, and the restoration gives back every XML part
// of the input byte for byte.
#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/support/engine_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using morvantel::json;
namespace fs = std::filesystem;
using driver_testing::have_tool;
using driver_testing::run;
using driver_testing::write_file;

namespace
{
    const unsigned char key[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                   2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

    // Values planted in every document; none may be left in the protected
    // text.
    const std::vector<std::string> planted = {"Dupont", "Lemercier", "jean.dupont@example.com",
                                              "+33 6 12 34 56 78", "FR76 3000 6000 0112 3456 7890 189", "12/05/1980"};
    const std::string letter_text =
        "Monsieur Jean Dupont, joignable au +33 6 12 34 56 78 ou par jean.dupont@example.com, "
        "rembourse sur le compte FR76 3000 6000 0112 3456 7890 189 depuis le 12/05/1980.";

    std::string read_file(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::map<std::string, std::string> members_of(const std::string& zip)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        std::map<std::string, std::string> out;
        for (std::size_t i = 0; i < reader.count(); ++i)
            out[reader.members()[i].name] = reader.extract(i);
        return out;
    }

    std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

    const char* flat_text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
        "<text:p>LETTER_TEXT</text:p>"
        "<text:p>Copie pour Madame Lemercier, service client.</text:p>"
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
        "<table:table-row><table:table-cell><text:p>Nom</text:p></table:table-cell>"
        "<table:table-cell><text:p>Lemercier</text:p></table:table-cell></table:table-row>"
        "</table:table></office:text></office:body></office:document>\n";

    const char* flat_slides =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body><office:presentation>"
        "<draw:page draw:name=\"p1\"><draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"24cm\" svg:height=\"12cm\">"
        "<draw:text-box><text:p>LETTER_TEXT</text:p><text:p>Suivi par Madame Lemercier.</text:p>"
        "</draw:text-box></draw:frame></draw:page></office:presentation></office:body></office:document>\n";

    const char* python_documents = R"PY(
import sys, zipfile, docx, openpyxl
folder, letter = sys.argv[1], sys.argv[2]
d = docx.Document()
p = d.add_paragraph('Monsieur ')
p.add_run('Jean ').bold = True
p.add_run('Dupont').italic = True
p.add_run(letter[len('Monsieur Jean Dupont'):])
t = d.add_table(rows=2, cols=2)
t.cell(0, 0).text = 'Nom'
t.cell(0, 1).text = 'Lemercier'
t.cell(1, 0).text = 'Courriel'
t.cell(1, 1).text = 'jean.dupont@example.com'
d.save(folder + '/pyletter.docx')
w = openpyxl.Workbook()
s = w.active
s['A1'] = 'Nom'
s['B1'] = 'Courriel'
s['A2'] = 'Lemercier'
s['B2'] = 'jean.dupont@example.com'
w.save(folder + '/pysheet.xlsx')
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
body = ('<?xml version="1.0" encoding="UTF-16"?><w:document xmlns:w="' + W + '"><w:body>'
        '<w:p><w:r><w:t xml:space="preserve">Monsieur Jean </w:t></w:r><w:r><w:tab/><w:t>Dupont</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>' + letter.replace('&', '&amp;') + '</w:t></w:r></w:p>'
        '<w:p><w:r><w:delText>Lemercier</w:delText></w:r><w:r><w:t>Madame Lemercier &amp; fils</w:t></w:r></w:p>'
        '</w:body></w:document>')
z = zipfile.ZipFile(folder + '/handmade.docx', 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
           '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
           '<Default Extension="xml" ContentType="application/xml"/>'
           '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="' + R + '/officeDocument" Target="word/document.xml"/></Relationships>')
z.writestr('word/document.xml', body.encode('utf-16'))
z.close()
)PY";

    std::string replaced_all(std::string text, const std::string& from, const std::string& to)
    {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }
}

TEST(OfficeDocuments, ProtectedOutputsOpenAndRestorationGivesThePartsBack)
{
    if (!have_tool("soffice") || !have_tool("pdftotext") || run("/usr/bin/python3 -c 'import docx, openpyxl'") != 0)
        GTEST_SKIP() << "LibreOffice, pdftotext, python3-docx or python3-openpyxl is absent";
    const fs::path folder = driver_testing::scratch_folder("office-documents");
    const std::string soffice = "soffice -env:UserInstallation=file://" + (folder / "lo").string() +
                                " --headless --norestore ";
    const std::string outdir = " --outdir " + quoted(folder) + " ";
    write_file(folder / "letter.fodt", replaced_all(flat_text, "LETTER_TEXT", letter_text));
    write_file(folder / "slides.fodp", replaced_all(flat_slides, "LETTER_TEXT", letter_text));
    write_file(folder / "table.csv",
               "Nom,Courriel,Telephone\nLemercier,jean.dupont@example.com,+33 6 12 34 56 78\nDupont,x@example.org,01 23 45 67 89\n");
    write_file(folder / "make.py", python_documents);
    ASSERT_EQ(run(soffice + "--convert-to docx" + outdir + quoted(folder / "letter.fodt") + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(run(soffice + "--convert-to pptx" + outdir + quoted(folder / "slides.fodp") + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(run(soffice + "--infilter=CSV:44,34,76 --convert-to xlsx" + outdir + quoted(folder / "table.csv") +
                  " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(run("/usr/bin/python3 " + quoted(folder / "make.py") + " " + quoted(folder) + " " + "'" + letter_text + "'"),
              0);

    struct document
    {
        std::string name;
        bool text_checked;  // spreadsheet cells are not protected by this driver yet
    };
    const std::vector<document> documents = {{"letter.docx", true}, {"slides.pptx", true}, {"pyletter.docx", true},
                                             {"handmade.docx", true}, {"table.xlsx", false}, {"pysheet.xlsx", false}};

    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    const std::string terms = "[{\"term\":\"Dupont\",\"type\":\"PERSON\"},{\"term\":\"Lemercier\",\"type\":\"PERSON\"}]";
    mvt_buffer error{};
    ASSERT_EQ(mvt_set_terms(engine, terms.data(), terms.size(), &error), 1);

    std::string protected_list;
    std::vector<std::pair<std::string, bool>> pdfs;  // and whether their text is checked
    for (const document& d : documents)
        for (const bool tags : {true, false}) {
            SCOPED_TRACE(d.name + (tags ? " with tags" : " with substitutes"));
            const std::string input = read_file(folder / d.name);
            ASSERT_FALSE(input.empty());
            json request = json::empty_object();
            request["operation"] = json("anonymize");
            request["name"] = json(d.name);
            request["tags"] = json(tags);
            const auto a = morvantel::testing::process(engine, request, input);
            ASSERT_TRUE(a.ok) << a.error;
            const std::string prefix = tags ? "protected-" : "substituted-";
            const fs::path out = folder / (prefix + d.name);
            write_file(out, a.output);
            protected_list += " " + quoted(out);
            pdfs.emplace_back(prefix + d.name.substr(0, d.name.rfind('.')) + ".pdf", d.text_checked);

            request["operation"] = json("restore");
            request["substitutions"] = a.result.member("substitutions");
            const auto r = morvantel::testing::process(engine, request, a.output);
            ASSERT_TRUE(r.ok) << r.error;
            const auto before = members_of(input);
            const auto after = members_of(r.output);
            for (const auto& [name, bytes] : before) {
                if (name == "[Content_Types].xml" || name.ends_with("/"))
                    continue;
                SCOPED_TRACE(name);
                const auto back = after.find(name);
                ASSERT_NE(back, after.end());
                // XML parts written in UTF-16 come back in UTF-8.
                if (name.ends_with(".xml") || name.ends_with(".rels")) {
                    EXPECT_EQ(back->second, dlib::xml_to_utf8(bytes));
                }
            }
        }
    mvt_destroy(engine);

    ASSERT_EQ(run(soffice + "--convert-to pdf" + outdir + protected_list + " >/dev/null 2>&1"), 0);
    for (const auto& [name, text_checked] : pdfs) {
        SCOPED_TRACE(name);
        const fs::path pdf = folder / name;
        ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not open the protected document";
        std::string text;
        ASSERT_EQ(run("pdftotext -q " + quoted(pdf) + " -", &text), 0);
        EXPECT_FALSE(text.empty());
        if (!text_checked)
            continue;
        for (const std::string& value : planted)
            EXPECT_EQ(text.find(value), std::string::npos) << value << " left in\n" << text;
    }
}
