// Document-level parts listed by their labels, the information values
// handed on, and the decoding of PDF text strings.
#include "engine/formats/pdf/pdf_document_parts.h"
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
    // Builds a one-page document from pieces of its catalog, information dictionary and page,
    // walks it, and checks the list of parts and the information entries that come out. The page
    // is object 3 and the information dictionary, when given, object 4, the number its trailer
    // entry uses. The result is returned by value and read after the reader and its bytes are
    // gone. A further test calls the text string decoder directly.
    walk_result walk_of(const std::string& catalog_extra, const std::string& info = "", const std::string& thumb = "")
    {
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
        d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        d.add("<< /Type /Page /Parent 2 0 R " + thumb + " >>");
        if (!info.empty()) {
            d.add(info);
            d.trailer_extra = " /Info 4 0 R";
        }
        const std::string bytes = d.bytes();
        pdf_reader reader(bytes);
        return document_walk(reader, nullptr, nullptr);
    }
}

TEST(PdfDocumentParts, LabelsInTheirOrder)
{
    struct parts_case
    {
        const char* catalog;
        std::vector<std::string> parts;
    };
    // Whole lists are compared, so order and repeats count: JavaScript appears twice because the
    // name tree and the open action each add it. An outline without /First, an empty /Fields, a
    // null value and an open action that is a plain destination add nothing.
    const parts_case cases[] = {
        {"", {}},
        {"/Metadata << >> /Outlines << /Count 0 >>", {"XMP metadata"}},
        {"/Outlines << /First 2 0 R >>", {"bookmarks"}},
        {"/Names << /EmbeddedFiles << >> /JavaScript << >> >> /OpenAction << /S /JavaScript /JS (app.alert) >>",
         {"embedded files", "JavaScript", "JavaScript"}},
        {"/AcroForm << /Fields [] /XFA (x) >>", {"XFA form"}},
        {"/AcroForm << /Fields [3 0 R] >> /StructTreeRoot << >> /AA << >>", {"form fields", "structure tree", "document actions"}},
        {"/Metadata null /OpenAction [3 0 R /Fit]", {}},
    };
    for (const parts_case& c : cases) EXPECT_EQ(walk_of(c.catalog).parts, c.parts) << c.catalog;
    EXPECT_EQ(walk_of("", "", "/Thumb << >>").parts, std::vector<std::string>{"page 1 thumbnail"});
}

TEST(PdfDocumentParts, InformationKeysAndValues)
{
    const walk_result w = walk_of("", "<< /Title (Report) /Author <FEFF00410042> /Producer 5 >>");
    // The label lists the keys sorted, not in the order written, and includes Producer although
    // its value is a number. Only the two text values become entries.
    EXPECT_EQ(w.parts, std::vector<std::string>{"document information (Author, Producer, Title)"});
    ASSERT_EQ(w.info_entries.size(), 2u);
    EXPECT_EQ(w.info_entries[0].key, "Author");
    EXPECT_EQ(w.info_entries[0].text, "AB");
    EXPECT_EQ(w.info_entries[1].key, "Title");
    EXPECT_EQ(w.info_entries[1].text, "Report");

    EXPECT_TRUE(walk_of("", "<< >>").parts.empty());

    std::string many = "<<";
    // Starting at 100 gives all keys three digits, so sorted order equals numeric order: K100 to
    // K169.
    for (int i = 0; i < 70; ++i) many += " /K" + std::to_string(100 + i) + " (v)";
    const walk_result big = walk_of("", many + " >>");
    EXPECT_EQ(big.info_entries.size(), 64u);
    // Entries stop at 64, so the last is 100 + 63 = K163. The label is not cut with them and still
    // ends in K169.
    EXPECT_EQ(big.info_entries.back().key, "K163");
    ASSERT_EQ(big.parts.size(), 1u);
    EXPECT_NE(big.parts[0].find("K169)"), std::string::npos);
}

TEST(PdfDocumentParts, TextStrings)
{
    // Byte strings that contain zeros are built with a length. A mark with nothing after it gives
    // an empty text, an odd last byte is dropped, and half a surrogate pair becomes one U+FFFD.
    // The UTF-8 mark is removed and the rest kept.
    const std::pair<std::string, std::string> cases[] = {
        {"\x9F", "\xEF\xBF\xBD"},
        {"\x18", "\xCB\x98"},                            // U+02D8
        {"\x80\xA0", "\xE2\x80\xA2\xE2\x82\xAC"},        // U+2022 U+20AC
        {"Caf\xE9", "Caf\xC3\xA9"},
        {std::string("\xFE\xFF", 2), ""},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
        {std::string("\xFE\xFF\xD8\x3D", 4), "\xEF\xBF\xBD"},
        {"\xEF\xBB\xBFno\xC3\xABl", "no\xC3\xABl"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_text_string(in), out) << hex(in);
}
