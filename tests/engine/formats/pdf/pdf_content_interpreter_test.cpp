// The content interpreter, shown strings and XObjects on content written
// here: operand and state limits, text positions and widths, recorded
// operators, forms that nest or call one another, images, and the
// document-wide work limits.
#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_shown_string.h"
#include "engine/formats/pdf/pdf_xobject.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <memory>
#include <string>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Runs small pieces of content through the interpreter and compares the text runs, counters,
    // records and errors they leave. A fixture builds a whole PDF in memory, opens a reader on it
    // and ties an interpreter to a font cache, a page record and a counter for missing text. run()
    // hands it the content with object 3 as resources, and the tests then read the page, the
    // interpreter and the reader. Limits that hold for the document are counted on the reader, so
    // some tests raise those counts before they run anything. The last tests call the string
    // helpers directly, without a document.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // /ToUnicode names object 5, so the map has to be the fifth object added. /DW 500 makes a code
    // half the font size wide: 5 units at size 10.
    const std::string identity_font =
        "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /DW 500 >> ] /ToUnicode 5 0 R >>";
    // Code 0042 maps to a ligature, 0043 to an empty text, and 0044 has no entry. The tests need
    // all three, because each gives a different result.
    const std::string identity_cmap =
        stream_body("", "beginbfchar <0020> <0020> <0041> <0041> <0042> <FB01> <0043> <> endbfchar");

    // A document whose object 3 is the page resources: fonts /F1
    // (Helvetica, object 4) and /F2 (Identity-H, object 6 with its map in
    // 5), and the XObjects given, which refer to objects from 7 on (the
    // extra bodies, in order).
    struct fixture
    {
        // The order of the members matters: reader is built from bytes, and context from reader,
        // fonts, page and the address of missing. Members are destroyed in reverse, so context
        // goes before the things it was given.
        std::string bytes;
        std::unique_ptr<pdf_reader> reader;
        font_cache fonts;
        page_record page;
        // The interpreter counts here through a pointer, so a fixture has to stay where it was
        // constructed.
        std::uint64_t missing = 0;
        std::unique_ptr<content_interpreter> context;

        // The order of the add calls fixes the object numbers used in the resources. The first
        // extra body becomes object 7, the next 8, so a new object must go after these or the
        // references shift.
        explicit fixture(const std::string& xobjects = "", const std::vector<std::string>& extra = {})
        {
            document d = minimal_document();
            d.add("<< /Font << /F1 4 0 R /F2 6 0 R >> /XObject << " + xobjects + " >> >>");
            d.add(helvetica);
            d.add(identity_cmap);
            d.add(identity_font);
            for (const std::string& e : extra) d.add(e);
            bytes = d.bytes();
            reader = std::make_unique<pdf_reader>(bytes);
            context = std::make_unique<content_interpreter>(*reader, fonts, page, &missing);
        }

        const object* resources() { return &reader->object_at(3); }

        // Content starts with an identity matrix, so positions and sizes in the expectations are
        // in page units unless the content itself scales or moves them. Results add up in page
        // when run is called more than once.
        void run(const std::string& content, int depth = 0) { context->interpret(content, resources(), matrix{}, depth); }

        std::vector<std::string> texts() const
        {
            std::vector<std::string> out;
            for (const text_run& r : page.runs) out.push_back(r.text);
            return out;
        }
    };

    // The form gets no /Resources unless dict supplies them. Several tests rely on this, as names
    // in such a form are then looked up in the resources of its caller.
    std::string form(const std::string& content, const std::string& dict = "")
    {
        return stream_body("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + dict, content);
    }

    std::string repeated(const std::string& piece, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    }

    using strings = std::vector<std::string>;
}

TEST(ContentInterpreter, OperandListLimit)
{
    // The limit lies at 4096 operands. With 4095 numbers the string still fits, but Tj shows
    // nothing with numbers ahead of it. With 4096 the string is operand 4097 and is lost. With
    // 4097 the overflow falls on a number, the list before it is dropped, and the string that
    // follows is shown again.
    const struct
    {
        int numbers;
        strings shown;
    } cases[] = {{4097, {"X"}}, {4096, {}}, {4095, {}}, {0, {"X"}}};
    for (const auto& c : cases) {
        fixture f;
        f.run("BT /F1 10 Tf " + repeated("1 ", c.numbers) + "(X) Tj ET");
        EXPECT_EQ(f.texts(), c.shown) << c.numbers;
    }
}

