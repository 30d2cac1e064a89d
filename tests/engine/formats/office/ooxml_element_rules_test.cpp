// The element rules of the Office walk by part family: what a protected part
// loses (pictures, embedded objects, animations of removed shapes, the saved
// path, picture fills, the printer-settings link, lists of titles) with its
// report entry, what it keeps (text boxes, timings of kept shapes), and
// which values of comments, properties, spreadsheet and generic parts are
// read as paragraphs of their own.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/office/ooxml_part.h"
#include "engine/interface/document_report.h"
#include "engine/interface/pictures.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dlib::ooxml_part;
using ooxml_testing::walker;

namespace
{
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const std::string p = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
    const std::string r = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string pic = "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
    // Binds the default namespace, so the spreadsheet samples write their elements without a
    // prefix. The strings above each bind a prefix, and a sample must splice in those it uses.
    const std::string x = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

    // Keeps the order of the walk, so a comparison fails on a paragraph that is missing, extra or
    // out of place.
    std::vector<std::string> texts(const ooxml_part& part)
    {
        std::vector<std::string> out;
        for (const auto& paragraph : part.paragraphs)
            out.push_back(paragraph.text);
        return out;
    }

    // The id 4 matters: the timing rows below name it, or another id, in spid to say which shape
    // an animation belongs to.
    const std::string slide_picture =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Photo\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/>"
        "</p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>";
}

