// Annotations of a page: appearance streams drawn onto their rectangle
// (states, matrices, streams without /Subtype /Form), field values without
// appearance set inside the rectangle, and the annotations counted
// instead (hidden, links, ones without text); pop-ups are neither.
#include "engine/formats/pdf/pdf_annotations.h"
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
    // A whole /Resources entry, so the same string fits the page dictionary and a form stream's
    // dictionary. /F1 is the font name the content streams below select. The font carries no
    // /Widths, so run widths rest on the standard Helvetica metrics.
    const char* const helvetica = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

    // One page whose /Annots holds the annotations given (objects 5 on
    // after the extra objects, which are numbered from 5).
    struct annotated
    {
        document d;
        // Each string goes into the /Annots array as it stands, so a test can also put something
        // there that is not a dictionary.
        std::vector<std::string> annots;

        annotated()
        {
            // The order of these four calls fixes the object numbers 1 to 4 that the references 2
            // 0 R, 3 0 R and 4 0 R rely on. The first object a test adds is therefore number 5.
            d.add("<< /Type /Catalog /Pages 2 0 R >>");
            d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            d.add("");   // the page, written last
            d.add(stream_body("", "BT /F1 10 Tf 1 0 0 1 10 10 Tm (Body) Tj ET"));
        }

        // Returns the object number, which the tests write into references such as "5 0 R".
        int add(const std::string& body) { return d.add(body); }

        std::string bytes()
        {
            // Call this after the annotations are in place: the page is rebuilt from the list on
            // each call, and entries pushed later are not in the bytes already returned.
            std::string list;
            for (const std::string& a : annots) list += a + " ";
            // Index 2 is object 3, the page left empty by the constructor, because object numbers
            // start at 1.
            d.bodies[2] = "<< /Type /Page /Parent 2 0 R " + std::string(helvetica) + " /Contents 4 0 R /Annots [" + list + "] >>";
            return d.bytes();
        }
    };

    // The text starts at (2, 5) in the form's own space, so an unscaled appearance placed at (100,
    // 700) shows its run at (102, 705). A given extra replaces the default /Subtype and /BBox
    // together, which lets a test leave out either one.
    std::string appearance(const std::string& text, const std::string& extra = "/Subtype /Form /BBox [0 0 200 20]")
    {
        return stream_body("/Type /XObject " + extra + " " + helvetica, "BT /F1 10 Tf 1 0 0 1 2 5 Tm (" + text + ") Tj ET");
    }

    struct walked
    {
        // Declared before the reader because members are initialized in this order and the reader
        // is built from this string, not from the constructor's parameter, which has been moved
        // from by then.
        std::string bytes;
        std::unique_ptr<pdf_reader> reader;
        rewrite_records records;
        walk_result walk;

        explicit walked(std::string b) : bytes(std::move(b)), reader(std::make_unique<pdf_reader>(bytes))
        {
            // The walk fills both results: the pages with their runs and counts are returned,
            // while appearances and text operators go into the records.
            walk = document_walk(*reader, &records, nullptr);
        }

        const page_record& page() const { return walk.pages.at(0); }

        // Joins the page's runs in walk order. The page content comes first, so the expected
        // strings below begin with "Body", followed by the annotations in /Annots order.
        std::string texts() const
        {
            std::string out;
            for (const text_run& r : page().runs) out += (out.empty() ? "" : "|") + r.text;
            return out;
        }
    };
}