struct run_case
{
    const char* content;
    // Positions and widths are in page units after all matrices, and are compared with a tolerance
    // of 1e-9 because they are sums of products of doubles.
    std::vector<std::tuple<std::string, double, double, double>> runs;  // text, x, y, width
};

TEST(ContentInterpreter, RunsOfTextOperators)
{
    const std::string ufffd = "\xEF\xBF\xBD";
    // Widths come from the Helvetica metrics in thousandths of the font size. AB at size 10 is
    // (0.667 + 0.667) * 10 = 13.34, and with 1 Tc and 50 Tz it is (13.34 + 2) * 0.5 = 7.67. In the
    // case with the double quote operator, a b is 13.9 wide, plus three times the character
    // spacing 2 and once the word spacing 3, which gives 22.9. TD with 20 sets the leading to -20,
    // so T* moves up from 20 to 40. In TJ, -1000 moves right by one font size, from 6.67 to 16.67.
    const run_case cases[] = {
        {"BT /F1 10 Tf 100 700 Td (AB) Tj ET", {{"AB", 100, 700, 13.34}}},
        // ET keeps the text matrices: the next string follows on.
        {"BT /F1 10 Tf 100 700 Td (A) Tj ET (A) Tj", {{"A", 100, 700, 6.67}, {"A", 106.67, 700, 6.67}}},
        {"BT /F1 10 Tf 12 TL 0 50 Td (one) (two) ' ET", {{"two", 0, 38, 15.56}}},
        {"BT /F1 10 Tf 10 TL 3 2 (a b) \" ET", {{"a b", 0, -10, 22.9}}},
        {"BT /F1 10 Tf 10 20 TD T* (x) Tj ET", {{"x", 10, 40, 5}}},
        {"BT /F1 10 Tf 1 0 0 1 5 5 Tm 2 Ts (x) Tj ET", {{"x", 5, 7, 5}}},
        // Tz without a number sets the scale to 0: nothing advances.
        {"BT /F1 10 Tf Tz (W) Tj (A) Tj ET", {{"W", 0, 0, 0}, {"A", 0, 0, 0}}},
        {"BT /F1 10 Tf 50 Tz 1 Tc (AB) Tj ET", {{"AB", 0, 0, 7.67}}},
        {"BT /F1 10 Tf [(A) -1000 (B) (C)] TJ ET", {{"A", 0, 0, 6.67}, {"B", 16.67, 0, 6.67}, {"C", 23.34, 0, 7.22}}},
        // A font missing from the resources: U+FFFD per byte, half the size each.
        {"BT /F9 10 Tf (AB) Tj (C) Tj ET", {{ufffd + ufffd, 0, 0, 10}, {ufffd, 10, 0, 5}}},
        // Two-byte code 32 gets no word spacing; U+FB01 becomes f i; a code
        // without text is U+FFFD; an empty text makes no run but advances.
        {"BT /F2 10 Tf 5 Tw <00200041> Tj <0042> Tj <0043> Tj <0044> Tj ET",
         {{" A", 0, 0, 10}, {"fi", 10, 0, 5}, {ufffd, 20, 0, 5}}},
        {"BT /F1 10 Tf 0 1 -1 0 200 300 Tm (AB) Tj ET", {{"AB", 200, 300, 13.34}}},
        // Scaling along the run: size and width follow the matrix.
        {"2 0 0 2 0 0 cm BT /F1 10 Tf (A) Tj ET", {{"A", 0, 0, 13.34}}},
        {"BT /F1 10 Tf (A) Tj (B", {{"A", 0, 0, 6.67}}},
        {"BT /F1 10 Tf () Tj [] TJ 5 Tj ET", {}},
        // Non-finite positions are dropped.
    };
    // This is 10^200, which a double still holds. The product of two such scales, 10^400, does not
    // fit and becomes infinite.
    const std::string huge = "1" + std::string(200, '0');
    const run_case overflow{"", {}};
    // run_case holds a plain character pointer, while the overflow content is put together at run
    // time. Pairing an owned string with a pointer to the expectation lets one loop serve both
    // kinds; the pointers stay valid because cases and overflow outlive the loop.
    std::vector<std::pair<std::string, const run_case*>> all;
    for (const run_case& c : cases) all.emplace_back(c.content, &c);
    // The Td by 1 brings the infinite scale into the position. No run is expected, not even one
    // with a clamped position.
    all.emplace_back(huge + " 0 0 1 0 0 cm " + huge + " 0 0 1 0 0 cm BT /F1 10 Tf 1 0 Td (A) Tj ET", &overflow);
    for (const auto& [content, expected] : all) {
        const run_case& c = *expected;
        fixture f;
        f.run(content);
        // This has to be an ASSERT: the loop below indexes the page's runs by the expected count
        // and would read past the end if there were fewer.
        ASSERT_EQ(f.page.runs.size(), c.runs.size()) << content;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const text_run& r = f.page.runs[i];
            EXPECT_EQ(r.text, std::get<0>(c.runs[i])) << content << " run " << i;
            EXPECT_NEAR(r.x, std::get<1>(c.runs[i]), 1e-9) << content << " run " << i;
            EXPECT_NEAR(r.y, std::get<2>(c.runs[i]), 1e-9) << content << " run " << i;
            EXPECT_NEAR(r.width, std::get<3>(c.runs[i]), 1e-9) << content << " run " << i;
        }
    }
}