TEST(OoxmlElementRules, WhatEachFamilyLosesAndKeeps)
{
    struct rule_case
    {
        const char* label;
        std::string family;
        std::string content;
        // Left empty when the part must come back byte for byte, so that the long sample need not
        // be written twice.
        std::string expected;  // the part after its edits
        // Entries in the order they are reported. They start with word/document.xml even for
        // slides and sheets, because a row hands the walker only content and family, not a part
        // name.
        std::vector<std::string> removed;
        std::vector<std::string> paragraphs;
    };
    // Leaves the document and body elements open. A row that uses this opening must close both
    // itself, in its content as well as in its expected text.
    const std::string doc = "<w:document " + w + " " + a + " " + pic + " " + r + "><w:body>";
    // Leaves sld, cSld and spTree open. The rows close spTree and cSld early where a timing
    // element has to follow them.
    const std::string sld = "<p:sld " + p + " " + a + " " + r + "><p:cSld><p:spTree>";
    // Each row is one small part of the given family. Two of them form a pair: the picture with id
    // 4 is removed in both, but the timing goes only where spid is 4. With spid 7 it stays, and no
    // report entry for animations is made. In the printer-settings row the r:id vanishes without
    // an entry, so only the drawing is listed there.
    const std::vector<rule_case> cases = {
        {"a Word drawing of a picture goes, its title with it", "wml",
         doc + "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"><wp:docPr id=\"1\" title=\"Jean Dupont\"/>"
               "<a:graphic><pic:pic><pic:blipFill><a:blip r:embed=\"rId5\"/></pic:blipFill></pic:pic></a:graphic>"
               "</wp:inline></w:drawing></w:r></w:p></w:body></w:document>",
         doc + "<w:p><w:r></w:r></w:p></w:body></w:document>",
         {"word/document.xml: drawing"},
         {}},
        {"a Word drawing of a text box stays and its text is read", "wml",
         doc + "<w:p><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>Martin</w:t></w:r></w:p></w:txbxContent>"
               "</w:drawing></w:r></w:p></w:body></w:document>",
         "", {}, {"Martin"}},
        {"an imported chunk and a picture bullet go", "wml",
         doc + "<w:altChunk r:id=\"rId9\"/><w:numPicBullet w:numPicBulletId=\"0\"><w:pict/></w:numPicBullet>"
               "<w:p/></w:body></w:document>",
         doc + "<w:p/></w:body></w:document>",
         {"word/document.xml: altChunk", "word/document.xml: numPicBullet"},
         {}},
        {"a slide picture goes and so does the animation that names it", "pml",
         sld + slide_picture + "</p:spTree></p:cSld><p:timing><p:tnLst><p:par><p:spTgt spid=\"4\"/></p:par></p:tnLst>"
               "</p:timing></p:sld>",
         sld + "</p:spTree></p:cSld></p:sld>",
         {"word/document.xml: pic", "word/document.xml: animations of removed elements"},
         {}},
        {"the animation of a shape that stays is kept", "pml",
         sld + slide_picture + "</p:spTree></p:cSld><p:timing><p:spTgt spid=\"7\"/></p:timing></p:sld>",
         sld + "</p:spTree></p:cSld><p:timing><p:spTgt spid=\"7\"/></p:timing></p:sld>",
         {"word/document.xml: pic"},
         {}},
        {"a shape's picture fill becomes no fill, a picture bullet no bullet", "pml",
         sld + "<p:sp><p:spPr><a:blipFill><a:blip r:embed=\"rId3\"/></a:blipFill></p:spPr><p:txBody><a:p><a:pPr>"
               "<a:buBlip><a:blip r:embed=\"rId4\"/></a:buBlip></a:pPr><a:r><a:t>Orion</a:t></a:r></a:p></p:txBody>"
               "</p:sp></p:spTree></p:cSld></p:sld>",
         sld + "<p:sp><p:spPr><a:noFill/></p:spPr><p:txBody><a:p><a:pPr><a:buNone/></a:pPr><a:r><a:t>Orion</a:t>"
               "</a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
         {"word/document.xml: blipFill", "word/document.xml: buBlip"},
         {"Orion"}},
        {"the printer-settings link of a sheet loses its attribute and one blank", "sheet",
         "<worksheet " + x + " " + r + "><pageSetup orientation=\"portrait\" r:id=\"rId1\" scale=\"90\"/>"
               "<pageSetup r:id=\"rId2\"/><drawing r:id=\"rId3\"/></worksheet>",
         "<worksheet " + x + " " + r + "><pageSetup orientation=\"portrait\" scale=\"90\"/><pageSetup/></worksheet>",
         {"word/document.xml: drawing"},
         {}},
        {"the saved path of a workbook goes; sheet names are no paragraphs", "workbook",
         "<workbook " + x + "><x15ac:absPath xmlns:x15ac=\"urn:x15ac\" url=\"C:\\Users\\Dupont\\\"/>"
               "<sheets><sheet name=\"Martin\" sheetId=\"1\"/></sheets></workbook>",
         "<workbook " + x + "><sheets><sheet name=\"Martin\" sheetId=\"1\"/></sheets></workbook>",
         {"word/document.xml: absPath"},
         {}},
        {"lists of titles go from the application properties; company and manager are read", "app",
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><TitlesOfParts>"
         "<vt:vector><vt:lpstr>Dupont</vt:lpstr></vt:vector></TitlesOfParts><Company>Orion</Company>"
         "<Manager>Jean Martin</Manager></Properties>",
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Company>Orion</Company>"
         "<Manager>Jean Martin</Manager></Properties>",
         {"word/document.xml: TitlesOfParts"},
         {"Orion", "Jean Martin"}},
        {"custom properties are read except the privacy marker's", "custom",
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<property pid=\"2\" name=\"Client\"><vt:lpwstr>Dupont</vt:lpwstr></property>"
         "<property pid=\"3\" name=\"dlib.privacy.created\"><vt:lpwstr>1</vt:lpwstr></property>"
         "<property pid=\"4\" name=\"dlib\"><vt:lpwstr>Martin</vt:lpwstr></property></Properties>",
         "", {}, {"Dupont", "Martin"}},
        {"comment authors are persons; phonetic text of comments is not read", "xlsx_comments",
         "<comments " + x + "><authors><author>Jean Dupont</author></authors><commentList><comment ref=\"A1\">"
               "<text><r><t>Voir </t></r><r><t>Martin</t></r><rPh><t>mar</t></rPh></text></comment></commentList>"
               "</comments>",
         "", {}, {"Jean Dupont", "Voir Martin"}},
        {"headers, footers and formulas of a sheet", "sheet",
         "<worksheet " + x + "><sheetData><row r=\"1\"><c r=\"A1\"><f>B1&amp;\"Dupont\"</f><v>0</v></c></row>"
               "</sheetData><headerFooter><oddHeader>&amp;LMartin</oddHeader></headerFooter></worksheet>",
         "", {}, {"&LMartin"}},
        {"a generic part reads elements of one text, not mixed ones", "generic",
         "<c:chartSpace xmlns:c=\"urn:chart\"><c:v>Dupont</c:v><c:tx>Martin<c:b/></c:tx><c:w>  </c:w>"
         "<c:f>Sheet1!A1</c:f></c:chartSpace>",
         "", {}, {"Dupont"}},
        {"threaded comments and slide comments are read", "threaded",
         "<ThreadedComments xmlns=\"urn:tc\"><threadedComment><text>Appeler Martin</text></threadedComment>"
         "</ThreadedComments>",
         "", {}, {"Appeler Martin"}},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new walker for each row, so the report starts empty and holds only what this row
        // removed.
        walker wk;
        const ooxml_part part = wk.walk(c.content, c.family);
        // The walk only records edits; the changed text comes from apply_part_edits. An empty
        // expected text means no edit may alter the content.
        EXPECT_EQ(dlib::apply_part_edits(part), c.expected.empty() ? c.content : c.expected);
        EXPECT_EQ(wk.report.removed, c.removed);
        // The full list is compared, so this also proves what is not read: the sheet name of the
        // workbook row, the formula in the sheet row, the phonetic "mar" in the comment row. Runs
        // of one comment are joined, as "Voir " and "Martin" become "Voir Martin".
        EXPECT_EQ(texts(part), c.paragraphs);
    }
}

