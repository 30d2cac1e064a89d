// Word, Excel and PowerPoint documents made by real tools (LibreOffice from
// flat ODF and CSV sources, python-docx, openpyxl and a package written by
// hand with zipfile) protected and restored through mvt_process: the
// protected packages open again in LibreOffice, the text of their PDF holds
// none of the planted values, every date cell of a protected workbook is
// moved by the installation's shift, and the restoration gives back every
// value and every XML part of the input byte for byte (workbook sheets cell
// by cell, as identifier numbers come back as text).
#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/office/ooxml_anonymizer.h"
#include "engine/interface/pictures.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/morvantel_engine.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "foundation/json.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"
#include "tests/support/engine_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
using ooxml_testing::members_of;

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
import datetime, re
for name, iso in (('pysheet.xlsx', False), ('pyisodates.xlsx', True)):
    w = openpyxl.Workbook()
    w.iso_dates = iso
    s = w.active
    s.append(['Liste des inscrits'])
    s.append(['Nom', 'Courriel', 'Telephone', 'Naissance', 'Inscription', 'Rappel', 'Montant'])
    s.append(['Lemercier', 'jean.dupont@example.com', 612345678, datetime.datetime(1980, 5, 12),
              datetime.datetime(2023, 1, 31, 14, 30), datetime.date(2024, 2, 29), 1234.5])
    s.append(['Madame Dupont', 'x@example.org', 698765432, datetime.datetime(1975, 12, 1),
              datetime.datetime(2000, 1, 3), datetime.date(1999, 12, 31), 12])
    for row in (3, 4):
        s.cell(row, 4).number_format = 'DD/MM/YYYY'
        s.cell(row, 5).number_format = 'yyyy-mm-dd hh:mm'
        s.cell(row, 6).number_format = 'd mmmm yyyy'
    for column in 'ABCDEF':
        s.column_dimensions[column].width = 24
    w.save(folder + '/' + name)
# An inline string of two formatted runs added by hand.
src = zipfile.ZipFile(folder + '/pysheet.xlsx')
members = [(i, src.read(i.filename)) for i in src.infolist()]
src.close()
out = zipfile.ZipFile(folder + '/pysheet.xlsx', 'w', zipfile.ZIP_DEFLATED)
for info, data in members:
    if info.filename == 'xl/worksheets/sheet1.xml':
        data = data.replace(b'</sheetData>', b'<row r="6"><c r="A6" t="inlineStr"><is><r><t xml:space="preserve">Monsieur </t></r>'
                            b'<r><rPr><b/></rPr><t>Dupont</t></r></is></c></row></sheetData>')
    out.writestr(info, data)
out.close()
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
body = ('<?xml version="1.0" encoding="UTF-16"?><w:document xmlns:w="' + W + '"><w:body>'
        '<w:p><w:r><w:t xml:space="preserve">Monsieur Jean </w:t></w:r><w:r><w:tab/><w:t>Dupont</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>' + letter.replace('&', '&amp;') + '</w:t></w:r></w:p>'
        '<w:p><w:r><w:delText>Lemercier</w:delText></w:r><w:r><w:t>Madame Lemercier &amp; fils</w:t></w:r></w:p>'
        '<w:p><w:ins w:id="1" w:author="Jean Dupont" w:date="2024-03-01T10:00:00Z"><w:r><w:t>Vu par </w:t></w:r></w:ins>'
        '<w:commentRangeStart w:id="0"/><w:r><w:t>Lemer</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>cier</w:t></w:r>'
        '<w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>'
        '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>IBAN</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>FR76 3000 6000 0112 3456 7890 189</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'
        '<w:p/></w:body></w:document>')
comments = ('<?xml version="1.0" encoding="UTF-8"?><w:comments xmlns:w="' + W + '">'
            '<w:comment w:id="0" w:author="Jean Dupont" w:initials="JD" w:date="2024-03-02T09:00:00Z">'
            '<w:p><w:r><w:t>Appeler le +33 6 12 34 56 78</w:t></w:r></w:p></w:comment></w:comments>')
z = zipfile.ZipFile(folder + '/handmade.docx', 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
           '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
           '<Default Extension="xml" ContentType="application/xml"/>'
           '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
           '<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="' + R + '/officeDocument" Target="word/document.xml"/></Relationships>')