TEST(ContentInterpreter, SizeAngleAndCounters)
{
    fixture f;
    // The cm comes after the first ET, so the rotated run is not scaled by it, while the runs that
    // follow are. The new BT resets the text matrix, which is why the second A is back at angle 0.
    f.run("BT /F1 10 Tf 0 1 -1 0 200 300 Tm (AB) Tj ET 2 0 0 3 0 0 cm BT /F1 10 Tf (A) Tj ET "
          "BT /F9 10 Tf (ABC) Tj ET BT /F2 10 Tf <0044> Tj ET");
    ASSERT_EQ(f.page.runs.size(), 4u);
    EXPECT_NEAR(f.page.runs[0].angle, 90, 1e-9);
    EXPECT_NEAR(f.page.runs[0].size, 10, 1e-9);
    EXPECT_EQ(f.page.runs[1].angle, 0);
    // The size follows the scale across the line of text, here 3, and not the scale of 2 along it:
    // 10 * 3 = 30.
    EXPECT_NEAR(f.page.runs[1].size, 30, 1e-9);
    // Runs and characters are counted apart: ABC in the unknown font is one run here but adds
    // three to missing.
    EXPECT_EQ(f.context->runs_without_font, 1u);
    EXPECT_EQ(f.missing, 4u);  // three bytes without font, one code without text
    EXPECT_EQ(f.fonts.size(), 2u);  // loaded once each

    // A string over 1 MiB is read in part and counted.
    fixture g;
    // The string is 10 bytes over the limit. The part that fits still makes a run of exactly the
    // limit's length, so the excess is cut and the string is not rejected.
    g.run("BT /F1 1 Tf (" + std::string(limits::shown_string_bytes + 10, 'a') + ") Tj ET");
    ASSERT_EQ(g.page.runs.size(), 1u);
    EXPECT_EQ(g.page.runs[0].text.size(), limits::shown_string_bytes);
    EXPECT_EQ(g.context->long_strings, 1u);
}