// Formulas and sheet names are not paragraphs, yet a renamed sheet has to be followed into every
// formula that names it. They are therefore gathered as pieces, told apart by their role.
TEST(OoxmlElementRules, FormulasOfSheetsAndWorkbooksArePiecesForTheSheetNamePass)
{
    // The same walker serves both parts here. That does no harm, because only the pieces of each
    // returned part are examined, not the report that they share.
    walker wk;
    const ooxml_part sheet = wk.walk("<worksheet " + x + "><sheetData><row r=\"1\"><c r=\"A1\"><f>'Jean Dupont'!B2</f>"
                                     "</c></row></sheetData><extLst><x14:formula1 xmlns:x14=\"urn:x14\">Notes!A1"
                                     "</x14:formula1></extLst></worksheet>",
                                     "sheet");
    std::vector<std::string> formulas;
    for (const auto& piece : sheet.pieces)
        if (piece.role == 1)
            formulas.push_back(piece.text);
    EXPECT_EQ(formulas, (std::vector<std::string>{"'Jean Dupont'!B2", "Notes!A1"}));
    const ooxml_part book = wk.walk("<workbook " + x + "><definedNames><definedName name=\"Zone\">'Jean Dupont'!$A$1"
                                    "</definedName></definedNames><sheets><sheet name=\"Jean Dupont\"/></sheets></workbook>",
                                    "workbook");
    // An assertion that stops the test, since the lines after it index both pieces.
    ASSERT_EQ(book.pieces.size(), 2u);
    EXPECT_EQ(book.pieces[0].role, 1u);
    // Role 2 marks the name of a sheet, taken from an attribute. The defined name before it has
    // role 1, as its content is a formula.
    EXPECT_EQ(book.pieces[1].role, 2u);
    EXPECT_EQ(book.pieces[1].text, "Jean Dupont");
}

