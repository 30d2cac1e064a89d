// PDF files through the engine's C interface: reportlab letters in five
// languages, a filled form with a comment and a LibreOffice export are
// protected (qpdf checks the output, pdftotext shows tags and none of the
// planted values, pdftoppm renders every page, no decoded stream or string
// of the file holds a planted value) and restored (pdftotext reads the
// original text again); with substitutes; documents without tags come back
// unchanged; encrypted and damaged files are refused clearly.
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using morvantel::json;
using morvantel::testing::engine_reply;
using morvantel::testing::file_host;
using namespace pdf_test;

namespace
{
    const std::string key32(32, '\x37');
    const char* const terms =
        R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"},)"
        R"({"term":"Villeneuve-sur-Lot","type":"LOCATION"}])";
    const std::vector<std::string> planted = {"Dupont", "jean.dupont@example.com", "FR7630006000011234567890189",
                                              "Durand Conseil", "Villeneuve"};

    struct engine_handle : morvantel::testing::engine_with_terms
    {
        engine_handle() : engine_with_terms(key32, terms) {}
    };

    constexpr const char* letters = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
texts = {
 'fr': ['Lettre de Jean Dupont', 'Courriel : jean.dupont@example.com', 'IBAN FR7630006000011234567890189',
        'Chez Durand Conseil, à Villeneuve-sur-Lot.'],
 'en': ['Letter from Jean Dupont', 'E-mail: jean.dupont@example.com', 'IBAN FR7630006000011234567890189',
        'At Durand Conseil in Villeneuve-sur-Lot.'],
 'de': ['Brief von Jean Dupont', 'E-Mail: jean.dupont@example.com', 'IBAN FR7630006000011234567890189',
        'Bei Durand Conseil in Villeneuve-sur-Lot, Straße 5.'],
 'it': ['Lettera di Jean Dupont', 'Posta: jean.dupont@example.com', 'IBAN FR7630006000011234567890189',
        'Presso Durand Conseil a Villeneuve-sur-Lot, città.'],
 'es': ['Carta de Jean Dupont', 'Correo: jean.dupont@example.com', 'IBAN FR7630006000011234567890189',
        'En Durand Conseil de Villeneuve-sur-Lot, España.'],
}
for lang, lines in texts.items():
    c = canvas.Canvas('%s/letter_%s.pdf' % (sys.argv[1], lang), pagesize=A4)
    c.setAuthor('Jean Dupont')
    c.setTitle('Dossier Durand Conseil')
    c.setFont('Helvetica', 12)
    y = 780
    for line in lines:
        c.drawString(72, y, line)
        y -= 18
    c.showPage()
    c.setFont('Times-Bold', 11)
    c.drawString(72, 700, 'Seconde page pour Jean Dupont')
    c.showPage()
    c.save()
c = canvas.Canvas('%s/form.pdf' % sys.argv[1], pagesize=A4)
c.setFont('Helvetica', 11)
c.drawString(72, 780, 'Formulaire')
c.drawString(72, 750, 'Nom :')
c.acroForm.textfield(name='nom', value='Jean Dupont', x=200, y=744, width=200, height=18, borderWidth=0)
c.drawString(72, 720, 'Courriel :')
c.acroForm.textfield(name='mail', value='jean.dupont@example.com', x=200, y=714, width=250, height=18, borderWidth=0)
c.freeTextAnnotation('Rappeler Durand Conseil', '(/Helv 10 Tf 0 g)', Rect=(72, 600, 300, 630))
c.showPage()
c.save()
)PY";

    void check_protected(mvt_engine* engine, const std::filesystem::path& in, const temp_folder& dir, bool tags)
    {
        SCOPED_TRACE(in.filename().string() + (tags ? " with tags" : " with substitutes"));
        file_host host;
        const std::string original = read_file(in);
        const engine_reply p = host.file(engine, "anonymize", in.filename().string(), original, tags);
        ASSERT_TRUE(p.ok) << p.error;
        const auto out = dir / ("protected-" + in.filename().string());
        write_file(out, p.output);
        std::string check;
        EXPECT_EQ(run("qpdf --check " + quoted(out), &check), 0) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        const std::string text = pdftotext_of(out);
        if (tags) {
            EXPECT_NE(text.find("[["), std::string::npos) << text;
        }
        for (const std::string& value : planted) {
            EXPECT_EQ(text.find(value), std::string::npos) << value << "\n" << text;
            EXPECT_FALSE(pdf_file_holds(out, value, dir)) << value;
        }
        if (have_tool("pdftoppm")) {
            EXPECT_EQ(run(quiet("pdftoppm -r 10 -png " + quoted(out) + " " + quoted(dir / "render"))), 0);
        }
        const json& report = p.result.member("report");
        EXPECT_NE(report.dump().find("embedded fonts"), std::string::npos) << report.dump();

        // The host hands back the substitutions of the protection, as it keeps them.
        json request = json::empty_object();
        request["operation"] = json("restore");
        request["name"] = p.result.member("name");
        request["substitutions"] = p.result.member("substitutions");
        const engine_reply r = host.call(engine, request, p.output);
        ASSERT_TRUE(r.ok) << r.error;
        const auto back = dir / ("restored-" + in.filename().string());
        write_file(back, r.output);
        EXPECT_EQ(words_of(pdftotext_of(back)), words_of(pdftotext_of(in)));
    }
}