z.writestr('word/document.xml', body.encode('utf-16'))
z.writestr('word/_rels/document.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="' + R + '/comments" Target="comments.xml"/></Relationships>')
z.writestr('word/comments.xml', comments)
z.close()
# A letter with a picture and an author; a workbook whose sheet is named
# after a person, printed in its header, with a formula literal and a link.
import base64, subprocess
subprocess.run(['convert', '-size', '16x16', 'xc:red', folder + '/red.png'], check=True)
d = docx.Document()
d.core_properties.author = 'Jean Dupont'
d.add_paragraph('Photo de Madame Lemercier :')
d.add_picture(folder + '/red.png')
d.save(folder + '/pypicture.docx')
w = openpyxl.Workbook()
s = w.active
s.title = 'Lemercier'
s['A1'] = 'Dossier'
s['A2'] = '=A1&" jean.dupont@example.com"'
s['A3'] = 'Ecrire'
s['A3'].hyperlink = 'mailto:jean.dupont@example.com'
s.oddHeader.center.text = '&A'
n = w.create_sheet('Suivi')
n['A1'] = '=Lemercier!A1'
w.save(folder + '/pynamed.xlsx')
picture = base64.b64encode(open(folder + '/red.png', 'rb').read()).decode()
open(folder + '/picture.fodp', 'w').write(open(folder + '/slides.fodp').read().replace(
    '</draw:page>', '<draw:frame svg:x="2cm" svg:y="14cm" svg:width="4cm" svg:height="3cm"><draw:image>'
    '<office:binary-data>' + picture + '</office:binary-data></draw:image></draw:frame></draw:page>'))
)PY";

    // The cells of a protected workbook against the original: every date
    // moved by the shift, every other value changed only where the protected
    // text holds a tag or a substitute; the restored workbook equal to the
    // original, dates included.
    const char* python_cells = R"PY(
import sys, datetime, openpyxl
original, protected, restored, shift = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def cells(path):
    return {(c.row, c.column): c.value for row in openpyxl.load_workbook(path).active.iter_rows() for c in row if c.value is not None}
o, p, r = cells(original), cells(protected), cells(restored)
dates = 0
for at, value in o.items():
    if isinstance(value, (datetime.date, datetime.datetime)):
        dates += 1
        if not isinstance(p.get(at), type(value)) or p[at] - value != datetime.timedelta(days=shift):
            sys.exit('date %s: %r protected as %r' % (at, value, p.get(at)))
        if r.get(at) != value:
            sys.exit('date %s: %r restored as %r' % (at, value, r.get(at)))
    elif str(r.get(at)) != str(value):
        sys.exit('cell %s: %r restored as %r' % (at, value, r.get(at)))
