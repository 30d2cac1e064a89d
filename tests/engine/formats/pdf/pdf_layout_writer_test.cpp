// The layout reconstruction written whole: reportlab documents (a letter,
// a filled form with a free-text comment) rewritten with no edit keep
// every word pdftotext read, pass qpdf --check and render; protected with
// the anonymizer's edits, no planted value is left anywhere in the file
// (every stream decoded by qpdf, strings in either form), and the tags
// stand where the values were. Forms drawn on several pages carry the
// values of each page.
#include "engine/formats/pdf/pdf_anonymizer.h"
#include "engine/formats/pdf/pdf_page_layout.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_rewriter.h"

#include "tests/engine/formats/pdf/pdf_anonymizer_support.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;
using pdf_test::text_mode;

namespace
{
    // Plants the values in different kinds of storage: the title and author, text drawn on the
    // page, the value of a form field, a free-text comment and, on a second page, a mail address.
    // The output path is the script's first argument.
    constexpr const char* script = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
c = canvas.Canvas(sys.argv[1], pagesize=A4)
c.setTitle('Dossier Dupont')
c.setAuthor('Paul Dupont')
c.setFont('Helvetica-Bold', 16)
c.drawString(72, 790, 'Attestation de domicile')
c.setFont('Helvetica', 11)
c.drawString(72, 750, 'Nom :')
c.drawString(200, 750, 'Dupont')
c.drawString(72, 730, 'Ville :')
c.acroForm.textfield(name='ville', value='Orion Lyon', x=200, y=724, width=200, height=18, borderWidth=0)
t = c.beginText(72, 680)
t.setFont('Times-Roman', 12)
for line in ['Je soussigné Paul Dupont certifie sur l\'honneur que', 'Madame Martin demeure à Lyon',
             'depuis le 12 mars 2019.']:
    t.textLine(line)
c.drawText(t)
c.freeTextAnnotation('Rappeler Martin chez Orion', '(/Helv 10 Tf 0 g)', Rect=(72, 560, 300, 590))
c.showPage()
c.setFont('Courier', 10)
c.drawString(72, 700, 'Seconde page : joseph.martin@example.org')
c.showPage()
c.save()
)PY";

    // The reportlab document made in dir as in.pdf; false without reportlab.
    bool make_document(const temp_folder& dir)
    {
        // An empty path means that there is no suitable Python, and the callers then skip their
        // test.
        const std::string python = debian_python();
        if (python.empty()) return false;
        write_file(dir / "make.py", script);
        return run(python + " " + quoted(dir / "make.py") + " " + quoted(dir / "in.pdf")) == 0;
    }

    // The layout reconstruction of the file with the edits of the anonymizer (or none).
    std::string reconstruct(const std::string& bytes, bool protect, rewrite_counters& counters, document_report* report = nullptr)
    {
        // Stay empty when protect is false, so the rewriter then reconstructs the pages with their
        // text as it was.
        std::vector<text_edit> edits;
        info_edits info;
        if (protect) {
            // The fixture, with its detector and report, is shared by the tests, which is why the
            // detector's memory is reset below before this document is learnt.
            auto& f = anonymizer_fixture::shared();
            dlib::pdf_anonymizer a = f.make();
            pdf_reader reader(bytes);
            const walk_result walk = document_walk(reader, nullptr, nullptr);
            const auto pages = layout_pages(walk, nullptr);
            // The units of all pages are gathered before any is processed, so that the detector
            // can learn from the whole document first.
            std::vector<page_text_unit> units;
            for (std::size_t p = 0; p < pages.size(); ++p) page_text_units(a, p, pages[p], units);
            f.detector->reset_memory();
            // Learning must be finished before the loop below starts: a value that is recognised
            // only on a later page can then also be replaced on an earlier one.
            for (const page_text_unit& u : units) f.detector->learn_document(u.text, {u.imposed_kind, u.label_kind});
            for (const page_text_unit& u : units) a.process_unit(u);
            edits = a.text_edits;
            info = a.process_information(walk).first;
            // Copied out here, because the fixture's own report is shared with the other tests.
            if (report) *report = f.report;
        }
        // The edits count positions in the text of the walk above, so the rewriter must be given
        // the same bytes that were walked.
        pdf_rewriter rewriter(bytes, edits, &counters, {}, info);
        std::string out;
        rewriter.write_layout_pdf(out);
        return out;
    }

}