TEST(PdfRoad, ReportlabFilesAreProtectedAndRestored)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    const std::string python = debian_python();
    if (python.empty()) GTEST_SKIP() << "python3-reportlab is not installed";
    temp_folder dir;
    write_file(dir / "make.py", letters);
    ASSERT_EQ(run(python + " " + quoted(dir / "make.py") + " " + quoted(dir.path())), 0);
    engine_handle e;
    for (const char* name : {"letter_fr.pdf", "letter_en.pdf", "letter_de.pdf", "letter_it.pdf", "letter_es.pdf", "form.pdf"})
        check_protected(e.engine, dir / name, dir, true);
    check_protected(e.engine, dir / "letter_fr.pdf", dir, false);
}

TEST(PdfRoad, LibreOfficeExportIsProtectedAndRestored)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    PDF_REQUIRE_TOOL("soffice");
    temp_folder dir;
    write_file(dir / "facture.txt", "Facture pour Jean Dupont\nDurand Conseil, Villeneuve-sur-Lot\n"
                                    "Courriel : jean.dupont@example.com\nIBAN FR7630006000011234567890189\n");
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    std::string out;
    if (run("cd " + quoted(dir.path()) + " && timeout 120 soffice " + profile +
                " --headless --convert-to pdf facture.txt >/dev/null 2>&1",
            &out) != 0 ||
        !std::filesystem::exists(dir / "facture.pdf"))
        GTEST_SKIP() << "LibreOffice could not convert: " << out;
    engine_handle e;
    check_protected(e.engine, dir / "facture.pdf", dir, true);
}

TEST(PdfRoad, RestoringAFileWithoutTagsGivesItBack)
{
    document d = minimal_document();
    d.bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    d.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
          "/BaseFont /Helvetica >> >> >> >>");
    d.add(stream_body("", "BT /F1 12 Tf 72 700 Td (Rien de personnel) Tj ET"));
    const std::string bytes = d.bytes();
    engine_handle e;
    file_host host;
    const engine_reply r = host.file(e.engine, "restore", "plain.pdf", bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, bytes);
    EXPECT_NE(r.result.member("report").dump().find("no tag found: the document is returned unchanged"), std::string::npos);
}

TEST(PdfRoad, EncryptedAndDamagedFilesAreRefused)
{
    engine_handle e;
    file_host host;
    const engine_reply garbage = host.file(e.engine, "anonymize", "x.pdf", "%PDF-1.7\nnot a document at all");
    EXPECT_FALSE(garbage.ok);
    EXPECT_NE(garbage.error.find("PDF: "), std::string::npos) << garbage.error;
    const engine_reply header = host.file(e.engine, "anonymize", "y.pdf", "no header");
    EXPECT_FALSE(header.ok);

    PDF_REQUIRE_TOOL("qpdf");
    temp_folder dir;
    document d = minimal_document();
    write_file(dir / "plain.pdf", d.bytes());
    ASSERT_EQ(run(quiet("qpdf --encrypt user owner 256 -- " + quoted(dir / "plain.pdf") + " " + quoted(dir / "locked.pdf"))), 0);
    const engine_reply locked = host.file(e.engine, "anonymize", "locked.pdf", read_file(dir / "locked.pdf"));
    EXPECT_FALSE(locked.ok);
    EXPECT_NE(locked.error.find("encrypted"), std::string::npos) << locked.error;
}
