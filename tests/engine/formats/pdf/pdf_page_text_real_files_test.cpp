// The walk, the layout and the page text on a real reportlab file: the
// words of the units of each page, in order, must equal those of
// pdftotext -layout, which reads a form line by line as the units do.
#include "engine/formats/pdf/pdf_document_walk.h"
#include "engine/formats/pdf/pdf_page_layout.h"
#include "engine/formats/pdf/pdf_page_text.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_anonymizer_support.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Compares the text taken from PDF files made by reportlab with what pdftotext reads from the
    // same files. A Python script writes the PDF, units_of_file takes its bytes through the
    // reader, the walk, the layout and the page units, and both texts are cut into words page by
    // page. Spacing and line breaks therefore do not matter, but the order of the words and the
    // page they stand on do. The tests then check details that pdftotext does not give, such as
    // label kinds and annotation counts.
    constexpr const char* script = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
c = canvas.Canvas(sys.argv[1], pagesize=A4)
c.setFont('Helvetica-Bold', 16)
c.drawString(72, 790, 'Attestation de domicile')
c.setFont('Helvetica', 11)
y = 750
for label, value in [('Nom :', 'Durand'), ('Prénom :', 'Jean-Marie'), ('Ville :', 'Besançon')]:
    c.drawString(72, y, label)
    c.drawString(200, y, value)
    y -= 16
t = c.beginText(72, 680)
t.setFont('Times-Roman', 12)
for line in ['Je soussigné Jean-Marie Durand certifie sur l\'honneur que', 'Madame Zoë Müller demeure au 4 place Bellecour',
             'depuis le 12 mars 2019.']:
    t.textLine(line)
c.drawText(t)
c.setFont('Helvetica', 10)
c.drawString(72, 560, 'Fait à Lyon,')
c.drawString(300, 560, 'le 3 janvier 2024')
c.showPage()
c.setFont('Courier', 10)
c.drawString(72, 700, 'Seconde page : joseph.martin@example.org')
c.drawString(72, 686, '+33 6 12 34 56 78')
c.showPage()
c.save()
)PY";

    // Filled form fields (appearance streams), a free-text comment without
    // appearance and a note, over two pages.
    constexpr const char* form_script = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
c = canvas.Canvas(sys.argv[1], pagesize=A4)
c.setFont('Helvetica', 11)
c.drawString(72, 780, 'Demande de carte de stationnement')
c.drawString(72, 750, 'Nom :')
c.acroForm.textfield(name='nom', value='Durand', x=200, y=744, width=200, height=18, borderWidth=0)
c.drawString(72, 720, 'Ville :')
c.acroForm.textfield(name='ville', value='Besançon', x=200, y=714, width=200, height=18, borderWidth=0)
c.drawString(72, 690, 'Courriel :')
c.acroForm.textfield(name='mail', value='zoe.muller@example.org', x=200, y=684, width=250, height=18, borderWidth=0)
c.freeTextAnnotation('Rappeler Zoé Müller', '(/Helv 10 Tf 0 g)', Rect=(72, 600, 300, 630))
c.textAnnotation('Note cachée de Paul', Rect=(400, 600, 420, 620))
c.showPage()
c.setFont('Times-Roman', 12)
c.drawString(72, 700, 'Pièce jointe :')
c.acroForm.textfield(name='piece', value='passeport 12AB34567', x=200, y=694, width=200, height=18, borderWidth=0)
c.showPage()
c.save()
)PY";

    // Splits at white space and starts a new page at each form feed. A form feed does not finish a
    // word, so a line break must stand before it, as both texts compared here have.
    std::vector<std::vector<std::string>> words_by_page(const std::string& text)
    {
        std::vector<std::vector<std::string>> pages(1);
        std::string word;
        // The added line break makes sure that the last word is stored even when the text ends
        // without white space.
        for (const char c : text + "\n") {
            if (c == '\f') {
                pages.emplace_back();
            } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (!word.empty()) pages.back().push_back(word);
                word.clear();
                continue;
            }
            if (c != '\f') word += c;
        }
        // Every page ends with a form feed, so the last one opens a page that holds nothing; it is
        // removed to keep the page counts right.
        if (pages.back().empty()) pages.pop_back();
        return pages;
    }
}

