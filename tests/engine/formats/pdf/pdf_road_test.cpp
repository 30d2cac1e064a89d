// PDF files through the engine's C interface: reportlab letters in five
// languages, a filled form with a comment, and LibreOffice letters,
// invoices, forms and tables in five languages are protected (qpdf checks
// the output, pdftotext shows tags and none of the planted values,
// pdftoppm renders every page, no decoded stream or string of the file
// holds a planted value) and restored (pdftotext reads the
// original text again); with substitutes; documents without tags come back
// unchanged; encrypted and damaged files are refused clearly.
#include "engine/interface/morvantel_engine.h"
#include "tests/support/file_calls.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using morvantel::json;
using morvantel::testing::engine_reply;
using morvantel::testing::file_host;
using namespace pdf_test;

namespace
{
    // Both ways of building an engine here, engine_handle and the one with a language's own person
    // added, use these same 32 bytes.
    const std::string key32(32, '\x37');
    // The LibreOffice test extends this list by cutting its last character and appending another
    // object, so the text must end exactly with the closing bracket, with no blank or newline
    // after it.
    const char* const terms =
        R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Durand Conseil","type":"ORG"},)"
        R"({"term":"Villeneuve-sur-Lot","type":"LOCATION"}])";
    // Two entries are shorter than the known terms, "Dupont" for "Jean Dupont" and "Villeneuve"
    // for "Villeneuve-sur-Lot", so a term replaced only in part is still caught. A file need not
    // hold every value: form.pdf has no IBAN, and that search then passes without proving
    // anything.
    const std::vector<std::string> planted = {"Dupont", "jean.dupont@example.com", "FR7630006000011234567890189",
                                              "Durand Conseil", "Villeneuve"};

    struct engine_handle : morvantel::testing::engine_with_terms
    {
        engine_handle() : engine_with_terms(key32, terms) {}
    };

    // The script writes into the folder given as its first argument. Author and title put planted
    // names in the document information, and form.pdf puts others in field values and a free text
    // annotation. These places lie outside the ordinary page text, so a check of the drawn lines
    // alone would not cover them.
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