TEST(ContentInterpreter, SavedStatesAreBounded)
{
    // One q saves the unscaled state, 1000 more after the scale save only
    // 999: the 1000th Q restores the unscaled state.
    const struct
    {
        // The pushes come after the scale, on top of the one unscaled state. With 999 pushes and
        // 999 pops that bottom state is still on the stack, so the size stays 10 * 2 = 20; one
        // more pop brings it back to 10. In the last case 10001 pops meet 1000 saved states, and
        // those left over on an empty stack change nothing.
        int pushes;
        int pops;
        double size;
    } cases[] = {{1000, 1000, 10}, {999, 1000, 10}, {999, 999, 20}, {10000, 10001, 10}};
    for (const auto& c : cases) {
        fixture f;
        // The font is set before the first q as well as after BT, so the size measured at the end
        // depends on the restored matrix alone.
        f.run("/F1 10 Tf q 2 0 0 2 0 0 cm " + repeated("q ", c.pushes) + repeated("Q ", c.pops) +
              "BT /F1 10 Tf (A) Tj ET");
        ASSERT_EQ(f.page.runs.size(), 1u);
        EXPECT_NEAR(f.page.runs[0].size, c.size, 1e-9) << c.pushes << " " << c.pops;
    }
}

TEST(ContentInterpreter, InlineImages)
{
    // An image is counted even if its data has no proper end or its dictionary runs out before ID,
    // but not if a value in the dictionary is cut off, as in the last case. In abEI the letters
    // follow data directly, so they do not end the image, and the rest of the content, with its
    // Tj, is taken as data.
    const struct
    {
        const char* content;
        std::uint64_t images;
        strings shown;
    } cases[] = {
        {"BT /F1 10 Tf ET BI /W 1 /H 1 ID \x01\x02 EI BT (A) Tj ET", 1, {"A"}},
        // "EI" between white space inside the data ends the image there.
        {"BT /F1 10 Tf ET BI /W 1 ID ab EI (Z) Tj EI BT (A) Tj ET", 1, {"Z", "A"}},
        {"BT /F1 10 Tf ET BI /W 1 ID abEI (Z) Tj", 1, {}},
        {"BT /F1 10 Tf (A) Tj BI /W 1 /H 1", 1, {"A"}},
        {"BT /F1 10 Tf (A) Tj ET BI /W [1 2", 0, {"A"}},
    };
    for (const auto& c : cases) {
        fixture f;
        f.run(c.content);
        EXPECT_EQ(f.page.images, c.images) << c.content;
        EXPECT_EQ(f.texts(), c.shown) << c.content;
    }
}

TEST(ContentInterpreter, RecordsOfTextOperators)
{
    fixture f;
    rewrite_records records;
    records.page_index = 4;
    f.context->records = &records;
    // Records are made for a stream with an id, so it is set along with the records pointer. The
    // value -5 is arbitrary and must come back unchanged in the records.
    f.context->stream_id = -5;
    // The content packs several edges into one line: a kerned array, a render mode too large for
    // 32 bits, a tiny horizontal scale that stays in force for CD, and an empty string.
    const std::string content = "BT /F1 10 Tf [(A) 120 (B)] TJ 5000000000 Tr 2 Tz (CD) Tj () Tj ET";
    f.run(content);
    ASSERT_EQ(records.text_operators.size(), 3u);
    const text_operator_record& tj_array = records.text_operators[0];
    EXPECT_EQ(tj_array.stream_id, -5);
    EXPECT_EQ(tj_array.page_index, 4u);
    // The range of an operator begins where the previous one ended, so it takes in the space
    // before its first operand. Code that cuts out the range removes operands and operator
    // together.
    EXPECT_EQ(content.substr(tj_array.start, tj_array.end - tj_array.start), " [(A) 120 (B)] TJ");
    ASSERT_EQ(tj_array.shown.size(), 2u);
    // run is an index into the page's runs, which ties a recorded string to the text it produced.
    EXPECT_EQ(tj_array.shown[0].run, 0u);
    EXPECT_EQ(tj_array.shown[1].run, 1u);
    // The matrix is the one in force when B starts: A advances by 6.67, and the 120 in the array
    // takes back 120 / 1000 * 10 = 1.2, which leaves 5.47.
    EXPECT_NEAR(tj_array.shown[1].text_matrix.e, 6.67 - 1.2, 1e-9);
    const shown_string_record& cd = records.text_operators[1].shown.at(0);
    // 5000000000 is clamped to 10^9 and does not wrap round to some other render mode.
    EXPECT_EQ(cd.render_mode, 1000000000);
    EXPECT_EQ(cd.horizontal_scale, 0.02);
    EXPECT_EQ(cd.glyph_unit_scale, 1);
    // Offsets and advances have one entry more than there are glyphs, so glyph i spans entries i
    // to i + 1 and the last entry is the total. Advances are cumulative and include the scale:
    // 7.22 * 0.02 after C, twice that after D.
    EXPECT_EQ(cd.glyph_offsets, (std::vector<std::uint64_t>{0, 1, 2}));
    ASSERT_EQ(cd.glyph_advances.size(), 3u);
    EXPECT_NEAR(cd.glyph_advances[1], 7.22 * 0.02, 1e-9);
    EXPECT_NEAR(cd.glyph_advances[2], (7.22 + 7.22) * 0.02, 1e-9);
    EXPECT_TRUE(records.text_operators[2].shown.empty());  // recorded, showed nothing

    // Nothing is recorded for a stream without an id.
    fixture g;
    rewrite_records none;
    g.context->records = &none;
    g.run(content);
    EXPECT_TRUE(none.text_operators.empty());
    // Recording is separate from showing: the same content still gives its runs A, B and CD.
    EXPECT_EQ(g.page.runs.size(), 3u);
}