TEST(PdfAnnotations, AppearancesAreDrawnOntoTheirRectangle)
{
    annotated a;
    const int ap = a.add(appearance("Durand"));
    // The corners are given upper right first. The placement expected below starts at (100, 700),
    // so the rectangle has to be put in order before it is used.
    a.annots.push_back("<< /Type /Annot /Subtype /Widget /Rect [300 720 100 700] /AP << /N " + std::to_string(ap) + " 0 R >> >>");
    const walked w(a.bytes());
    EXPECT_EQ(w.texts(), "Body|Durand");
    EXPECT_EQ(w.page().annotations, 0u);
    // Run 0 is the page's own "Body"; the appearance's text is run 1.
    const text_run& run = w.page().runs.at(1);
    EXPECT_DOUBLE_EQ(run.x, 102);
    EXPECT_DOUBLE_EQ(run.y, 705);
    ASSERT_EQ(w.records.appearances.size(), 1u);
    const appearance_placement& p = w.records.appearances[0];
    EXPECT_EQ(p.object_number, ap);
    EXPECT_EQ(p.page_index, 0u);
    // A box of 200 by 20 on a rectangle of 200 by 20 gives scale 1, and its corner (0, 0) moves to
    // (100, 700).
    EXPECT_DOUBLE_EQ(p.placement.a, 1);
    EXPECT_DOUBLE_EQ(p.placement.d, 1);
    EXPECT_DOUBLE_EQ(p.placement.e, 100);
    EXPECT_DOUBLE_EQ(p.placement.f, 700);
    // The text operator inside it is recorded under the appearance's number.
    bool found = false;
    for (const text_operator_record& r : w.records.text_operators) found = found || r.stream_id == ap;
    EXPECT_TRUE(found);
}

TEST(PdfAnnotations, PlacementScalesTheTransformedBoundingBox)
{
    struct scale_case
    {
        const char* extra;
        double sx, sy, tx, ty;
    };
    // The rectangle is 200 by 20 at (100, 700). A box of 100 by 10 gives 200/100 = 2 and 20/10 =
    // 2. In the third case /Matrix first moves the box to (50, 5), so the translation is 100 - 50
    // = 50 and 700 - 5 = 695. Without a box the scales are the rectangle's own sides.
    const scale_case cases[] = {
        {"/BBox [0 0 100 10]", 2, 2, 100, 700},
        {"/BBox [0 0 0 20]", 1, 1, 100, 700},                    // no width: no scale
        {"/BBox [0 0 200 20] /Matrix [1 0 0 1 50 5]", 1, 1, 50, 695},
        {"", 200, 20, 100, 700},                                  // no box: the unit square
    };
    for (const scale_case& c : cases) {
        annotated a;
        const int ap = a.add(appearance("X", c.extra));
        a.annots.push_back("<< /Subtype /FreeText /Rect [100 700 300 720] /AP << /N " + std::to_string(ap) + " 0 R >> >>");
        const walked w(a.bytes());
        // An assertion, since the next line indexes the first record; the streamed text tells
        // which case failed.
        ASSERT_EQ(w.records.appearances.size(), 1u) << c.extra;
        const matrix& m = w.records.appearances[0].placement;
        EXPECT_DOUBLE_EQ(m.a, c.sx) << c.extra;
        EXPECT_DOUBLE_EQ(m.d, c.sy) << c.extra;
        EXPECT_DOUBLE_EQ(m.e, c.tx) << c.extra;
        EXPECT_DOUBLE_EQ(m.f, c.ty) << c.extra;
    }
}

TEST(PdfAnnotations, AppearanceStatesAndStreamsWithoutFormSubtype)
{
    annotated a;
    const int on = a.add(appearance("On"));
    const int off = a.add(appearance("Off"));
    // A viewer draws an appearance stream whatever its /Subtype says.
    const int bare = a.add(appearance("Bare", "/BBox [0 0 200 20]"));
    const std::string states = "/AP << /N << /On " + std::to_string(on) + " 0 R /Off " + std::to_string(off) + " 0 R >> >>";
    // /AS names the state to draw, so "Off" appears and "On" is neither drawn nor recorded.
    a.annots.push_back("<< /Subtype /Widget /Rect [0 0 200 20] " + states + " /AS /Off >>");
    a.annots.push_back("<< /Subtype /Stamp /Rect [0 0 200 20] /AP << /N " + std::to_string(bare) + " 0 R >> >>");
    // States without /AS: no appearance, so the value is drawn.
    a.annots.push_back("<< /Subtype /Widget /Rect [0 0 200 20] " + states + " /V (Valeur) >>");
    const walked w(a.bytes());
    EXPECT_EQ(w.texts(), "Body|Off|Bare|Valeur");
    // The third widget draws its value and adds no appearance record, hence two records for three
    // annotations.
    ASSERT_EQ(w.records.appearances.size(), 2u);
    EXPECT_EQ(w.records.appearances[0].object_number, off);
    EXPECT_EQ(w.records.appearances[1].object_number, bare);
    EXPECT_EQ(w.page().annotations, 0u);
}