print(dates)
)PY";

    // The text without every element from its start tag to its end tag.
    std::string without_elements(std::string text, const std::string& open, const std::string& close)
    {
        for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
            const std::size_t end = text.find(close, at);
            if (end == std::string::npos)
                break;
            text.erase(at, end + close.size() - at);
        }
        return text;
    }

    // The original relationship part without the Relationship elements
    // whose Id the protected part no longer holds.
    std::string without_cut_relationships(std::string original, const std::string& protected_part)
    {
        for (std::size_t at = original.find("<Relationship "); at != std::string::npos;) {
            const std::size_t end = original.find("/>", at) + 2;
            const std::size_t id = original.find(" Id=\"", at);
            const std::string value =
                id < end ? original.substr(id, original.find('"', id + 5) + 1 - id) : std::string();
            if (!value.empty() && protected_part.find(value) == std::string::npos) {
                original.erase(at, end - at);
                at = original.find("<Relationship ", at);
            } else {
                at = original.find("<Relationship ", end);
            }
        }
        return original;
    }

    // The core properties with the texts of their author elements left out.
    std::string without_person_properties(std::string text)
    {
        for (const std::string element : {"dc:creator", "cp:lastModifiedBy"}) {
            const std::size_t open = text.find("<" + element);
            const std::size_t inner = open == std::string::npos ? open : text.find('>', open);
            const std::size_t close = text.find("</" + element + ">");
            if (inner != std::string::npos && close != std::string::npos && close > inner)
                text.erase(inner + 1, close - inner - 1);
        }
        return text;
    }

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
    ASSERT_EQ(run(soffice + "--convert-to pptx" + outdir + quoted(folder / "picture.fodp") + " >/dev/null 2>&1"), 0);

    struct document
    {
        std::string name;
        bool cells;  // numeric identifier cells become strings: the sheets are compared cell by cell
        bool pictures = false;  // pictures are taken out for good
    };
    const std::vector<document> documents = {{"letter.docx", false},  {"slides.pptx", false},
                                             {"pyletter.docx", false}, {"handmade.docx", false},
                                             {"table.xlsx", false},    {"pysheet.xlsx", true},
                                             {"pyisodates.xlsx", true}, {"pypicture.docx", false, true},
                                             {"pynamed.xlsx", false},  {"picture.pptx", false, true}};
    const std::int32_t shift =
        morvantel::engine(std::string(reinterpret_cast<const char*>(key), 32), {}).implementation().pseudonymizer->shift_days();
    write_file(folder / "cells.py", python_cells);

    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    const std::string terms = "[{\"term\":\"Dupont\",\"type\":\"PERSON\"},{\"term\":\"Lemercier\",\"type\":\"PERSON\"}]";
    mvt_buffer error{};
    ASSERT_EQ(mvt_set_terms(engine, terms.data(), terms.size(), &error), 1);

    std::string protected_list;
    std::vector<std::string> pdfs;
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
            pdfs.push_back(prefix + d.name.substr(0, d.name.rfind('.')) + ".pdf");

            request["operation"] = json("restore");
            request["substitutions"] = a.result.member("substitutions");
            const auto r = morvantel::testing::process(engine, request, a.output);
            ASSERT_TRUE(r.ok) << r.error;
            const auto before = members_of(input);
            const auto protected_members = members_of(a.output);
            const auto after = members_of(r.output);
            // A package whose dates were shifted says so, and its restore
            // shifts them back and takes the marker out again.
            const auto custom = protected_members.find("docProps/custom.xml");
            const bool marked =
                custom != protected_members.end() && custom->second.find("name=\"dlib.privacy\"") != std::string::npos;
            const bool shifted = a.result.member("report").member("dates_shifted").integer_or(0) != 0;
            EXPECT_EQ(marked, shifted);
            for (const auto& [name, bytes] : after)
                EXPECT_TRUE(before.count(name) != 0) << name << " left in the restored package";
            // No picture bytes, thumbnail, printer settings or macros leave
            // protection; a picture still shown is a blank one.
            for (const auto& [name, bytes] : protected_members) {
                for (const std::string gone : {"thumbnail", "printerSettings", "vbaProject"})
                    EXPECT_EQ(name.find(gone), std::string::npos) << name;
                if (dlib::is_picture_part(name))
                    EXPECT_EQ(bytes, morvantel::placeholder_picture(name)) << name;
            }
            if (d.cells) {
                const fs::path back = folder / ("restored-" + prefix + d.name);
                write_file(back, r.output);
                std::string dates;
                ASSERT_EQ(run("/usr/bin/python3 " + quoted(folder / "cells.py") + " " + quoted(folder / d.name) + " " +
                                  quoted(out) + " " + quoted(back) + " " + std::to_string(shift),
                              &dates),
                          0)
                    << dates;
                EXPECT_EQ(dates, "6\n");
            }
            std::vector<std::string> removed;
            for (const json& item : a.result.member("report").member("removed").items())
                removed.push_back(item.string_or(""));
            for (const auto& [name, bytes] : before) {
                if (name == "[Content_Types].xml" || name.ends_with("/") || (d.cells && name.starts_with("xl/worksheets/")))
                    continue;
                SCOPED_TRACE(name);
                const auto back = after.find(name);
                // A part that must not survive protection (a thumbnail,
                // printer settings) is gone for good, and reported.
                if (protected_members.count(name) == 0) {
                    EXPECT_EQ(back, after.end());
                    EXPECT_NE(std::find(removed.begin(), removed.end(), name), removed.end());
                    continue;
                }
                ASSERT_NE(back, after.end());
                // Relationships cut and lists of titles taken out stay out.
                if (name.ends_with(".rels")) {
                    EXPECT_EQ(back->second, without_cut_relationships(dlib::xml_to_utf8(bytes), protected_members.at(name)));
                    continue;
                }
                if (name == "docProps/app.xml") {
                    EXPECT_EQ(back->second, dlib::xml_to_utf8(protected_members.at(name)));
                    continue;
                }
                // Property values take substitutes that only the host's
                // records give back; the dates come back exactly.
                if (name == "docProps/core.xml") {
                    EXPECT_EQ(without_person_properties(back->second), without_person_properties(dlib::xml_to_utf8(bytes)));
                    continue;
                }
                // XML parts written in UTF-16 come back in UTF-8.
                if (name.ends_with(".xml") || name.ends_with(".rels")) {
                    std::string expected = dlib::xml_to_utf8(bytes);
                    // A name cut across two runs comes back whole in its first run.
                    if (d.name == "handmade.docx" && name == "word/document.xml")
                        expected = replaced_all(expected, "<w:t>Lemer</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>cier</w:t>",
                                                "<w:t>Lemercier</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t></w:t>");
                    if (d.pictures) {
                        expected = without_elements(expected, "<w:drawing>", "</w:drawing>");
                        expected = without_elements(expected, "<p:pic>", "</p:pic>");
                    }
                    EXPECT_EQ(back->second, expected);
                }
            }
        }
    mvt_destroy(engine);

    // python-docx and openpyxl read every protected package, and unzip
    // finds every member sound.
    ASSERT_EQ(run("/usr/bin/python3 -c 'import sys, docx, openpyxl\n"
                  "for f in sys.argv[1:]:\n"
                  "    docx.Document(f) if f.endswith(\".docx\") else openpyxl.load_workbook(f) if f.endswith(\".xlsx\") else None'" +
                  protected_list),
              0);
    if (have_tool("unzip"))
        EXPECT_EQ(run("for f in" + protected_list + "; do unzip -tq \"$f\" >/dev/null || exit 1; done"), 0);
    ASSERT_EQ(run(soffice + "--convert-to pdf" + outdir + protected_list + " >/dev/null 2>&1"), 0);
    for (const std::string& name : pdfs) {
        SCOPED_TRACE(name);
        const fs::path pdf = folder / name;
        ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not open the protected document";
        std::string text;
        ASSERT_EQ(run("pdftotext -q " + quoted(pdf) + " -", &text), 0);
        EXPECT_FALSE(text.empty());
        for (const std::string& value : planted)
            EXPECT_EQ(text.find(value), std::string::npos) << value << " left in\n" << text;
    }
}

