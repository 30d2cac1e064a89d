// The output writer: source values written as PDF text (fonts, stripped
// keys, missing targets and what cannot be written left out), references
// numbered once and queued for copying, names, text strings, the
// information dictionary, and a written file that qpdf checks and
// pdftotext reads.
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_rewriter.h"

#include "tests/engine/formats/pdf/pdf_rewriter_support.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Checks how source values become PDF text, and that a file put together from such text can be
    // read by other tools. A small source document with a font, a dictionary and an array is
    // opened by a rewriter, and short texts are parsed and serialized against it. Serializing has
    // lasting effects: a reference gives its target an output number and a place in the copy
    // queue, so the order of the calls matters. The last test fills numbered objects by hand,
    // writes them with write_file and gives the result to qpdf, pdftotext and pdfinfo.
    std::string source_document()
    {
        document d = minimal_document();
        d.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");   // 3
        d.add("<< /Kind /Plain /Next 5 0 R >>");                              // 4
        d.add("[1 2 3]");                                                     // 5
        return d.bytes();
    }

    struct writer : rewriter_on
    {
        writer() : rewriter_on(source_document()) {}

        // The text is parsed on its own, but its references resolve in the rewriter's source
        // document, so "4 0 R" means the /Plain dictionary. Numbers given out stay with the
        // rewriter for later calls.
        std::string text_of(const std::string& source)
        {
            pdf_parser parser(source, 0, nullptr);
            return rewriter->serialize(parser.parse_object(true, 0), 0);
        }
    };
}