TEST(PdfAnnotations, ValuesWithoutAppearanceBecomeOneRun)
{
    annotated a;
    // The hexadecimal value is the byte order mark FEFF followed by the UTF-16BE units of
    // "Durand". The second widget has neither /V nor /DA and takes both from this parent.
    const int parent = a.add("<< /FT /Tx /T (nom) /V <FEFF0044007500720061006E0064> /DA (/Helv 12 Tf 0 g) >>");
    a.annots.push_back("<< /Subtype /Widget /Rect [100 700 300 720] /V (Jean\r\nMarie) /DA (/Helv 0 Tf 0 g) >>");
    a.annots.push_back("<< /Subtype /Widget /Rect [100 600 300 610] /Parent " + std::to_string(parent) + " 0 R >>");
    const walked w(a.bytes());
    ASSERT_EQ(w.page().runs.size(), 3u);
    const text_run& first = w.page().runs[1];
    // The carriage return and the line feed each become one space, so the value stays a single run
    // with two spaces in it.
    EXPECT_EQ(first.text, "Jean  Marie");
    // The automatic size 0 reads 10: min(max(0.8 × 20, 4), 10).
    EXPECT_DOUBLE_EQ(first.size, 10);
    // The text starts 2 units in from the rectangle's left edge, 100 + 2.
    EXPECT_DOUBLE_EQ(first.x, 102);
    EXPECT_DOUBLE_EQ(first.y, 707);
    const text_run& second = w.page().runs[2];
    EXPECT_EQ(second.text, "Durand");   // the parent's value, from UTF-16BE
    EXPECT_DOUBLE_EQ(second.size, 8);   // min(max(8, 4), 12)
    // Helvetica widths: D 722, u 556, r 333, a 556, n 556, d 556.
    EXPECT_NEAR(second.width, (722 + 556 + 333 + 556 + 556 + 556) * 8 / 1000.0, 1e-9);
    EXPECT_TRUE(w.records.appearances.empty());
}

TEST(PdfAnnotations, FieldsWhoseAppearanceShowsNoTextShowTheirValue)
{
    // LibreOffice leaves field appearances empty (/NeedAppearances): the
    // value is what viewers show, so it is drawn; a stamp's empty
    // appearance stays empty.
    annotated a;
    // The stream holds only a marked-content pair and shows no text, which is what makes a field
    // fall back to its value.
    const int empty = a.add(stream_body("/Type /XObject /Subtype /Form /BBox [0 0 200 20]", "/Tx BMC\nEMC"));
    const std::string ap = "/AP << /N " + std::to_string(empty) + " 0 R >>";
    a.annots.push_back("<< /Subtype /Widget /Rect [100 700 300 720] " + ap + " /V (Jean Dupont) /DA (/He 10 Tf) >>");
    // This appearance does show text, so /V must not be drawn as well: "Value" is missing from the
    // expected runs.
    a.annots.push_back("<< /Subtype /Widget /Rect [100 600 300 620] /AP << /N " + std::to_string(a.add(appearance("Drawn"))) +
                       " 0 R >> /V (Value) >>");
    a.annots.push_back("<< /Subtype /Stamp /Rect [100 500 300 520] " + ap + " /Contents (Stamp) >>");
    const walked w(a.bytes());
    EXPECT_EQ(w.texts(), "Body|Jean Dupont|Drawn");
    EXPECT_DOUBLE_EQ(w.page().runs.at(1).x, 102);
    // An appearance that shows no text is still recorded. The first and third records come from
    // the same stream, placed on two rectangles.
    EXPECT_EQ(w.records.appearances.size(), 3u);
}

