/*
 * Feeds hand-built byte samples to the format sniffer, the markup checks and the office package
 * check, and compares each answer with the one written beside it in a table. Small helpers make
 * the samples that are awkward to type as literals, and formats are compared as short words so
 * that a mismatch can be read in the test log. The samples live in memory, so no row depends on a
 * file or on another row.
 */
#include "engine/formats/text/document_format.h"

#include "engine/formats/text/ooxml_format.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using dlib::document_format;

namespace
{
    // Give a new enumerator its own case: without one it reads as "unknown" and would satisfy the
    // rows that expect that word.
    const char* name_of(document_format f)
    {
        switch (f) {
        case document_format::txt: return "txt";
        case document_format::csv: return "csv";
        case document_format::xml: return "xml";
        case document_format::docx: return "docx";
        case document_format::xlsx: return "xlsx";
        case document_format::pptx: return "pptx";
        case document_format::pdf: return "pdf";
        case document_format::legacy_office: return "legacy-office";
        default: return "unknown";
        }
    }

    // Steps through the byte values by 151, an odd number, so 256 bytes in a row hold each value
    // once, zero and the control bytes included. The sequence starts 7, 158, 53 and is the same on
    // each run.
    std::string binary(std::size_t n)
    {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s.push_back(static_cast<char>((i * 151 + 7) & 0xFF));
        return s;
    }