TEST(PdfOutputWriter, SerializedValues)
{
    writer w;
    // Dictionary keys come out in byte order, capitals first, whatever their order in the source.
    // A stripped key goes with its value, while a reference to a font or to a missing object keeps
    // its key and becomes null.
    const std::pair<const char*, const char*> cases[] = {
        {"(A)", "<41>"},
        {"/a#28b#29", "/a#28b#29"},
        {"/A#20B", "/A#20B"},
        {"[0 0 612 792]", "[0 0 612 792 ]"},
        {"[]", "[]"},
        {"<< >>", "<< >>"},
        {"<< /Type /Span /MCID 3 /ActualText (Paul) /Alt (Paul) /E (P.) /Alt2 1 /e 2 /Metadata 4 0 R >>",
         "<< /Alt2 1 /MCID 3 /Type /Span /e 2 >>"},
        {"<< /F 3 0 R /X 4 0 R /Y 4 0 R /Z 99 0 R >>", "<< /F null /X 1 0 R /Y 1 0 R /Z null >>"},
        {"[true false null 0.5 -2]", "[true false null 0.5 -2 ]"},
    };
    for (const auto& [source, text] : cases) EXPECT_EQ(w.text_of(source), text) << source;
    // One source object, one number, queued once.
    EXPECT_EQ(w.rewriter->out_objects.size(), 1u);
    ASSERT_EQ(w.rewriter->copy_queue.size(), 1u);
    // Source number first, output number second. The font 3 and the missing 99 used up no number.
    EXPECT_EQ(w.rewriter->copy_queue[0], (std::pair<std::int32_t, std::uint32_t>{4, 1}));
    // Object 4 keeps the 1 it got in the cases above, and 5 takes the next free number.
    EXPECT_EQ(w.text_of("[4 0 R 5 0 R]"), "[1 0 R 2 0 R ]");
    object deep;
    deep.kind = number_kind;
    // Wraps a number in 70 arrays, deeper than the serializer follows: it must end with null in
    // place of the inner levels, and the innermost number must not appear.
    for (int i = 0; i < 70; ++i) {
        object outer;
        outer.kind = array_kind;
        outer.items.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const std::string text = w.rewriter->serialize(deep, 0);
    EXPECT_NE(text.find("[null ]"), std::string::npos);
    EXPECT_EQ(text.find("0 ]"), std::string::npos);
    EXPECT_EQ(pdf_name_text(""), "/");
    EXPECT_EQ(pdf_name_text("A B"), "/A#20B");
}

TEST(PdfOutputWriter, TextStringsAndInformation)
{
    // The output is UTF-16BE after the mark FEFF. U+1F600 lies beyond 16 bits and becomes the pair
    // D83D DE00. A broken sequence gives one FFFD and reading goes on, so the z after a lone C3
    // survives.
    const std::pair<std::string, const char*> cases[] = {
        {"\xC3\xA9", "<FEFF00E9>"},   {"a\xFF", "<FEFF0061FFFD>"},        {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
        {"", "<FEFF>"},               {"\x80z", "<FEFFFFFD007A>"},         {"\xC3z", "<FEFFFFFD007A>"},
        {"\xED\xA0\x80", "<FEFFFFFD>"}, {"\xC1\x81", "<FEFF0041>"},
    };
    for (const auto& [text, out] : cases) EXPECT_EQ(pdf_text_string(text), out) << hex(text);
    // The hyphen is dropped from Mod-Date. Of the key "-" nothing is left, so that entry is
    // omitted, and with no entry left the result is empty text, not an empty dictionary.
    EXPECT_EQ(pdf_info_dictionary({{"Title", "A"}, {"Mod-Date", "x"}, {"-", "y"}}), "<< /Title <FEFF0041> /ModDate <FEFF0078> >>");
    EXPECT_EQ(pdf_info_dictionary({{"-", "y"}}), "");
    EXPECT_TRUE(is_stripped_key("ActualText"));
    EXPECT_FALSE(is_stripped_key("Alt2"));
    // The line break before endstream is not counted in /Length.
    EXPECT_EQ(pdf_stream_object("", "", false), "<< /Length 0 >>\nstream\n\nendstream");
}

TEST(PdfOutputWriter, WrittenFilePassesQpdf)
{
    writer w;
    pdf_rewriter& r = *w.rewriter;
    // All numbers are reserved before any body is written, because pages and page refer to each
    // other. They run from 1 in the order of declaration, which the trailer and "7 0 obj" below
    // rely on.
    const std::uint32_t catalog = r.new_object(), pages = r.new_object(), page = r.new_object();
    const std::uint32_t font = r.new_object(), content = r.new_object(), info = r.new_object(), unused = r.new_object();
    (void)unused;   // stays empty: written "null"
    r.set_object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    r.set_object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R ] /Count 1 >>");
    r.set_object(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792 ] /Resources << /Font << "
                           "/DlibF0 " + std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
    r.set_object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // FC is ü in WinAnsi, and PDF ignores the spaces inside a hex string.
    r.set_object(content, pdf_stream_object("", "BT /DlibF0 12 Tf 72 700 Td <4D FC 6C6C6572> Tj ET", true));
    r.set_object(info, pdf_info_dictionary({{"Title", "R\xC3\xA9sum\xC3\xA9"}}));
    std::string out;
    r.write_file(out, catalog, info);
    EXPECT_EQ(out.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // /Size is 8 for seven objects because the cross-reference table also counts object 0.
    EXPECT_NE(out.find("trailer\n<< /Size 8 /Root 1 0 R /Info 6 0 R >>\nstartxref\n"), std::string::npos);
    EXPECT_NE(out.find("7 0 obj\nnull\nendobj\n"), std::string::npos);
    std::string bare;
    // An info number of 0 leaves /Info out of the trailer; the object itself is still counted.
    r.write_file(bare, catalog, 0);
    EXPECT_NE(bare.find("trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n"), std::string::npos);

    PDF_REQUIRE_TOOL("qpdf");
    temp_folder dir;
    write_file(dir / "w.pdf", out);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quoted(dir / "w.pdf"), &check), 0) << check;
    // qpdf can repair wrong offsets and report them only as warnings, so the output is searched
    // too.
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    if (have_tool("pdftotext")) {
        std::string text;
        run(quiet("pdftotext -enc UTF-8 " + quoted(dir / "w.pdf") + " -"), &text);
        // Seven bytes for six letters, as ü takes two in UTF-8.
        EXPECT_EQ(text.substr(0, 7), "M\xC3\xBCller");
    }
    if (have_tool("pdfinfo")) {
        std::string meta;
        run(quiet("pdfinfo " + quoted(dir / "w.pdf")), &meta);
        EXPECT_NE(meta.find("R\xC3\xA9sum\xC3\xA9"), std::string::npos) << meta;
    }
}