TEST(ContentInterpreter, WorkLimitFailsTheDocument)
{
    fixture f;
    // The count belongs to the reader, not to one stream. Starting one below the limit lets three
    // operators cross it.
    f.reader->content_operations = limits::content_operations - 1;
    EXPECT_EQ(error_of([&] { f.run("BT (A) Tj ET"); }), "PDF: the content streams exceed the work limit");
    // This flag separates running out of work from the limit on form runs, after which it stays
    // false (see FormRunsAreBoundedPerDocument).
    EXPECT_TRUE(f.reader->budget_exceeded());
}

TEST(XObjects, FormsRunOnceAChain)
{
    const auto says = [&](const std::string& word) { return "BT /F1 10 Tf (" + word + ") Tj ET "; };
    {
        // The form gets the page resources as its own, so /A inside it does resolve to the form
        // itself. What stops the second call is that the form is already in progress, and the
        // refused call is not counted in forms_invoked.
        fixture f("/A 7 0 R", {form(says("S") + "/A Do", "/Resources 3 0 R")});
        f.run("/A Do");
        EXPECT_EQ(f.texts(), strings{"S"});
        EXPECT_EQ(f.reader->forms_invoked, 1u);
    }
    {
        // A draws B, whose call back to A is refused; the page then draws B, which may draw A
        // again. A form is therefore barred while it is running, not for the rest of the page.
        fixture f("/A 7 0 R /B 8 0 R", {form(says("A") + "/B Do"), form(says("B") + "/A Do")});
        f.run("/A Do /B Do");
        EXPECT_EQ(f.texts(), (strings{"A", "B", "B", "A"}));
        EXPECT_TRUE(f.context->forms_in_progress.empty());
    }
    {
        fixture f("/S 7 0 R", {form(says("S"))});
        std::string content;
        // q and Q keep the shifts from adding up: the last form stands at 90, where without them
        // it would be at 0 + 10 + ... + 90 = 450.
        for (int i = 0; i < 10; ++i) content += "q 1 0 0 1 " + std::to_string(10 * i) + " 0 cm /S Do Q ";
        f.run(content);
        ASSERT_EQ(f.page.runs.size(), 10u);
        EXPECT_NEAR(f.page.runs[9].x, 90, 1e-9);
        EXPECT_EQ(f.reader->forms_invoked, 10u);
    }
}

TEST(XObjects, NestingStopsAboveTwelveLevels)
{
    std::string names;
    std::vector<std::string> forms;
    for (int k = 1; k <= 13; ++k) {
        // Form k is object 6 + k, as the extra bodies start at 7. Thirteen forms exist, so twelve
        // runs show the limit at work and not the end of the chain.
        names += "/N" + std::to_string(k) + " " + std::to_string(6 + k) + " 0 R ";
        forms.push_back(form("BT /F1 10 Tf (" + std::to_string(k) + ") Tj ET /N" + std::to_string(k + 1) + " Do"));
    }
    fixture f(names, forms);
    f.run("/N1 Do");
    ASSERT_EQ(f.page.runs.size(), 12u);
    EXPECT_EQ(f.page.runs.back().text, "12");
}