TEST(OoxmlElementRules, CoreDatesMoveOnlyWhenDatesAreShifted)
{
    // Holds two filled dates and one empty one. The first date sits in the dcterms namespace and
    // the second in cp, so the shift has to cover both.
    const std::string core =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
        "<dc:creator>Jean Dupont</dc:creator><cp:lastModifiedBy>Martin</cp:lastModifiedBy>"
        "<dcterms:created>2024-03-01T10:00:00Z</dcterms:created><cp:lastPrinted>2000-01-03T00:00:00Z</cp:lastPrinted>"
        "<dcterms:modified></dcterms:modified></cp:coreProperties>";
    // The same part is walked with the switch off and on. The day shift is set both times, which
    // shows that the number alone moves nothing.
    for (const bool shift : {false, true}) {
        walker wk;
        // Both settings must be in place before the walk, because the edits are recorded while it
        // runs.
        wk.anonymizer.shift_dates = shift;
        wk.anonymizer.day_shift = -7;
        const ooxml_part part = wk.walk(core, "core");
        // Dates are never handed out as paragraphs, whether they are shifted or not.
        EXPECT_EQ(texts(part), (std::vector<std::string>{"Jean Dupont", "Martin"}));
        // The kind comes from the element, here the creator, and not from an analysis of the text.
        EXPECT_EQ(part.paragraphs[0].value_kind, KIND_PERSON);
        std::string expected = core;
        if (shift) {
            // Old and new dates both have ten characters and each old one occurs once in the
            // sample, so a plain replace gives the exact result. The time after the date stays.
            expected.replace(expected.find("2024-03-01"), 10, "2024-02-23");
            expected.replace(expected.find("2000-01-03"), 10, "1999-12-27");
        }
        EXPECT_EQ(dlib::apply_part_edits(part), expected);
        // The empty modified element is not counted, so two dates are reported and not three.
        EXPECT_EQ(wk.report.dates_shifted, shift ? 2u : 0u);
    }
}

// When protected pictures are restored, a box that still holds only its placeholder is taken out.
// A box that a user has written in or recoloured must survive, so both the fill and the text
// decide.
TEST(OoxmlElementRules, RestoringRemovesOnlyGreyBoxesHoldingOnePlaceholder)
{
    const std::string placeholder = "[Image@0123456789abcdef : un portrait]";
    // Builds a text box in which only the text and the fill vary; name, id and txBox flag are the
    // same for all rows.
    const auto box = [](const std::string& text, const std::string& fill) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Photo\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
               "<a:solidFill><a:srgbClr val=\"" + fill + "\"/></a:solidFill></p:spPr><p:txBody><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    struct box_case
    {
        const char* label;
        std::string shape;
        bool removed;
    };
    // The first row meets every condition, and the spaces around its placeholder do not count as
    // text. Each later row breaks exactly one condition: extra words, a white fill instead of
    // E6E6E6, or no placeholder at all.
    const std::vector<box_case> cases = {
        {"one placeholder between spaces", box("  " + placeholder + " ", "E6E6E6"), true},
        {"a placeholder and other text", box("Photo de " + placeholder, "E6E6E6"), false},
        {"another fill", box(placeholder, "FFFFFF"), false},
        {"no placeholder", box("Martin", "E6E6E6"), false},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.label);
        walker wk;
        wk.anonymizer.restoring = true;
        // The walk asks this callback where placeholders lie, so it has to be set before walking.
        // The report it is handed is not needed and stays unnamed.
        wk.anonymizer.placeholder_finder = [](std::string_view text, document_report&) {
            return morvantel::find_picture_placeholders(text);
        };
        const std::string head = "<p:sld " + p + " " + a + "><p:cSld><p:spTree>";
        const std::string tail = "</p:spTree></p:cSld></p:sld>";
        const ooxml_part part = wk.walk(head + c.shape + tail, "pml");
        // A removed box goes as a whole shape, so the head and the tail meet with nothing between
        // them.
        EXPECT_EQ(dlib::apply_part_edits(part), c.removed ? head + tail : head + c.shape + tail);
        // A box removed on restoring raises a counter of its own. The list of removed elements,
        // checked next, must stay empty.
        EXPECT_EQ(wk.report.pictures_removed, c.removed ? 1u : 0u);
        EXPECT_TRUE(wk.report.removed.empty());
    }
}