TEST(PdfLayoutWriter, WithoutEditsTheTextAndPagesAreKept)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    temp_folder dir;
    if (!make_document(dir)) GTEST_SKIP() << "python3-reportlab is not installed";
    const std::string bytes = read_file(dir / "in.pdf");
    rewrite_counters counters;
    const std::string out = reconstruct(bytes, false, counters);
    write_file(dir / "out.pdf", out);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "out.pdf"), &check), 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    // Words are compared, not raw output, so changes in spacing or line breaks do not matter but a
    // lost, added or reordered word does.
    EXPECT_EQ(words_of(pdftotext_of(dir / "out.pdf")), words_of(pdftotext_of(dir / "in.pdf")));
    EXPECT_EQ(counters.appearances_drawn, 1u);      // the filled field
    EXPECT_EQ(counters.annotations_dropped, 1u);   // the comment, drawn again as a run
    EXPECT_NE(out.find("/DlibPrivacyLayout true"), std::string::npos);
    if (have_tool("pdftoppm")) {
        // A very low resolution is enough: the test only asks that the pages can be drawn, not how
        // they look.
        EXPECT_EQ(run(quiet("pdftoppm -r 20 -png " + quoted(dir / "out.pdf") + " " + quoted(dir / "page"))), 0);
        // pdftoppm pads the page number according to the number of pages, so either name is
        // accepted.
        EXPECT_TRUE(std::filesystem::exists(dir / "page-1.png") || std::filesystem::exists(dir / "page-01.png"));
    }
    // Written again by the walk, the marker reads back.
    pdf_reader reader(out);
    EXPECT_TRUE(document_walk(reader, nullptr, nullptr).layout_flag);
}

TEST(PdfLayoutWriter, ProtectedFileHoldsNoPlantedValue)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    temp_folder dir;
    if (!make_document(dir)) GTEST_SKIP() << "python3-reportlab is not installed";
    rewrite_counters counters;
    document_report report;
    const std::string out = reconstruct(read_file(dir / "in.pdf"), true, counters, &report);
    write_file(dir / "out.pdf", out);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "out.pdf"), &check), 0) << check;
    const std::string text = pdftotext_of(dir / "out.pdf");
    // At least one tag must be on the page. Without this check an output with no text at all would
    // pass the searches below.
    EXPECT_NE(text.find("[["), std::string::npos) << text;
    // The values the detector of the tests finds for certain: imposed terms and an address.
    for (const std::string value : {"Dupont", "Martin", "Orion", "joseph.martin@example.org"}) {
        EXPECT_EQ(text.find(value), std::string::npos) << value << "\n" << text;
        // The extracted text shows only what is drawn. This search covers the rest of the file,
        // where a value could stay behind in the title, a field's value or a comment.
        EXPECT_FALSE(pdf_file_holds(dir / "out.pdf", value, dir)) << value;
    }
    // Text that holds no planted value must come through unchanged.
    EXPECT_NE(text.find("Attestation de domicile"), std::string::npos) << text;
}

TEST(PdfLayoutWriter, FormOnTwoPagesCarriesEachPagesValues)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // Used three times, in both pages and in the form, so the text is read with the same encoding
    // everywhere.
    const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >>";
    d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << " + font + " /XObject << /Fm 7 0 R >> >> >>");
    d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << " + font + " /XObject << /Fm 7 0 R >> >> >>");
    // Both pages draw the same form, object 7, at different heights. One stream thus stands for
    // two texts that get different edits.
    d.add(stream_body("", "q 1 0 0 1 72 700 cm /Fm Do Q"));
    d.add(stream_body("", "q 1 0 0 1 72 500 cm /Fm Do Q"));
    d.add(stream_body("/Type /XObject /Subtype /Form /BBox [0 0 400 20] /Resources << " + font + " >>",
                      "BT /F1 10 Tf 0 5 Td (Alpha Beta) Tj ET"));
    const std::string bytes = d.bytes();
    // Page 1 replaces Alpha, page 2 Beta: each page's value must go.
    rewrite_counters counters;
    // An edit starts with the page and ends with a range of bytes and its replacement. In "Alpha
    // Beta" the range 0 to 5 is Alpha, and 6 to 10 is Beta; the end is not included.
    pdf_rewriter rewriter(bytes, {{0, 0, 0, 5, "[[A]]"}, {1, 0, 6, 10, "[[B]]"}}, &counters, {}, {});
    std::string out;
    rewriter.write_layout_pdf(out);
    temp_folder dir;
    write_file(dir / "out.pdf", out);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "out.pdf"), &check), 0) << check;
    std::string first, second;
    run(quiet("pdftotext -f 1 -l 1 " + quoted(dir / "out.pdf") + " -"), &first);
    run(quiet("pdftotext -f 2 -l 2 " + quoted(dir / "out.pdf") + " -"), &second);
    // Beta must survive on page 1 and Alpha on page 2: an edit that reached the shared form itself
    // would show on both pages.
    EXPECT_EQ(words_of(first), (std::vector<std::string>{"[[A]]", "Beta"}));
    EXPECT_EQ(words_of(second), (std::vector<std::string>{"Alpha", "[[B]]"}));
}