TEST(PdfAnnotations, DefaultAppearanceSize)
{
    // A size of zero, a missing number or a missing Tf gives 10, a negative size counts by its
    // absolute value, and a line feed may stand between the size and the operator.
    const std::pair<const char*, double> cases[] = {
        {"/Helv 12 Tf 0 g", 12}, {"/Helv 0 Tf", 10}, {"/Helv -12 Tf", 12}, {"/Helv 9.5\n Tf", 9.5},
        {"Tf", 10}, {"0 g", 10}, {"/Helv Tf", 10}, {"", 10},
    };
    for (const auto& [da, size] : cases) EXPECT_DOUBLE_EQ(default_appearance_size(da), size) << da;
}

TEST(PdfAnnotations, AnnotationsNotDrawnAreCounted)
{
    struct count_case
    {
        const char* annotation;
        std::uint64_t counted;
        // Includes the page's own "Body", so 1 means the annotation drew nothing and 2 means it
        // added a run.
        std::size_t runs;
    };
    // Being counted and being drawn exclude each other here, but an entry may be neither: an empty
    // field, a pop-up, a widget with only /Contents, or an entry that is not a dictionary. A /Rect
    // with three numbers is treated like a missing one.
    const count_case cases[] = {
        {"<< /Subtype /Widget /F 2 /Rect [0 0 10 10] /V (Hidden) >>", 1, 1},
        {"<< /Subtype /FreeText /F 32 /Rect [0 0 10 10] /V (NoView) >>", 1, 1},
        {"<< /Subtype /FreeText /Rect [0 0 10 10] >>", 1, 1},          // neither appearance nor text
        {"<< /Subtype /Widget /Rect [0 0 10 10] >>", 0, 1},            // an empty field adds nothing
        {"<< /Subtype /Widget /V (No rectangle) >>", 1, 1},
        {"<< /Subtype /Widget /Rect [0 0 10] /V (Short) >>", 1, 1},
        {"<< /Subtype /Link /Rect [0 0 10 10] >>", 1, 1},
        {"<< /Subtype /Text /Rect [0 0 10 10] /Contents (Note) >>", 1, 1},
        {"<< /Subtype /Popup /Rect [0 0 10 10] >>", 0, 1},
        {"<< /Subtype /FreeText /F 4 /Rect [0 0 10 10] /V (Printed) >>", 0, 2},
        // A free-text comment shows its contents when it has no appearance.
        {"<< /Subtype /FreeText /Rect [0 0 10 10] /Contents (Comment) >>", 0, 2},
        {"<< /Subtype /Widget /Rect [0 0 10 10] /Contents (Tooltip) >>", 0, 1},
        {"(not a dictionary)", 0, 1},
    };
    for (const count_case& c : cases) {
        annotated a;
        a.annots.push_back(c.annotation);
        const walked w(a.bytes());
        EXPECT_EQ(w.page().annotations, c.counted) << c.annotation;
        EXPECT_EQ(w.page().runs.size(), c.runs) << c.annotation;
    }
}

TEST(PdfAnnotations, SubtypeIsReadTheSameWayDirectOrByReference)
{
    annotated a;
    // The object is a bare name, so /Subtype reaches it only through a reference.
    const int widget = a.add("/Widget");
    const int form = a.add("/Form");
    const int inner = a.add(stream_body("/Type /XObject /Subtype " + std::to_string(form) + " 0 R /BBox [0 0 100 10] " +
                                            helvetica,
                                        "BT /F1 10 Tf (Inner) Tj ET"));
    // The text is two levels down: the annotation draws this form, whose /I Do draws the inner
    // one. Only the inner form has the font, and its own /Subtype is a reference too.
    const int ap = a.add(stream_body("/Subtype /Form /BBox [0 0 200 20] /Resources << /XObject << /I " + std::to_string(inner) +
                                         " 0 R >> >>",
                                     "/I Do"));
    a.annots.push_back("<< /Subtype " + std::to_string(widget) + " 0 R /Rect [0 0 200 20] /AP << /N " + std::to_string(ap) +
                       " 0 R >> >>");
    const walked w(a.bytes());
    EXPECT_EQ(w.texts(), "Body|Inner");
}