    // The number of pages pdfinfo counts, or 0 when it cannot read the file.
    int pages_of(const std::filesystem::path& file)
    {
        // The needle begins with the newline so that only a line starting with "Pages:" matches,
        // not the same word inside a title. Its 7 characters are skipped, then atoi passes over
        // the padding and stops at the line's end: "\nPages:   2\n" gives 2. When pdfinfo fails
        // there is no such line and the result is 0.
        std::string info;
        run(quiet("pdfinfo " + quoted(file)), &info);
        const auto at = info.find("\nPages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 7);
    }

    // pdftoppm renders every page of the file (one image a page); the pages
    // are also kept, larger, as keep_as-N.png when keep_as is not empty (so
    // that a person can look at the layout after the run).
    void check_rendered(const std::filesystem::path& file, const temp_folder& dir, const std::filesystem::path& keep_as = {})
    {
        // Rendering is an optional extra: without these tools the other checks still count,
        // whereas a missing qpdf or pdftotext skips the test through PDF_REQUIRE_TOOL.
        if (!have_tool("pdftoppm") || !have_tool("pdfinfo")) return;
        const auto pages_dir = dir / "pages";
        // The same folder serves each file checked in a test, so images left by the previous one
        // would be added to the count below.
        std::filesystem::remove_all(pages_dir);
        std::filesystem::create_directories(pages_dir);
        std::string out;
        // Ten dots per inch is enough here, since the images are only counted and not looked at.
        // The command is not wrapped in quiet, so the tool's diagnostics reach the failure
        // message.
        EXPECT_EQ(run("pdftoppm -r 10 -png " + quoted(file) + " " + quoted(pages_dir / "page"), &out), 0) << out;
        int images = 0;
        // The condition adds 1 for a PNG with content and 0 otherwise, so an image left empty by a
        // failed rendering shows up as a missing page.
        for (const auto& entry : std::filesystem::directory_iterator(pages_dir))
            images += entry.path().extension() == ".png" && std::filesystem::file_size(entry.path()) > 0;
        EXPECT_EQ(images, pages_of(file));
        // Needed beside the equality: if pdfinfo could not read the file and nothing was rendered,
        // 0 would equal 0 and the check above would pass.
        EXPECT_GT(images, 0);
        if (!keep_as.empty()) {
            // keep_as is a prefix and not a file name, since pdftoppm adds the page number and the
            // extension itself. Its folder must exist first. The exit code is ignored because
            // these images are only for viewing.
            std::filesystem::create_directories(keep_as.parent_path());
            run(quiet("pdftoppm -r 60 -png " + quoted(file) + " " + quoted(keep_as)));
        }
    }

    // With same_order false, restore must give back the original's words in
    // any order: pdftotext orders them by glyph sizes and drawing order, which
    // the restored values (drawn in the writer's font, field values after the
    // page's text) do not keep.
    void check_protected(mvt_engine* engine, const std::filesystem::path& in, const temp_folder& dir, bool tags,
                         const std::vector<std::string>& values = planted, const std::filesystem::path& keep_as = {},
                         bool same_order = true)
    {
        // Many files pass through this function in both modes, and the trace names the one that
        // failed. A failed ASSERT leaves only this function, so the caller goes on with its next
        // file.
        SCOPED_TRACE(in.filename().string() + (tags ? " with tags" : " with substitutes"));
        file_host host;
        const std::string original = read_file(in);
        const engine_reply p = host.file(engine, "anonymize", in.filename().string(), original, tags);
        ASSERT_TRUE(p.ok) << p.error;
        const auto out = dir / ("protected-" + in.filename().string());
        write_file(out, p.output);
        std::string check;
        // The command runs without quiet on purpose: qpdf writes its warnings to standard error,
        // and dropping them would leave the search for "WARNING" below with nothing to find.
        EXPECT_EQ(run("qpdf --check " + quoted(out), &check), 0) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        const std::string text = pdftotext_of(out);
        // Only tags have a fixed mark to look for. Substitutes are ordinary text, so in that mode
        // the test relies on the planted values being gone and on the restore.
        if (tags) {
            EXPECT_NE(text.find("[["), std::string::npos) << text;
        }
        // The two searches complete each other. pdftotext decodes text drawn as glyph codes of an
        // embedded font, which the raw bytes may not show as characters; the scan reaches strings
        // outside the page text, such as the author, as plain bytes or hexadecimal digits.
        const std::string scan = pdf_scan_of(out, dir);
        for (const std::string& value : values) {
            EXPECT_EQ(text.find(value), std::string::npos) << value << "\n" << text;
            EXPECT_FALSE(scan_holds(scan, value)) << value;
        }
        check_rendered(out, dir, keep_as);
        const json& report = p.result.member("report");
        // The report is searched as dumped JSON, so the test depends on the wording but not on the
        // member that holds it. The mention is expected in both modes.
        EXPECT_NE(report.dump().find("embedded fonts"), std::string::npos) << report.dump();

        // The host hands back the substitutions of the protection, as it keeps them.
        json request = json::empty_object();
        // The request is put together by hand because restore needs more than the file: the name
        // and the substitutions come from the reply to the protection, and the bytes are its
        // output, not the original.
        request["operation"] = json("restore");
        request["name"] = p.result.member("name");
        request["substitutions"] = p.result.member("substitutions");
        const engine_reply r = host.call(engine, request, p.output);
        ASSERT_TRUE(r.ok) << r.error;
        const auto back = dir / ("restored-" + in.filename().string());
        write_file(back, r.output);
        // Both sides are read by pdftotext and cut into words, so differences in spacing and line
        // breaks do not count. The reference is the input file itself, which also shows that text
        // without any planted value survived.
        std::vector<std::string> restored = words_of(pdftotext_of(back)), expected = words_of(pdftotext_of(in));
        // Sorting compares the words with their number of occurrences: a word that moved is
        // accepted, but one lost, added or doubled still fails.
        if (!same_order) {
            std::sort(restored.begin(), restored.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(restored, expected);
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
    // One engine protects and restores the files in turn, so the test also covers repeated calls
    // on the same handle.
    engine_handle e;
    for (const char* name : {"letter_fr.pdf", "letter_en.pdf", "letter_de.pdf", "letter_it.pdf", "letter_es.pdf", "form.pdf"})
        check_protected(e.engine, dir / name, dir, true);
    // Substitutes are tried on one letter only; the LibreOffice test runs both modes on each of
    // its documents.
    check_protected(e.engine, dir / "letter_fr.pdf", dir, false);
}

namespace
{
    // The words of one language for the LibreOffice documents, and the values
    // they plant: a named person after a title, an e-mail, a phone, an IBAN
    // and a date.
    struct office_language
    {
        // Used in file names, in the lang attribute and as the suffix of the test name, so it must
        // be unique in the table and made of characters GoogleTest accepts in a name.
        const char* code;
        const char* letter;    // "Letter"
        const char* dear;      // the greeting, before the title and name
        const char* title;     // "Monsieur", "Mr"...
        const char* person;
        const char* email;
        const char* phone;
        const char* iban;
        const char* date;
        const char* body;      // a sentence of the letter
        const char* invoice;   // "Invoice"
        const char* item;      // an invoice line
        const char* form;      // "Form"
        const char* name;      // "Name"
        const char* mail;      // "E-mail"
        const char* tel;       // "Phone"
    };

    // The fields are all plain strings filled by position, so the compiler would not notice two
    // values swapped in a row. Person, e-mail, phone, IBAN and date are searched for exactly as
    // written here, blanks included.
    const office_language office_languages[] = {
        {"fr", "Lettre", "Cher", "Monsieur", "Pierre Martin", "pierre.martin@example.fr", "+33 6 12 34 56 78",
         "FR7630006000011234567890189", "14/03/2025", "Nous vous remercions de votre dossier déposé à l'agence.",
         "Facture", "Prestation de conseil", "Formulaire", "Nom", "Courriel", "Téléphone"},
        {"en", "Letter", "Dear", "Mr", "John Smith", "john.smith@example.co.uk", "+44 20 7946 0958",
         "GB82WEST12345698765432", "14/03/2025", "Thank you for the file you left at our office.",
         "Invoice", "Consulting services", "Form", "Name", "E-mail", "Phone"},
        {"de", "Brief", "Sehr geehrter", "Mr", "Klaus Becker", "klaus.becker@example.de", "+49 30 12345678",
         "DE89370400440532013000", "14.03.2025", "Vielen Dank für Ihre Unterlagen, die Sie im Büro abgegeben haben.",
         "Rechnung", "Beratungsleistung", "Formular", "Name", "E-Mail", "Telefon"},
        {"it", "Lettera", "Gentile", "Mr", "Marco Rossi", "marco.rossi@example.it", "+39 06 1234 5678",
         "IT60X0542811101000000123456", "14/03/2025", "La ringraziamo per la pratica consegnata in agenzia, città.",
         "Fattura", "Servizio di consulenza", "Modulo", "Nome", "Posta", "Telefono"},
        {"es", "Carta", "Estimado", "Mr", "Carlos Garcia", "carlos.garcia@example.es", "+34 912 345 678",
         "ES9121000418450200051332", "14/03/2025", "Le agradecemos el expediente entregado en la oficina de España.",
         "Factura", "Servicio de consultoría", "Formulario", "Nombre", "Correo", "Teléfono"},
    };

    // Nothing is escaped: the body is meant to carry markup, and words put into it must not
    // contain characters special to HTML. The charset declaration is needed because the table
    // holds accented letters in UTF-8.
    std::string html(const std::string& lang, const std::string& title, const std::string& body)
    {
        return "<!DOCTYPE html><html lang=\"" + lang + "\"><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head><body>" + body + "</body></html>";
    }

    // A letter, an invoice, a form with filled fields and a table of
    // contacts (over two pages), as HTML that LibreOffice turns into PDF.
    std::vector<std::pair<std::string, std::string>> office_sources(const office_language& l)
    {
        // The documents show the title and the name together, such as "Mr John Smith", while the
        // test looks for the person alone; the title may stay.
        const std::string who = std::string(l.title) + " " + l.person;
        const std::string code = l.code;
        std::vector<std::pair<std::string, std::string>> out;
        // The test relies on these names: it cuts the five characters of ".html" to find the
        // export, and the "letter_" and "form_" prefixes choose whose pages are kept. The fixed
        // last line plants the two terms that do not depend on the language.
        out.emplace_back("letter_" + code + ".html",
                         html(code, l.letter,
                              "<h1>" + std::string(l.letter) + "</h1><p>" + l.date + "</p><p>" + who + "<br>" + l.email +
                                  "<br>" + l.phone + "</p><p>" + l.dear + " " + who + ",</p><p>" + l.body +
                                  "</p><p>IBAN " + l.iban + "</p><p>Jean Dupont, Durand Conseil</p>"));
        out.emplace_back("invoice_" + code + ".html",
                         html(code, l.invoice,
                              "<h1>" + std::string(l.invoice) + " 2025-117</h1><p>" + l.date + "</p><p>" + who +
                                  "</p><table border=\"1\"><tr><th>#</th><th>" + l.item + "</th><th>EUR</th></tr>"
                                  "<tr><td>1</td><td>" + l.item + "</td><td>1 200,00</td></tr>"
                                  "<tr><td>2</td><td>" + l.item + " II</td><td>300,00</td></tr></table>"
                                  "<p>IBAN " + l.iban + "</p><p>" + l.email + " · " + l.phone + "</p>"));
        // The values sit in input elements so that they become field values in the PDF. The
        // closing paragraph repeats the person as ordinary text, so one file tries both places.
        out.emplace_back("form_" + code + ".html",
                         html(code, l.form,
                              "<h1>" + std::string(l.form) + "</h1><form><p>" + l.name +
                                  " : <input type=\"text\" name=\"name\" size=\"40\" value=\"" + who + "\"></p><p>" +
                                  l.mail + " : <input type=\"text\" name=\"mail\" size=\"40\" value=\"" + l.email +
                                  "\"></p><p>" + l.tel + " : <input type=\"text\" name=\"tel\" size=\"40\" value=\"" +
                                  l.phone + "\"></p></form><p>" + l.date + " — " + who + "</p>"));
        std::string rows;
        // The person and e-mail fall on rows 1, 9, 17, 25 and 33 (i = 0, 8, 16, 24, 32) and the
        // phone on rows 5, 13, 21, 29 and 37. Spread this way, the values recur down the whole
        // table among rows that hold nothing to protect.
        for (int i = 0; i < 40; ++i)
            rows += "<tr><td>" + std::to_string(i + 1) + "</td><td>" + (i % 8 == 0 ? who : std::string(l.item)) +
                    "</td><td>" + (i % 8 == 0 ? std::string(l.email) : "-") + "</td><td>" +
                    (i % 8 == 4 ? std::string(l.phone) : "-") + "</td></tr>";
        out.emplace_back("table_" + code + ".html",
                         html(code, l.tel,
                              "<h1>" + std::string(l.tel) + "</h1><table border=\"1\"><tr><th>#</th><th>" + l.name +
                                  "</th><th>" + l.mail + "</th><th>" + l.tel + "</th></tr>" + rows +
                                  "</table><p>IBAN " + l.iban + "</p><p>" + l.date + "</p>"));
        return out;
    }

    // GoogleTest finds this function through the namespace of the type, so it must stay beside
    // office_language. Without it, a parameter would be printed as raw bytes.
    void PrintTo(const office_language& l, std::ostream* out) { *out << l.code; }

    class PdfRoadOffice : public ::testing::TestWithParam<office_language>
    {};
}

TEST_P(PdfRoadOffice, LibreOfficeExportsAreProtectedAndRestored)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    PDF_REQUIRE_TOOL("soffice");
    const office_language& l = GetParam();
    temp_folder dir;
    std::string names;
    std::vector<std::string> pdfs;
    for (const auto& [name, text] : office_sources(l)) {
        write_file(dir / name, text);
        names += " " + quoted(dir / name);
        // LibreOffice keeps the base name and changes the extension: "letter_fr.html" becomes
        // "letter_fr.pdf".
        pdfs.push_back(name.substr(0, name.size() - 5) + ".pdf");
    }
    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice already running, which would hold the lock on the usual profile. The path must
    // be absolute to form a valid file URL.
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    std::string out;
    // One start of soffice converts the four sources, and the time limit ends a conversion that
    // hangs. The exit code is not used: the existence of each PDF decides below.
    run("timeout 180 soffice " + profile + " --headless --convert-to pdf:writer_pdf_Export --outdir " + quoted(dir.path()) +
            names + " >/dev/null 2>&1",
        &out);
    for (const std::string& pdf : pdfs)
        if (!std::filesystem::exists(dir / pdf)) GTEST_SKIP() << "LibreOffice could not convert " << pdf << ": " << out;

    const std::vector<std::string> values = {l.person, l.email, l.phone, l.iban, l.date, "Dupont", "Durand Conseil"};
    // The pages of each protected letter and form stay in the build's test
    // folder, for a look at the layout.
    const char* base = std::getenv("MVT_TEST_TMP");
    // An empty variable counts as unset. The folder lies outside dir and is shared by the
    // languages; the language code and the mode in each file name keep the runs from overwriting
    // one another.
    const std::filesystem::path kept =
        std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) / "pdf_road_pages";
    // The persons are known terms too: what is tried here is the PDF road,
    // not the recall of the name finder.
    std::string terms_here = std::string(terms).substr(0, std::strlen(terms) - 1);
    // The closing bracket is cut off and put back after the new object, so for English the list
    // ends with {"term":"John Smith","type":"PERSON"}]. The name goes in unescaped and must hold
    // no quote or backslash.
    terms_here += std::string(R"(,{"term":")") + l.person + R"(","type":"PERSON"}])";
    morvantel::testing::engine_with_terms e(key32, terms_here.c_str());
    for (const std::string& pdf : pdfs) {
        // Each value of the source is in the export, as text or in a field.
        const std::string source = read_file(dir / (pdf.substr(0, pdf.size() - 4) + ".html"));
        const std::string text = pdftotext_of(dir / pdf) + pdf_scan_of(dir / pdf, dir);
        // Without this check, a value that the export lost or broke over two lines would be absent
        // from the protected file too, and its search would pass for the wrong reason. Values that
        // this source never had are left out.
        for (const std::string& value : values)
            if (source.find(value) != std::string::npos) ASSERT_NE(text.find(value), std::string::npos) << pdf << ": " << value;
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        const bool letter = pdf.rfind("letter_", 0) == 0 || pdf.rfind("form_", 0) == 0;
        check_protected(e.engine, dir / pdf, dir, true, values,
                        letter ? kept / (pdf.substr(0, pdf.size() - 4) + "-tags") : std::filesystem::path(), false);
        check_protected(e.engine, dir / pdf, dir, false, values,
                        letter ? kept / (pdf.substr(0, pdf.size() - 4) + "-substitutes") : std::filesystem::path(),
                        false);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PdfRoadOffice, ::testing::ValuesIn(office_languages),
                         [](const ::testing::TestParamInfo<office_language>& info) { return std::string(info.param.code); });

TEST(PdfRoad, RestoringAFileWithoutTagsGivesItBack)
{
    // Objects are numbered from 1, so bodies[1] is object 2, the page tree. The page added next
    // becomes object 3 and its content object 4, the numbers written in the references; the order
    // of the two add calls must not change.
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
    // Equality is byte for byte, so even a rewriting that changed nothing visible would fail.
    EXPECT_EQ(r.output, bytes);
    EXPECT_NE(r.result.member("report").dump().find("no tag found: the document is returned unchanged"), std::string::npos);
}

TEST(PdfRoad, EncryptedAndDamagedFilesAreRefused)
{
    engine_handle e;
    file_host host;
    // The header is right but no object follows, so the refusal has to come from reading the
    // structure. The next case lacks even the header, and there only the refusal is asserted, not
    // its message.
    const engine_reply garbage = host.file(e.engine, "anonymize", "x.pdf", "%PDF-1.7\nnot a document at all");
    EXPECT_FALSE(garbage.ok);
    EXPECT_NE(garbage.error.find("PDF: "), std::string::npos) << garbage.error;
    const engine_reply header = host.file(e.engine, "anonymize", "y.pdf", "no header");
    EXPECT_FALSE(header.ok);

    // The requirement stands here and not at the top so that the two cases above run even without
    // qpdf.
    PDF_REQUIRE_TOOL("qpdf");
    temp_folder dir;
    document d = minimal_document();
    write_file(dir / "plain.pdf", d.bytes());
    // The user password is not empty, so the file cannot be opened without one. The message must
    // name the encryption, which tells this refusal from that of a damaged file.
    ASSERT_EQ(run(quiet("qpdf --encrypt user owner 256 -- " + quoted(dir / "plain.pdf") + " " + quoted(dir / "locked.pdf"))), 0);
    const engine_reply locked = host.file(e.engine, "anonymize", "locked.pdf", read_file(dir / "locked.pdf"));
    EXPECT_FALSE(locked.ok);
    EXPECT_NE(locked.error.find("encrypted"), std::string::npos) << locked.error;
}