TEST(PdfLayoutWriter, TextOnlyDocumentIsWrittenTextOnlyAgain)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    // A text-only reconstruction as this engine writes it.
    walk_result walk;
    // Page 1 has text; page 2 is rotated and has none, which checks that an empty page is still
    // written with its rotation.
    walk.pages.resize(2);
    walk.pages[1].rotation = 90;
    std::vector<std::vector<layout_run>> runs(2);
    // Two characters lie outside WinAnsi: U+0219 and the Greek alpha U+03B1. The first is given a
    // code of its own, the second is replaced and counted.
    runs[0].push_back({"Lettre de Jean Dupont \xC8\x99i \xCE\xB1", 72, 700, 120, 12, 0, 0});
    runs[0].push_back({"Fin", 72, 680, 20, 12, 0, 1});
    std::string text_only;
    std::uint64_t replaced = 0;
    write_pdf_text(text_only, walk, runs, &replaced, {{"Title", "Dossier"}});
    EXPECT_EQ(replaced, 1u);   // the alpha
    EXPECT_NE(text_only.find("/DlibPrivacy true"), std::string::npos);
    EXPECT_NE(text_only.find("/Rotate 90"), std::string::npos);
    // U+0219 gets the code 0x21 and a /ToUnicode entry, by which a reader of the file finds the
    // character again.
    EXPECT_NE(text_only.find("1 beginbfchar\n<21> <0219>\nendbfchar\n"), std::string::npos);
    // An empty list of runs does not match the walk's two pages. text_only is passed as the output
    // here and is read again below, so the refusal has to leave it as it was.
    EXPECT_EQ(error_of([&] { write_pdf_text(text_only, walk, {}, nullptr, {}); }), "write_pdf_text(): page count mismatch");

    auto& f = anonymizer_fixture::shared();
    dlib::pdf_anonymizer a = f.make();
    std::string protected_file;
    a.anonymize(protected_file, text_only, false);
    // The engine recognises its own text-only file and writes that form again, since there is no
    // layout left to keep.
    EXPECT_FALSE(a.keep_layout);
    temp_folder dir;
    write_file(dir / "p.pdf", protected_file);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "p.pdf"), &check), 0) << check;
    const std::string text = pdftotext_of(dir / "p.pdf");
    EXPECT_EQ(text.find("Dupont"), std::string::npos) << text;
    EXPECT_NE(text.find("[[PERSON:"), std::string::npos) << text;
    // The report names what a text-only file loses, as its last entry.
    EXPECT_EQ(f.report.removed.back(), "fonts, colors and vector graphics (text-only reconstruction)");
    pdf_reader reader(protected_file);
    EXPECT_TRUE(document_walk(reader, nullptr, nullptr).privacy_flag);

    // A second anonymizer from the same fixture, in restore mode, puts the values back in place of
    // the tags. The last argument of anonymize() chooses the direction: false protects, true
    // restores.
    dlib::pdf_anonymizer back = f.make(text_mode::restore);
    std::string restored;
    back.anonymize(restored, protected_file, true);
    write_file(dir / "r.pdf", restored);
    EXPECT_NE(pdftotext_of(dir / "r.pdf").find("Jean Dupont"), std::string::npos);
}