TEST(XObjects, MatricesAndResources)
{
    // The caller moves by 100 first and the form matrix applies inside that, so 10 becomes 110. A
    // matrix with five entries, or one that resolves to null, counts as identity. An entry that is
    // not a number counts as 0: in the last case the vertical scale is 0, which gives size 0, yet
    // the run is kept.
    const struct
    {
        std::string dict;
        double x, y, size;
    } cases[] = {
        {"/Matrix [2 0 0 2 10 10]", 110, 10, 20},
        {"/Matrix [2 0 0 2 10]", 100, 0, 10},
        {"/Matrix 9 0 R", 100, 0, 10},
        {"/Matrix [2 0 0 (x) 10 10]", 110, 10, 0},
    };
    for (const auto& c : cases) {
        // The second body is not used by these cases; it keeps the null at number 9, where the
        // third case points.
        fixture f("/M 7 0 R", {form("BT /F1 10 Tf (A) Tj ET", c.dict), "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Courier >> >> >>", "null"});
        f.run("1 0 0 1 100 0 cm /M Do");
        ASSERT_EQ(f.page.runs.size(), 1u) << c.dict;
        EXPECT_NEAR(f.page.runs[0].x, c.x, 1e-9) << c.dict;
        EXPECT_NEAR(f.page.runs[0].y, c.y, 1e-9) << c.dict;
        EXPECT_NEAR(f.page.runs[0].size, c.size, 1e-9) << c.dict;
    }
    // The form's own resources win over the caller's: Courier's A is 6 wide.
    fixture f("/M 7 0 R", {form("BT /F1 10 Tf (A) Tj ET", "/Resources 8 0 R"),
                           "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Courier >> >> >>"});
    f.run("/M Do");
    ASSERT_EQ(f.page.runs.size(), 1u);
    EXPECT_NEAR(f.page.runs[0].width, 6, 1e-9);
    // The form does not inherit the caller's font.
    fixture g("/M 7 0 R", {form("(A) Tj")});
    g.run("BT /F1 10 Tf /M Do ET");
    EXPECT_EQ(g.context->runs_without_font, 1u);
}

TEST(XObjects, ImagesAreCountedAndPlaced)
{
    const std::string image = stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x");
    // Object 8 is a stream of another subtype, and object 9 says it is an image but is a
    // dictionary without a stream. Neither is counted as an image.
    fixture f("/Im 7 0 R /Odd 8 0 R /Plain 9 0 R", {image, stream_body("/Subtype /PS", ""), "<< /Subtype /Image >>"});
    rewrite_records records;
    records.page_index = 2;
    f.context->records = &records;
    f.context->stream_id = -3;
    // Of the six Do calls two draw an image. The last one has a string as operand where a name is
    // needed, and it passes without an error like the unknown name before it.
    f.run("q 50 0 0 40 10 20 cm /Im Do Q /Im Do /Odd Do /Plain Do /Missing Do (x) Do");
    EXPECT_EQ(f.page.images, 2u);
    ASSERT_EQ(records.images.size(), 2u);
    EXPECT_EQ(records.images[0].object_number, 7);
    EXPECT_EQ(records.images[0].page_index, 2u);
    EXPECT_EQ(records.images[0].stream_id, -3);
    EXPECT_EQ(records.images[0].ctm.a, 50);
    // The record holds the matrix at the moment of the Do. After Q the same image is recorded
    // again with the restored one, so its a is 1.
    EXPECT_EQ(records.images[0].ctm.f, 20);
    EXPECT_EQ(records.images[1].ctm.a, 1);

    fixture g("/Im 7 0 R", {image});
    // Counting images does not depend on records: this interpreter has neither records nor a
    // stream id.
    g.run("/Im Do /Im Do");
    EXPECT_EQ(g.page.images, 2u);
}