namespace
{
    // The units of every page of the document, their texts one a line and
    // the pages ended by form feeds, as pdftotext writes them.
    std::string units_of_file(const std::string& bytes, walk_result& walk, std::vector<page_text_unit>& all)
    {
        pdf_reader reader(bytes);
        // The walk is handed back through the parameter, so the tests can look at its pages and
        // parts after the reader is gone.
        walk = document_walk(reader, nullptr, nullptr);
        const auto pages = layout_pages(walk, nullptr);
        std::string ours;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // Fresh for each page, so that a page's units go into the text and into the combined
            // list just once.
            std::vector<page_text_unit> units;
            page_text_units(pdf_test::anonymizer_fixture::shared().make(), p, pages[p], units);
            for (const page_text_unit& u : units) ours += u.text + "\n";
            // Ends the page even if it gave no units, so later pages still line up with those of
            // pdftotext.
            ours += "\f";
            all.insert(all.end(), units.begin(), units.end());
        }
        return ours;
    }
}

namespace
{
    // The document the script makes, and what pdftotext -layout reads of
    // it; false without reportlab.
    bool made_by_reportlab(const char* maker, const temp_folder& folder, std::string& bytes, std::string& expected)
    {
        const std::string python = debian_python();
        // Returns false instead of skipping here, since GTEST_SKIP only leaves the function it
        // stands in; the test itself has to skip.
        if (python.empty()) return false;
        const auto file = folder.path() / "made.pdf";
        write_file(folder.path() / "make.py", maker);
        // The script takes the output path as its only argument. ASSERT_EQ cannot be used in a
        // function that returns a value, so a failed run is recorded and the function goes on.
        EXPECT_EQ(run(python + " " + quoted(folder.path() / "make.py") + " " + quoted(file)), 0);
        run(quiet("pdftotext -layout -enc UTF-8 " + quoted(file) + " -"), &expected);
        bytes = read_file(file);
        return true;
    }
}

TEST(PdfPageTextRealFiles, UnitsHoldPdftotextWordsInOrder)
{
    PDF_REQUIRE_TOOL("pdftotext");
    temp_folder folder;
    std::string bytes, expected;
    // The skip must come before the texts are used, as both are still empty when no file was made.
    if (!made_by_reportlab(script, folder, bytes, expected)) GTEST_SKIP() << "python3-reportlab is not installed";
    walk_result walk;
    std::vector<page_text_unit> all;
    const std::string ours = units_of_file(bytes, walk, all);
    // Label and value stand at x 72 and 200, a gap well over 2 em, so the layout cuts them into
    // separate runs; the words must still come out in reading order.
    EXPECT_EQ(words_by_page(ours), words_by_page(expected)) << ours;
    ASSERT_EQ(walk.pages.size(), 2u);
    // The form values carry the kinds of their labels.
    for (const page_text_unit& u : all)
        if (u.text == "Durand" || u.text == "Jean-Marie") {
            // "Nom :" and "Prénom :" both stand for a person, and that kind must reach the value
            // to the right of the label although the two are separate units.
            EXPECT_EQ(u.label_kind, KIND_PERSON) << u.text;
        }
}

TEST(PdfPageTextRealFiles, FormValuesAndCommentsAreInTheUnits)
{
    PDF_REQUIRE_TOOL("pdftotext");
    temp_folder folder;
    std::string bytes, expected;
    if (!made_by_reportlab(form_script, folder, bytes, expected)) GTEST_SKIP() << "python3-reportlab is not installed";
    walk_result walk;
    std::vector<page_text_unit> all;
    const std::string ours = units_of_file(bytes, walk, all);
    // The field values are not in the page's own content but in appearance streams, and pdftotext
    // reads them as well. The free-text comment must appear among the words too.
    EXPECT_EQ(words_by_page(ours), words_by_page(expected)) << ours << "---\n" << expected;
    ASSERT_EQ(walk.pages.size(), 2u);
    EXPECT_EQ(walk.pages[0].annotations, 1u);   // the note, which no viewer prints on the page
    // This page has a filled form field, which shows that fields are not counted as annotations.
    EXPECT_EQ(walk.pages[1].annotations, 0u);
    ASSERT_EQ(walk.parts.size(), 2u);
    // Only the beginning is compared, because the rest of the list depends on which entries
    // reportlab writes.
    EXPECT_TRUE(walk.parts[0].starts_with("document information (Author, CreationDate, ")) << walk.parts[0];
    EXPECT_EQ(walk.parts[1], "form fields");
    for (const page_text_unit& u : all)
        if (u.text == "Durand") {
            // A value typed into a field gets the kind of the label printed beside it, just like
            // drawn text.
            EXPECT_EQ(u.label_kind, KIND_PERSON);
        }
}