TEST(PdfLayoutWriter, AlternateTextsAndBareAppearancesKeepNoValue)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("pdftotext");
    document d;
    // The first of the hidden places: alternate text in the structure tree, which is not drawn on
    // any page.
    d.add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /K << /Alt (Jean Dupont) >> >> >>");
    d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >>";
    // /P0 is a property list held in the page's resources. The content stream below names it in
    // its second BDC, so its /ActualText is out of sight when only the stream is read.
    d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [6 0 R] /Resources << " + font +
          " /Properties << /P0 << /ActualText (Jean Dupont) /MCID 1 >> >> >> >>");
    // The same value stands in the dictionary of a marked-content operator, as /ActualText, /Alt
    // and in the shorter /E, and in the string that is shown.
    d.add(stream_body("", "/Span << /ActualText (Jean Dupont) /Alt (Jean Dupont) /E (J. Dupont) /MCID 0 >> BDC "
                          "BT /F1 12 Tf 72 700 Td (Vu par Jean Dupont) Tj ET EMC /Span /P0 BDC EMC"));
    // An appearance stream without /Subtype /Form: viewers draw it all the same.
    d.add(stream_body("/BBox [0 0 200 20] /Resources << " + font + " >>", "BT /F1 10 Tf 2 5 Td (Jean Dupont) Tj ET"));
    // The widget holds the value twice: in /V, and drawn by its appearance, object 5.
    d.add("<< /Subtype /Widget /Rect [72 600 272 620] /AP << /N 5 0 R >> /V (Jean Dupont) >>");
    const std::string bytes = d.bytes();

    auto& f = anonymizer_fixture::shared();
    dlib::pdf_anonymizer a = f.make();
    std::string out;
    a.anonymize(out, bytes, false);
    temp_folder dir;
    write_file(dir / "out.pdf", out);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "out.pdf"), &check), 0) << check;
    const std::string text = pdftotext_of(dir / "out.pdf");
    // The page's line and the appearance's, each with its tags (Dupont is
    // the value the detector of the tests finds for certain).
    EXPECT_NE(text.find("Vu par"), std::string::npos) << text;
    // Counts the tags by their kind. Two are the least that can be right, one for the line on the
    // page and one for the appearance; fewer would mean that one of them was lost and not
    // replaced.
    std::size_t tags = 0;
    for (std::size_t at = text.find("PERSON:"); at != std::string::npos; at = text.find("PERSON:", at + 1))
        ++tags;
    EXPECT_GE(tags, 2u) << text;
    EXPECT_EQ(text.find("Dupont"), std::string::npos) << text;
    // None of the hidden places shows in the extracted text, so the whole file has to be searched
    // as well.
    EXPECT_FALSE(pdf_file_holds(dir / "out.pdf", "Dupont", dir));
}

namespace
{
    // Two pages of two shown strings each: four text runs; its layout
    // reconstruction writes 18 objects (catalog, page tree, 12 overlay
    // fonts, then a content stream and a page per page).
    std::string four_run_document()
    {
        // The numbers are written out by hand: pages are objects 3 and 5, and their contents 4 and
        // 6. The page size and the font stand once in the page tree and are inherited.
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 595 842] "
              "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
        for (int page = 0; page < 2; ++page) {
            d.add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * page) + " 0 R >>");
            d.add(stream_body("", "BT /F1 12 Tf 72 700 Td (Lettre de Jean Dupont) Tj 0 -20 Td (Fin de page) Tj ET"));
        }
        return d.bytes();
    }

    // One pair of caps and the error expected with it. Both caps are the largest number still
    // allowed.
    struct caps_row
    {
        const char* name;
        std::uint64_t runs;
        std::size_t objects;
        const char* error;   // "" when the document is written
    };
}

TEST(PdfLayoutWriter, DocumentCapsRefuseTheDocumentAndWriteNothing)
{
    // In each row one cap is tight and the other is left at its normal limit, so the error can
    // come only from the cap being tested. The document has 4 runs and 18 written objects, and
    // each cap is tried at that number and one below.
    const caps_row rows[] = {
        {"runs at the cap", 4, limits::written_objects, ""},
        {"one run over the cap", 3, limits::written_objects, "PDF: the document holds more than 3 text runs"},
        {"objects at the cap", limits::document_runs, 18, ""},
        {"one object over the cap", limits::document_runs, 17, "PDF: the written document would hold more than 17 objects"},
    };
    const std::string bytes = four_run_document();
    auto& f = anonymizer_fixture::shared();
    for (const caps_row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool restoring : {false, true}) {
            dlib::pdf_anonymizer a = f.make(restoring ? text_mode::restore : text_mode::protect);
            // Set on this one anonymizer, so the next round starts again from a fresh one.
            a.caps = {row.runs, row.objects};
            std::string out;
            const std::string error = error_of([&] { a.anonymize(out, bytes, restoring); });
            // A restore of a file without tags writes nothing and only hands
            // the input back, so the object cap is not reached there.
            const bool refused = *row.error && (!restoring || row.runs < limits::document_runs);
            EXPECT_EQ(error, refused ? row.error : "") << (restoring ? "restore" : "protect");
            if (refused) {
                // A refusal must come before any output, so that no caller is left with part of a
                // document.
                EXPECT_TRUE(out.empty());
            } else {
                EXPECT_FALSE(out.empty());
                pdf_reader reader(out);
                // An accepted document must also be readable again with both its pages, not merely
                // be non-empty.
                EXPECT_EQ(document_walk(reader, nullptr, nullptr).pages.size(), 2u);
            }
        }
    }
}