namespace
{
    std::int32_t describe_picture(void*, const mvt_picture*, mvt_buffer* description)
    {
        static const char text[] = "Madame Lemercier devant un mur";
        description->data = static_cast<unsigned char*>(mvt_alloc(sizeof text - 1));
        std::memcpy(description->data, text, sizeof text - 1);
        description->size = sizeof text - 1;
        return 1;
    }

    const char* python_picture = R"PY(
import sys, docx, subprocess
folder = sys.argv[1]
subprocess.run(['convert', '-size', '16x16', 'xc:red', folder + '/red.png'], check=True)
d = docx.Document()
d.add_paragraph('Photo du dossier :')
d.add_picture(folder + '/red.png')
d.save(folder + '/photo.docx')
import base64
picture = base64.b64encode(open(folder + '/red.png', 'rb').read()).decode()
open(folder + '/deck.fodp', 'w').write(
    '<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" '
    'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation><draw:page draw:name="p1">'
    '<draw:frame svg:x="2cm" svg:y="2cm" svg:width="12cm" svg:height="6cm"><draw:image><office:binary-data>' + picture +
    '</office:binary-data></draw:image></draw:frame></draw:page></office:presentation></office:body></office:document>')
)PY";
}

TEST(OfficeDocuments, PicturesBecomeProtectedDescriptionsThatARestoreTakesOut)
{
    if (!have_tool("soffice") || !have_tool("pdftotext") || !have_tool("convert") ||
        run("/usr/bin/python3 -c 'import docx'") != 0)
        GTEST_SKIP() << "LibreOffice, pdftotext, ImageMagick or python3-docx is absent";
    const fs::path folder = driver_testing::scratch_folder("office-pictures");
    const std::string soffice = "soffice -env:UserInstallation=file://" + (folder / "lo").string() +
                                " --headless --norestore ";
    write_file(folder / "make.py", python_picture);
    ASSERT_EQ(run("/usr/bin/python3 " + quoted(folder / "make.py") + " " + quoted(folder)), 0);
    ASSERT_EQ(run(soffice + "--convert-to pptx --outdir " + quoted(folder) + " " + quoted(folder / "deck.fodp") +
                  " >/dev/null 2>&1"),
              0);

    mvt_engine* engine = mvt_create(key, 32, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    const std::string terms = "[{\"term\":\"Lemercier\",\"type\":\"PERSON\"}]";
    ASSERT_EQ(mvt_set_terms(engine, terms.data(), terms.size(), nullptr), 1);
    std::string protected_list;
    for (const std::string name : {"photo.docx", "deck.pptx"}) {
        SCOPED_TRACE(name);
        const std::string input = read_file(folder / name);
        const std::string anonymize = "{\"operation\":\"anonymize\",\"name\":\"" + name + "\"}";
        mvt_buffer result{}, output{}, error{};
        ASSERT_EQ(mvt_process(engine, anonymize.c_str(), input.data(), input.size(), &describe_picture, nullptr, nullptr,
                              &result, &output, &error),
                  1)
            << morvantel::testing::take(error);
        const std::string protected_bytes = morvantel::testing::take(output);
        const json report = json::parse_or_null(morvantel::testing::take(result)).member("report");
        write_file(folder / ("protected-" + name), protected_bytes);
        protected_list += " " + quoted(folder / ("protected-" + name));
        const std::string main = name.ends_with(".docx") ? "word/document.xml" : "ppt/slides/slide1.xml";
        const auto members = members_of(protected_bytes);
        const std::string& part = members.at(main);
        EXPECT_NE(part.find("[Image@"), std::string::npos) << part;
        EXPECT_EQ(part.find("Lemercier"), std::string::npos);
        if (name.ends_with(".pptx"))
            EXPECT_NE(part.find("<a:srgbClr val=\"E6E6E6\"/>"), std::string::npos);
        for (const auto& [member_name, bytes] : members)
            EXPECT_FALSE(member_name.find("media/") != std::string::npos && bytes != morvantel::placeholder_picture(member_name))
                << member_name << " keeps picture bytes";

        const std::string restore = "{\"operation\":\"restore\",\"name\":\"" + name + "\"}";
        mvt_buffer restored_result{}, restored{}, restore_error{};
        ASSERT_EQ(mvt_process(engine, restore.c_str(), protected_bytes.data(), protected_bytes.size(), nullptr, nullptr,
                              nullptr, &restored_result, &restored, &restore_error),
                  1);
        const json restore_report = json::parse_or_null(morvantel::testing::take(restored_result)).member("report");
        const std::string back = members_of(morvantel::testing::take(restored)).at(main);
        EXPECT_EQ(back.find("[Image@"), std::string::npos) << back;
        EXPECT_EQ(back.find("E6E6E6"), std::string::npos);
        EXPECT_EQ(restore_report.member("pictures_removed").integer_or(0), 1);
        mvt_free(&restore_error);
        bool replaced = false;
        for (const json& entry : report.member("removed").items())
            replaced = replaced || entry.string_or("").ends_with(" (replaced by the text of the image describer)");
        EXPECT_TRUE(replaced);
    }
    mvt_destroy(engine);
    ASSERT_EQ(run(soffice + "--convert-to pdf --outdir " + quoted(folder) + protected_list + " >/dev/null 2>&1"), 0);
    for (const std::string pdf : {"protected-photo.pdf", "protected-deck.pdf"}) {
        std::string text;
        ASSERT_EQ(run("pdftotext -q " + quoted(folder / pdf) + " -", &text), 0);
        EXPECT_NE(text.find("[Image@"), std::string::npos) << text;
        EXPECT_EQ(text.find("Lemercier"), std::string::npos) << text;
    }
}