    // Right for ASCII input only, since the second byte of each pair is a fixed zero: "hi" becomes
    // 68 00 69 00. No byte order mark is written; the row that wants one puts it in front.
    std::string utf16le(const std::string& ascii)
    {
        std::string out;
        for (const char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }
}

TEST(document_format, sniffs_formats)
{
    const std::string compound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    const std::string pdf = "%PDF-1.7\n1 0 obj\n<<>>\nendobj\n";
    // A UTF-8 text cut inside a character at byte 65,536.
    std::string cut;
    // Ends with 16,383 lines of four bytes, 65,532 in all; one more line would pass 65,535.
    while (cut.size() + 4 <= 65535)
        cut += "a;b\n";
    // Three x fill up to 65,535 bytes, so C3 is the last byte of the first 65,536 and its partner
    // A9 falls just behind them.
    cut += std::string(65535 - cut.size(), 'x') + "\xC3\xA9;b\n";
    struct row
    {
        const char* what;
        std::string bytes;
        std::string name;
        const char* expected;
    };
    // Neighbouring rows often differ in one detail that flips the answer. A PDF header behind
    // binary bytes counts at offset 1023 with an end marker, but not at 1024 or without the
    // marker. The single line "a;b" follows the file name, while three lines with two semicolons
    // each are csv even under a .txt name.
    const std::vector<row> rows = {
        {"empty", "", "a.txt", "txt"},
        {"abc", "abc", "a.txt", "txt"},
        {"compound-file header", compound, "a.doc", "legacy-office"},
        {"compound-file header cut to 7 bytes", compound.substr(0, 7), "a.doc", "unknown"},
        {"PK 3 4 and garbage", "PK\x03\x04 this is no archive at all", "a.txt", "unknown"},
        {"PDF at offset 0 without EOF", pdf, "a.pdf", "pdf"},
        {"PDF behind binary with EOF", binary(100) + pdf + "%%EOF\n", "a.pdf", "pdf"},
        {"PDF behind binary without EOF", binary(100) + pdf, "a.pdf", "unknown"},
        {"PDF behind text", std::string(100, 't') + pdf + "%%EOF\n", "a.txt", "txt"},
        {"PDF at offset 1024", binary(1024) + pdf + "%%EOF\n", "a.pdf", "unknown"},
        {"PDF at offset 1023", binary(1023) + pdf + "%%EOF\n", "a.pdf", "pdf"},
        {"UTF-16LE without mark, three lines of two semicolons",
         utf16le("a;b;c\r\nd;e;f\r\ng;h;i\r\n"), "data.txt", "csv"},
        {"UTF-16LE with mark", "\xFF\xFE" + utf16le("hello"), "a.txt", "txt"},
        {"UTF-8 mark and markup", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", "a.xml", "xml"},
        {"blanks then an XML declaration in capitals", " \r\n\t<?XML VERSION=\"1.0\"?>", "a", "xml"},
        {"Html and a blank", "<Html lang=\"fr\"><body>x</body></Html>", "a", "xml"},
        {"Html and a line end", "<Html\nlang=\"fr\"><body>x</body></Html>", "a", "txt"},
        {"html and a line end", "<html\nlang=\"fr\"><body>x</body></html>", "a", "xml"},
        {"svg without a closing bracket", "<svg " + std::string(600, 'a') + ">", "a", "txt"},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "a", "xml"},
        {"document type of any kind", "<!doctype note SYSTEM \"note.dtd\">", "a", "xml"},
        {"one line of two fields named csv", "a;b", "a.csv", "csv"},
        {"one line of two fields named txt", "a;b", "a.txt", "txt"},
        {"cut UTF-8 sample", cut, "a.txt", "csv"},
        {"binary", binary(5000), "a", "unknown"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    for (const auto& r : rows)
        EXPECT_STREQ(name_of(dlib::sniff_document_format(r.bytes, r.name)), r.expected) << r.what;
}

// has_markup_prolog judges the bytes from the very first one, so "x<html>" fails, while
// looks_like_markup first passes over leading blanks. "<html" needs a closing bracket or a blank
// behind it, which keeps "<htmlx" out.
TEST(document_format, markup_prolog)
{
    struct row
    {
        std::string head;
        bool expected;
    };
    const std::vector<row> rows = {
        {"<?xm", false},         {"<?xml", true},       {"<?XmL version", true},
        {"<html", false},        {"<html>", true},      {"<HTML ", true},
        {"<htmlx", false},       {"x<html>", false},    {"<!DOCTYPE", true},
        {"<!doctype html>", true}, {"<!DOCTYP", false}, {"<html>abcd", true},
        {"a<!DOCTYPE html>", false}, {"<body><html>", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dlib::has_markup_prolog(r.head.data(), r.head.size()), r.expected) << r.head;
    EXPECT_TRUE(dlib::looks_like_markup("\n\n   <html>"));
    // A form feed is not among the blanks passed over.
    EXPECT_FALSE(dlib::looks_like_markup("\f<html>"));
    EXPECT_FALSE(dlib::looks_like_markup(""));
    // The prolog must lie in the first 512 bytes after the blanks.
    EXPECT_TRUE(dlib::looks_like_markup(std::string(1000, ' ') + "<svg>"));
}

TEST(document_format, office_package_by_its_members)
{
    struct row
    {
        const char* what;
        std::set<std::string> members;
        std::string types;
        const char* expected;
    };
    // The first row holds both a word and an excel part and gives docx; the second holds excel and
    // powerpoint and gives xlsx. With no main part present the content types text decides, and
    // there too word wins although presentationml comes first in the text.
    const std::vector<row> rows = {
        {"word and excel parts", {"[Content_Types].xml", "word/document.xml", "xl/workbook.xml"}, "", "docx"},
        {"excel", {"[Content_Types].xml", "xl/workbook.xml", "ppt/presentation.xml"}, "", "xlsx"},
        {"powerpoint", {"[Content_Types].xml", "ppt/presentation.xml"}, "", "pptx"},
        {"no content types", {"word/document.xml"}, "", "unknown"},
        {"content types naming spreadsheetml", {"[Content_Types].xml"}, "...spreadsheetml.sheet.main+xml...", "xlsx"},
        {"content types naming wordprocessingml first",
         {"[Content_Types].xml"}, "presentationml wordprocessingml", "docx"},
        {"content types naming presentationml", {"[Content_Types].xml"}, "presentationml", "pptx"},
        {"content types naming nothing", {"[Content_Types].xml"}, "<Types/>", "unknown"},
        {"names are exact", {"[content_types].xml", "Word/document.xml"}, "", "unknown"},
    };
    for (const auto& r : rows) {
        // The check sees the package through two callbacks, one telling whether a member exists
        // and one returning a member's text. The set needs a std::string key, hence the
        // conversion, and the second callback returns the same text whatever name is asked for.
        const auto format = dlib::ooxml_format_of_package(
            [&](std::string_view name) { return r.members.count(std::string(name)) != 0; },
            [&](std::string_view) { return r.types; });
        EXPECT_STREQ(name_of(format), r.expected) << r.what;
    }
}