TEST(XObjects, FormRunsAreBoundedPerDocument)
{
    // Ten forms each drawing the next ten times would run 10^10 forms:
    // the document-wide count stops them. The count starts near its limit
    // (as after earlier pages), so that the test stays quick.
    std::string names;
    std::vector<std::string> forms;
    // Ten levels stay below the nesting limit of twelve, so the count of form runs is what ends
    // this test.
    for (int k = 1; k <= 10; ++k) {
        names += "/N" + std::to_string(k) + " " + std::to_string(6 + k) + " 0 R ";
        forms.push_back(form("BT /F1 10 Tf (x) Tj ET " + repeated("/N" + std::to_string(k + 1) + " Do ", 10)));
    }
    fixture f(names, forms);
    f.reader->forms_invoked = limits::forms_invoked - 5000;
    EXPECT_EQ(error_of([&] { f.run("/N1 Do"); }), "PDF: the forms of the document call one another beyond the work limit");
    // The run that passes the limit is itself counted before the error is raised, hence one more
    // than the limit.
    EXPECT_EQ(f.reader->forms_invoked, limits::forms_invoked + 1);
    EXPECT_FALSE(f.reader->budget_exceeded());
    // The error leaves from deep inside nested forms, and the stream id is still 0 afterwards. A
    // wrong id left behind would be put on the records of later content.
    EXPECT_EQ(f.context->stream_id, 0);
}

TEST(ShownStrings, Ligatures)
{
    // The first and second cases give U+FB01 and U+FB00 followed by U+FB01. U+FB07 lies just past
    // the Latin ligatures and stays as it is, as do a sequence cut after two bytes and U+FFFD,
    // which shares just the first byte.
    const struct
    {
        std::string in, out;
    } cases[] = {{"\xEF\xAC\x81", "fi"},
                 {"\xEF\xAC\x80\xEF\xAC\x81", "fffi"},
                 {"a\xEF\xAC\x86z", "astz"},
                 {"\xEF\xAC\x87", "\xEF\xAC\x87"},
                 {"\xEF\xAC", "\xEF\xAC"},
                 {"\xEF\xBF\xBD", "\xEF\xBF\xBD"}};
    for (const auto& c : cases) {
        // expand_ligatures changes its argument in place, so it works on a copy and the case stays
        // intact.
        std::string t = c.in;
        expand_ligatures(t);
        EXPECT_EQ(t, c.out);
    }
}

TEST(ShownStrings, CodesWithoutText)
{
    pdf_font font;
    font.to_unicode[65] = "A";
    font.to_unicode[67] = "C";
    // Code 66 has a name from the differences but no character for it: the 0 stands for no text.
    // Its glyph is still returned, so the glyphs keep matching the codes, but has_text is false
    // and missing goes up by one.
    font.unicode_of_code[66] = 0;
    font.named_by_differences[66] = true;
    std::uint64_t missing = 0;
    const std::vector<glyph> glyphs = decode_shown_string(font, "ABC", &missing);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].text, "A");
    EXPECT_FALSE(glyphs[1].has_text);
    EXPECT_EQ(glyphs[2].text, "C");
    EXPECT_EQ(missing, 1u);

    // A UTF-16 font reads its codes as text, so none is counted missing.
    pdf_font utf16;
    utf16.composite = utf16.two_byte_codes = utf16.utf16_codes = true;
    // The length is passed because the bytes include zeros, at which a plain literal would end.
    // D83D DE00 is a surrogate pair and makes one glyph of four bytes, 0041 is A, and the odd last
    // byte is a code of length 1.
    const std::vector<glyph> smile = decode_shown_string(utf16, std::string("\xD8\x3D\xDE\x00\x00\x41\xDC", 7), &missing);
    ASSERT_EQ(smile.size(), 3u);
    EXPECT_EQ(smile[0].text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(smile[0].code_length, 4u);
    EXPECT_EQ(smile[1].text, "A");
    EXPECT_EQ(smile[2].code_length, 1u);
    // The counter is carried over from the first font, so 1 means that this string added nothing.
    EXPECT_EQ(missing, 1u);
}
