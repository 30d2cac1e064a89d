// The document walk: page boxes and rotations, inherited attributes,
// page trees with cycles and shared kids, contents split over streams,
// the catalog flags, and errors that stay within one page.
#include "engine/formats/pdf/pdf_document_walk.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Builds whole documents object by object, walks them and compares the pages, notes, parts and
    // flags that result. walk() opens a reader on the bytes and returns the walk's result by
    // value, so tests can read it after the reader is gone. Tests that need the page entries, the
    // joined contents or a changed trailer keep a reader of their own. Objects refer to one
    // another by number, which follows from the order of the add calls, so a body put in between
    // shifts all later references. Most tests draw with the font resource declared here.
    const char* const font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

    // A document of one page whose dictionary holds extra.
    std::string one_page(const std::string& extra, const std::string& content = "BT /F1 10 Tf 1 0 0 1 10 10 Tm (Hi) Tj ET")
    {
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        d.add("<< /Type /Page /Parent 2 0 R " + std::string(font) + " /Contents 4 0 R " + extra + " >>");
        d.add(stream_body("", content));
        return d.bytes();
    }

    walk_result walk(const std::string& bytes)
    {
        pdf_reader reader(bytes);
        return document_walk(reader, nullptr, nullptr);
    }

    // Joins the texts of the runs with a bar, so that one comparison also shows how the text was
    // split into runs.
    std::string texts(const page_record& page)
    {
        std::string out;
        for (const text_run& r : page.runs) out += (out.empty() ? "" : "|") + r.text;
        return out;
    }
}

TEST(PdfDocumentWalk, RotationIsBroughtToQuarterTurns)
{
    // Angles are taken modulo 360 and brought down to a quarter turn: 450 leaves 90, 45 goes to 0,
    // and 10^12 leaves 280, which goes to 270. A negative angle counts from the other side, so -90
    // is 270. A value that is not a number gives 0.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"/Rotate -90", 270}, {"/Rotate 45", 0}, {"/Rotate 450", 90}, {"/Rotate 1000000000000", 270}, {"/Rotate /Ninety", 0},
    };
    for (const auto& [extra, rotation] : cases) {
        const walk_result w = walk(one_page(extra));
        ASSERT_EQ(w.pages.size(), 1u) << extra;
        EXPECT_EQ(w.pages[0].rotation, rotation) << extra;
    }
}

TEST(PdfDocumentWalk, MediaBoxIsNormalisedOrDefault)
{
    struct box_case
    {
        const char* extra;
        double x0, y0, x1, y1;
    };
    // Corners in the wrong order are swapped. A box only half a unit wide, or one with three
    // numbers, is replaced as a whole by 612 by 792, while numbers after the fourth are ignored.
    const box_case cases[] = {
        {"/MediaBox [612 792 0 0]", 0, 0, 612, 792},
        {"/MediaBox [10 20 300 400]", 10, 20, 300, 400},
        {"/MediaBox [0 0 0.5 100]", 0, 0, 612, 792},
        {"/MediaBox [0 0 200]", 0, 0, 612, 792},
        {"/MediaBox [0 0 200 300 5]", 0, 0, 200, 300},
    };
    for (const box_case& c : cases) {
        // The page is copied on purpose: the walk result is a temporary that ends with this
        // statement, and a reference into it would dangle.
        const page_record p = walk(one_page(c.extra)).pages.at(0);
        EXPECT_EQ(p.x0, c.x0) << c.extra;
        EXPECT_EQ(p.y0, c.y0) << c.extra;
        EXPECT_EQ(p.x1, c.x1) << c.extra;
        EXPECT_EQ(p.y1, c.y1) << c.extra;
    }
}

TEST(PdfDocumentWalk, AttributesAreInheritedFromTheNearestAncestor)
{
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 100 100] /Rotate 90 " + std::string(font) + " >>");
    // The middle node overrides the box but not the rotation, so page 1 takes 200 from here and 90
    // from the root, each from the nearest node that has it.
    d.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /MediaBox [0 0 200 200] >>");
    d.add("<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>");
    // An empty /Resources still counts as the page's own and replaces the inherited one; the two
    // are not merged. /F1 is therefore unknown on this page.
    d.add("<< /Type /Page /Parent 3 0 R /Contents 6 0 R /Rotate 180 /Resources << >> >>");
    d.add(stream_body("", "BT /F1 10 Tf (Inherited) Tj ET"));
    const std::string bytes = d.bytes();
    pdf_reader reader(bytes);
    std::vector<page_tree_entry> entries;
    const walk_result w = document_walk(reader, nullptr, &entries);
    ASSERT_EQ(w.pages.size(), 2u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(w.pages[0].x1, 200);
    EXPECT_EQ(w.pages[0].rotation, 90);
    EXPECT_EQ(texts(w.pages[0]), "Inherited");
    EXPECT_EQ(w.pages[1].rotation, 180);
    EXPECT_EQ(w.pages[1].runs.size(), 1u);   // the text still runs, but without its font
    // Page numbers in notes start at 1, so this is the page at index 1. The missing font is a note
    // and does not fail the walk.
    EXPECT_EQ(w.notes, std::vector<std::string>{"page 2: 1 text run(s) use a font missing from the resources"});
}

TEST(PdfDocumentWalk, PageTreeCyclesAndSharedKidsGiveEachPageOnce)
{
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The root lists itself, page 3 twice, and node 4, which lists the root, page 3 and itself
    // again. Objects already visited are skipped, so pages 3 and 5 remain.
    d.add("<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R 3 0 R 5 0 R] /Count 3 " + std::string(font) + " >>");
    d.add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    d.add("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R 4 0 R] >>");
    // A page that also names kids: it is a page, its kids are not visited.
    d.add("<< /Type /Page /Parent 2 0 R /Kids [7 0 R] /Contents 6 0 R >>");
    d.add(stream_body("", "BT /F1 10 Tf (Once) Tj ET"));
    // This would be a third page with the same text if the kids of object 5 were followed, so the
    // count of two below proves that they are not.
    d.add("<< /Type /Page /Contents 6 0 R >>");
    const walk_result w = walk(d.bytes());
    ASSERT_EQ(w.pages.size(), 2u);
    EXPECT_EQ(texts(w.pages[0]), "Once");
    EXPECT_EQ(texts(w.pages[1]), "Once");
}

TEST(PdfDocumentWalk, ContentStreamsOfAnArrayAreNotGlued)
{
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    d.add("<< /Type /Page /Parent 2 0 R " + std::string(font) + " /Contents [4 0 R 5 0 R 6 0 R] >>");
    d.add(stream_body("", "BT /F1 10 Tf (A) Tj (B"));
    d.add(stream_body("", ") Tj (C) Tj ET"));
    // The array may name an object that is not a stream. It adds no content but keeps its line
    // feed, which is why the joined contents end in two.
    d.add("<< /Kind /NotAStream >>");
    const std::string bytes = d.bytes();
    pdf_reader reader(bytes);
    const std::string contents = page_contents(reader, reader.object_at(3));
    // A line feed follows each part, so the last token of one stream and the first of the next
    // cannot run together.
    EXPECT_EQ(contents, "BT /F1 10 Tf (A) Tj (B\n) Tj (C) Tj ET\n\n");
    // The string opened in the first stream holds the line feed and ") Tj (C".
    const walk_result w = document_walk(reader, nullptr, nullptr);
    ASSERT_EQ(w.pages.size(), 1u);
    EXPECT_EQ(w.pages[0].runs.at(0).text, "A");
}

TEST(PdfDocumentWalk, CatalogFlagsAreOnlyOwnBooleans)
{
    // Object 5 is the boolean true, yet a reference to it does not set the flag: the value has to
    // stand in the catalog itself. The number 1 does not count as true either.
    const std::pair<const char*, bool> cases[] = {
        {"/DlibPrivacy true", true}, {"/DlibPrivacy 1", false}, {"/DlibPrivacy 5 0 R", false}, {"/DlibPrivacy false", false},
    };
    for (const auto& [entry, expected] : cases) {
        document d;
        // The layout key begins with the whole name of the privacy key and is set in all cases.
        // The flags must not be mixed up, so layout_flag is expected true even where privacy_flag
        // is false.
        d.add(std::string("<< /Type /Catalog /Pages 2 0 R /DlibPrivacyLayout true ") + entry + " >>");
        d.add("<< /Type /Pages /Kids [] /Count 0 >>");
        // The two empty objects are there to make true object number 5.
        d.add("<< >>");
        d.add("<< >>");
        d.add("true");
        const walk_result w = walk(d.bytes());
        EXPECT_EQ(w.privacy_flag, expected) << entry;
        EXPECT_TRUE(w.layout_flag);
        EXPECT_TRUE(w.pages.empty());
    }
}

TEST(PdfDocumentWalk, MissingCatalogOrPageTreeFails)
{
    document no_tree;
    no_tree.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Object 2 exists but is an array, so the tree counts as missing because of its type.
    no_tree.add("[1 2 3]");
    EXPECT_EQ(error_of([&] { walk(no_tree.bytes()); }), "PDF: missing page tree");
    const std::string bytes = one_page("");
    pdf_reader reader(bytes);
    // The document writer puts /Root into each trailer, so the entry is taken out of the parsed
    // trailer before the walk.
    reader.trailer.entries.erase("Root");
    EXPECT_EQ(error_of([&] { document_walk(reader, nullptr, nullptr); }), "PDF: missing document catalog");
}

TEST(PdfDocumentWalk, FormRunLimitBecomesPageNotesAndTheWalkGoesOn)
{
    // Four levels of forms, each drawing the next forty times: far more
    // form runs than a document may make.
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    // /Thumb is on the page whose content fails. It is still listed in the parts, so the failed
    // content does not end the work on that page.
    d.add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /XObject << /X 7 0 R >> >> /Thumb 12 0 R >>");
    d.add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /XObject << /X 7 0 R >> >> >>");
    d.add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [<< /Subtype /Text >> 13 0 R 14 0 R] >>");
    d.add(stream_body("", "/X Do"));
    std::string body;
    for (int i = 0; i < 40; ++i) body += "/A Do ";
    // The form added when next is 8 is object 7, so each form draws the one after it. The last of
    // the four draws object 11, which has plain content. One /X Do asks for 1 + 40 + 1600 + 64000
    // + 2560000 form runs.
    for (int next = 8; next <= 11; ++next)
        d.add(stream_body(" /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A " +
                              std::to_string(next) + " 0 R >> >>", body));
    d.add(stream_body(" /Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m"));
    d.add(stream_body("", "x"));
    d.add("<< /Subtype /Link >>");
    d.add("null");
    const walk_result w = walk(d.bytes());
    ASSERT_EQ(w.pages.size(), 3u);
    const std::string limit = "PDF: the forms of the document call one another beyond the work limit";
    // The error that the interpreter raises is caught for the page and turned into its note. Page
    // 3 has the same content but no resources, so /X names nothing there and no note follows.
    EXPECT_EQ(w.notes, (std::vector<std::string>{"page 1: " + limit, "page 2: " + limit}));
    EXPECT_EQ(w.parts, std::vector<std::string>{"page 1 thumbnail"});
    // The array has one annotation written in place, one by reference and one reference to null,
    // which is not counted.
    EXPECT_EQ(w.pages[2].annotations, 2u);
}
