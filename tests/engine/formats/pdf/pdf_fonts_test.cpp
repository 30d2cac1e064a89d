// Fonts: glyph names, CMaps, the fonts built from their dictionaries, and
// the text and width of their codes, on small documents written here.
#include "engine/formats/pdf/pdf_cmap.h"
#include "engine/formats/pdf/pdf_font.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_font_tables.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // A document whose object 3 is the font dictionary given, followed by
    // the extra objects (4, 5, ...); the font loaded from it.
    struct font_fixture
    {
        // Comes before the reader, and so is destroyed after it.
        std::string bytes;
        std::unique_ptr<pdf_reader> reader;
        pdf_font font;

        explicit font_fixture(const std::string& dictionary, const std::vector<std::string>& extra = {})
        {
            // The dictionary must be added first to become object 3; the extra objects then take
            // 4, 5 and so on, the numbers used in the references of the cases.
            document d = minimal_document();
            d.add(dictionary);
            for (const std::string& e : extra) d.add(e);
            bytes = d.bytes();
            reader = std::make_unique<pdf_reader>(bytes);
            font = load_font(*reader, reader->object_at(3));
        }
    };

    std::string text_of(const pdf_font& font, std::uint32_t code, const std::string& bytes = "")
    {
        return text_of_code(font, code, bytes).value_or("<none>");
    }

    // Puts the body between the usual opening and closing words of a CMap program, so the cases
    // also show that these words are passed over. The stream has no filter.
    std::string cmap_stream(const std::string& body)
    {
        return stream_body("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "/CMapName /Test def\n" + body + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
    }

    // The code lengths that a font gives a string.
    std::vector<std::size_t> lengths(const pdf_font& font, const std::string& s)
    {
        std::vector<std::size_t> out;
        // Walks the string code by code, as showing it would. The loop relies on code_length_at
        // giving at least 1, even for a byte outside every range.
        for (std::size_t p = 0; p < s.size();) {
            const std::size_t n = code_length_at(font, s, p);
            out.push_back(n);
            p += n;
        }
        return out;
    }
}

TEST(GlyphNames, NamesAndRules)
{
    // An expected 0 means that the name has no code point. Whatever follows the first dot is cut
    // off, so "a.sc.alt" is read as "a", and ".notdef" has nothing left. "uni" takes exactly four
    // hex digits, so the eight of uni00410042 are refused, and "u12" is too short for the "u"
    // form.
    const struct
    {
        const char* name;
        std::uint32_t expected;
    } cases[] = {
        {"A", 0x41},           {"zero", 0x30},         {"quotesingle", 0x27},    {"nbspace", 0xA0},
        {"sfthyphen", 0xAD},   {"Dcroat", 0x110},      {"Tcommaaccent", 0x162},  {"Scommaaccent", 0x218},
        {"longs", 0x17F},      {"Euro", 0x20AC},       {"minus", 0x2212},        {"fraction", 0x2044},
        {"fi", 0xFB01},        {"uni0041", 0x41},      {"uni00410042", 0},       {"u1F600", 0x1F600},
        {"uniXYZW", 0},        {".notdef", 0},         {"A.swash", 0x41},        {"one.oldstyle", 0x31},
        {"f_f", 0},            {"alpha", 0},           {"afii10017", 0},         {"uni0041.sc", 0x41},
        {"a.sc.alt", 0x61},    {"u12", 0},             {"", 0},                  {"Ydieresis", 0x178},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.expected) << c.name;
    // The list is sorted, so that lookups by halving find every name.
    for (std::size_t i = 1; i < tables::glyph_list_size; ++i)
        EXPECT_LT(std::strcmp(tables::glyph_list[i - 1].name, tables::glyph_list[i].name), 0);
}

TEST(CMaps, EntriesOfEachKind)
{
    pdf_font font;
    // The count before an operator is not relied on: the first says 1 and three pairs follow. Two
    // of them are kept; the third, <00> <FFFF>, has ends of different lengths and is dropped.
    read_cmap("1 begincodespacerange <00> <80> <8140> <9FFC> <00> <FFFF> endcodespacerange\n"
              "3 beginbfchar <0003> <00660066> <0004> /fi <0005> 12 endbfchar\n"
              "3 beginbfrange <0020> <0022> <00FF> <0030> <0010> <0041> <0040> <0043> [<0061> 7] endbfrange\n"
              "1 begincidrange <0100> <01FF> 500 endcidrange 1 begincidchar <0200> -3 endcidchar",
              font);
    ASSERT_EQ(font.codespace_ranges.size(), 2u);
    EXPECT_EQ(font.codespace_ranges[1].first, "\x81\x40");
    EXPECT_EQ(text_of(font, 3), "ff");
    EXPECT_EQ(text_of(font, 4), "\xEF\xAC\x81");  // U+FB01: shown strings expand it
    // The target of code 5 is a number, neither a string nor a glyph name, so no entry is made.
    EXPECT_EQ(font.to_unicode.count(5), 0u);
    EXPECT_EQ(text_of(font, 0x20), "\xC3\xBF");
    // The range starts at U+00FF, and code 0x22 is two further on: U+0101, with a carry out of the
    // low byte.
    EXPECT_EQ(text_of(font, 0x22), "\xC4\x81");
    EXPECT_EQ(font.to_unicode_ranges.count(0x30), 0u);  // high below low
    EXPECT_EQ(text_of(font, 0x40), "a");
    EXPECT_EQ(font.to_unicode.count(0x41), 0u);         // not a string
    EXPECT_EQ(font.to_unicode.count(0x42), 0u);         // beyond the array
    std::uint32_t first = 0;
    // Returns the range that holds the code and puts the range's low end in first. The CID is then
    // first_cid plus the distance: 500 + (0x150 - 0x100) = 580.
    const pdf_code_range* r = find_code_range(font.cid_ranges, 0x150, first);
    ASSERT_TRUE(r);
    EXPECT_EQ(first, 0x100u);
    EXPECT_EQ(r->first_cid, 500u);
    // A negative CID is stored as 0.
    EXPECT_EQ(font.cid_ranges.at(0x200).first_cid, 0u);
}

TEST(CMaps, CutOrFloodedTextKeepsWhatCameBefore)
{
    pdf_font font;
    // Entries are taken when endbfchar is reached. The second block never gets there, so even its
    // complete pair for code 2 is not kept, while code 1 from the closed block is.
    read_cmap("1 beginbfchar <01> <0041> endbfchar 2 beginbfchar <02> <0042> <03> (unterminated", font);
    EXPECT_EQ(text_of(font, 1), "A");
    EXPECT_EQ(font.to_unicode.count(2), 0u);

    // A flood of operands past the stack limit is dropped, and the entry
    // after it still reads.
    std::string flood;
    for (int i = 0; i < 300001; ++i) flood += "<01> ";
    pdf_font flooded;
    read_cmap(flood + "<0042> endbfchar beginbfchar <05> <0043> endbfchar", flooded);
    // Code 5 alone is mapped; none of the <01> operands became an entry at the first endbfchar.
    EXPECT_EQ(flooded.to_unicode.size(), 1u);
    EXPECT_EQ(text_of(flooded, 5), "C");
}

TEST(CMaps, RangeTextCarriesIntoEarlierBytes)
{
    pdf_font font;
    // Adding the offset to the last byte overflows for code 0x11: 00FF becomes 0100. The second
    // range starts at a surrogate pair, where the step changes only the low half: D83D DE00
    // becomes D83D DE01.
    read_cmap("beginbfrange <10> <20> <00FF> <0000> <0100> <D83DDE00> endbfrange", font);
    EXPECT_EQ(text_of(font, 0x11), "\xC4\x80");          // U+0100
    EXPECT_EQ(text_of(font, 0x01), "\xF0\x9F\x98\x81");  // U+1F601
}

TEST(Fonts, SimpleFontEncodings)
{
    // Without /Encoding a TrueType font is read as WinAnsi, where 0x92 is the right quote. The
    // Type1 font below falls back to StandardEncoding, which has nothing at 0x92 and puts the
    // right quote at 0x27.
    const font_fixture truetype("<< /Type /Font /Subtype /TrueType /BaseFont /Verdana >>");
    EXPECT_EQ(text_of(truetype.font, 0x92), "\xE2\x80\x99");
    const font_fixture type1("<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>");
    EXPECT_EQ(text_of(type1.font, 0x92), "<none>");
    EXPECT_EQ(text_of(type1.font, 0x27), "\xE2\x80\x99");
    // A number in /Differences sets the next code and each name moves it on by one: 65 is B, 66 is
    // C, 200 is Eacute. The later "66 /g123" then replaces C with a name that has no code point.
    const font_fixture diffs(
        "<< /Type /Font /Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /B /C 200 /Eacute 66 /g123 ] >> >>");
    EXPECT_EQ(text_of(diffs.font, 65), "B");
    EXPECT_EQ(text_of(diffs.font, 66), "<none>");  // named, unknown, a letter all the same
    EXPECT_EQ(text_of(diffs.font, 200), "\xC3\x89");
    EXPECT_TRUE(diffs.font.named_by_differences[65]);
    EXPECT_FALSE(diffs.font.named_by_differences[67]);
    // Codes that /Differences leaves alone keep the base encoding, here the euro of WinAnsi.
    EXPECT_EQ(text_of(diffs.font, 0x80), "\xE2\x82\xAC");
    const font_fixture mac("<< /Type /Font /Subtype /Type1 /Encoding /MacRomanEncoding >>");
    EXPECT_EQ(text_of(mac.font, 0x8E), "\xC3\xA9");
    EXPECT_EQ(text_of(mac.font, 0xDB), "\xE2\x82\xAC");
    const font_fixture pdfdoc("<< /Type /Font /Subtype /Type1 /Encoding /PDFDocEncoding >>");
    EXPECT_EQ(text_of(pdfdoc.font, 24), "\xCB\x98");
    EXPECT_EQ(text_of(pdfdoc.font, 0xA0), "\xE2\x82\xAC");
    // 0x9F is not defined in PDFDocEncoding and reads as U+FFFD, not as a missing text.
    EXPECT_EQ(text_of(pdfdoc.font, 0x9F), "\xEF\xBF\xBD");
    EXPECT_EQ(text_of(pdfdoc.font, 0xE9), "\xC3\xA9");
}

TEST(Fonts, StandardIndexAndStyle)
{
    // The style is a sum of bits: 1 bold, 2 italic, 4 serif, 8 fixed pitch. An index of -1 means
    // none of the standard fonts. A subset prefix rules out the standard index and is removed
    // before the name is searched for style words, or BOLDXY+Arial would be bold. Flags 262209 is
    // 262144 + 64 + 1: bold, italic and fixed pitch, hence 8 + 3. A name that says Sans wins over
    // the serif flag.
    const struct
    {
        const char* dictionary;
        std::int32_t index;
        std::uint32_t style;
    } cases[] = {
        {"/BaseFont /ArialMT", 0, 0},
        {"/BaseFont /ABCDEF+ArialMT", -1, 0},
        {"/BaseFont /BOLDXY+Arial", -1, 0},
        {"/BaseFont /Times-BoldItalic", 7, 4 + 3},
        {"/BaseFont /Courier-Oblique", 10, 8 + 2},
        {"/BaseFont /ABCDEF+DejaVuSans-Bold", -1, 1},
        {"/BaseFont /Foo /FontDescriptor << /FontWeight 700 >>", -1, 1},
        {"/BaseFont /Foo /FontDescriptor << /Flags 2 >>", -1, 4},
        {"/BaseFont /Foo /FontDescriptor << /Flags 262209 /ItalicAngle -12 >>", -1, 8 + 3},
        {"/BaseFont /NotoSerif /FontDescriptor << /Flags 2 >>", -1, 4},
        {"/BaseFont /NotoSans /FontDescriptor << /Flags 2 >>", -1, 0},
        {"/FontDescriptor << /FontName /XYZABC+Georgia-Italic >>", -1, 4 + 2},
    };
    for (const auto& c : cases) {
        const font_fixture f(std::string("<< /Type /Font /Subtype /Type1 ") + c.dictionary + " >>");
        EXPECT_EQ(f.font.standard_font_index, c.index) << c.dictionary;
        EXPECT_EQ(f.font.style, c.style) << c.dictionary;
    }
}

TEST(Fonts, SimpleWidths)
{
    // Widths are in units of the font size: 667 thousandths give 0.667. /Widths comes first; a
    // code outside it falls back to the font's standard table, as 0x42 does beside the single
    // entry for 65. /MissingWidth wins over that table. A Type3 width is scaled by its /FontMatrix
    // instead: 50 x 0.01 = 0.5. From /FirstChar 250 the ten widths run past code 255, which takes
    // the sixth.
    const struct
    {
        const char* dictionary;
        std::uint32_t code;
        double expected;
    } cases[] = {
        {"/Subtype /TrueType /BaseFont /Arial", 0x41, 0.667},
        {"/Subtype /TrueType /BaseFont /Arial,Bold", 0x41, 0.722},
        {"/Subtype /TrueType /BaseFont /Verdana", 0x41, 0.667},
        {"/Subtype /TrueType /BaseFont /Verdana", 0x80, 0.556},          // euro by code point
        {"/Subtype /TrueType /BaseFont /Times-Italic", 0x57, 0.833},
        {"/Subtype /TrueType /BaseFont /Times-Roman", 0x93, 0.444},      // quotedblleft through WinAnsi
        {"/Subtype /Type1 /BaseFont /Helvetica", 0x27, 0.222},           // quoteright in StandardEncoding
        {"/Subtype /Type1 /BaseFont /Courier-Bold", 0x41, 0.6},
        {"/Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /MissingWidth 250 >>", 0x41, 0.25},
        {"/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [ 900 ]", 0x41, 0.9},
        {"/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [ 900 ]", 0x42, 0.667},
        {"/Subtype /Type1 /FirstChar 250 /Widths [ 1 2 3 4 5 6 7 8 9 10 ]", 255, 0.006},
        {"/Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FirstChar 65 /Widths [ 50 ]", 0x41, 0.5},
        {"/Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [ 65 /Zcaron ] >>", 0x41, 0.611},
    };
    for (const auto& c : cases) {
        const font_fixture f(std::string("<< /Type /Font ") + c.dictionary + " >>");
        // The code point found for the code is passed along, because a font without a table of its
        // own gets its width by code point.
        EXPECT_NEAR(width_of_code(f.font, c.code, f.font.unicode_of_code[c.code]), c.expected, 1e-9)
            << c.dictionary << " code " << c.code;
    }
}

TEST(Fonts, StandardWidthTables)
{
    // space, A, a, W of each table; Courier and the control bytes.
    const int expected[6][4] = {{278, 667, 556, 944}, {278, 722, 556, 944}, {250, 722, 444, 944},
                                {250, 722, 500, 1000}, {250, 611, 500, 833}, {250, 667, 500, 889}};
    // The standard font that each row above belongs to. Index 3 has no row, and 2 is checked
    // separately below against the widths of 0.
    const int index_of_table[6] = {0, 1, 4, 5, 6, 7};
    for (int t = 0; t < 6; ++t) {
        int i = 0;
        for (const unsigned char byte : {' ', 'A', 'a', 'W'})
            EXPECT_EQ(standard_width_of_byte(index_of_table[t], byte), expected[t][i++]) << t;
        // Byte 129 has no character in WinAnsi; it gets 350, the width that the list below gives
        // the bullet U+2022. A control byte such as 10 has no width at all.
        EXPECT_EQ(standard_width_of_byte(index_of_table[t], 129), 350);
        EXPECT_EQ(standard_width_of_byte(index_of_table[t], 10), 0);
    }
    EXPECT_EQ(standard_width_of_byte(2, 'W'), 944);  // Helvetica-Oblique reads Helvetica's
    // Index 11 is a Courier face, where even the narrow i takes 600.
    EXPECT_EQ(standard_width_of_byte(11, 'i'), 600);
    const struct
    {
        std::uint32_t cp;
        int width;
    } defaults[] = {{'A', 667}, {0xE9, 556}, {0x104, 667}, {0x131, 222}, {0x141, 556}, {0x152, 1000},
                    {0x17D, 611}, {0x17F, 278}, {0x219, 500}, {0x21A, 611}, {0x2019, 222}, {0x201C, 333},
                    {0x2022, 350}, {0x2122, 1000}, {0x3B1, 556}};
    for (const auto& d : defaults) EXPECT_EQ(default_width_of_code_point(d.cp), d.width) << std::hex << d.cp;
    // The table starts at byte 0x80, so index 1 is the undefined 0x81, stored as 0, and index 31
    // is 0x9F.
    EXPECT_EQ(tables::win_ansi_upper[0], 0x20ACu);
    EXPECT_EQ(tables::win_ansi_upper[1], 0u);
    EXPECT_EQ(tables::win_ansi_upper[31], 0x178u);
}

TEST(Fonts, CompositeCodeLengths)
{
    // /W mixes two forms: "1 [ 500 600 ]" lists the widths of CIDs 1 and 2, and "10 20 1000" gives
    // one width to a range. In "5 3 700" the ends are reversed, so it is dropped, and CID 5 keeps
    // the /DW of 800.
    const font_fixture identity("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ 4 0 R ] >>",
                                {"<< /Type /Font /Subtype /CIDFontType2 /DW 800 /W [ 1 [ 500 600 ] 10 20 1000 5 3 700 ] >>"});
    // The length is given because the string holds zero bytes. Codes are two bytes long; the fifth
    // byte, left alone at the end, counts as a code of one.
    EXPECT_EQ(lengths(identity.font, std::string("\x00\x01\x00\x02\x03", 5)), (std::vector<std::size_t>{2, 2, 1}));
    const struct
    {
        std::uint32_t cid;
        double width;
    } widths[] = {{1, 0.5}, {2, 0.6}, {3, 0.8}, {10, 1.0}, {20, 1.0}, {21, 0.8}, {5, 0.8}};
    for (const auto& w : widths) EXPECT_NEAR(width_of_code(identity.font, w.cid, 0), w.width, 1e-9) << w.cid;
    // Identity-H says nothing about characters, and without /ToUnicode there is no text.
    EXPECT_EQ(text_of(identity.font, 1, std::string("\x00\x01", 2)), "<none>");

    const font_fixture shift_jis(
        "<< /Type /Font /Subtype /Type0 /Encoding /90ms-RKSJ-H /ToUnicode 4 0 R >>",
        {cmap_stream("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange")});
    // 0x41 lies in the one-byte range and 81 40 in the two-byte range. 0xA0 begins neither, and is
    // stepped over as a single byte.
    EXPECT_EQ(lengths(shift_jis.font, "\x41\x81\x40\xA0"), (std::vector<std::size_t>{1, 2, 1}));
    EXPECT_NEAR(width_of_code(shift_jis.font, 0x41, 0), 1.0, 1e-9);  // no /DW: 1000

    const font_fixture ucs2("<< /Type /Font /Subtype /Type0 /Encoding /UniJIS-UCS2-H >>");
    EXPECT_TRUE(ucs2.font.utf16_codes);
    // A surrogate pair for U+1F600. Its four bytes must be taken as one code, since neither half
    // has a text of its own.
    const std::string smile("\xD8\x3D\xDE\x00", 4);
    EXPECT_EQ(lengths(ucs2.font, smile), (std::vector<std::size_t>{4}));
    EXPECT_EQ(text_of(ucs2.font, 0xD83DDE00, smile), "\xF0\x9F\x98\x80");

    // An embedded encoding CMap gives the codespace and the code-to-CID
    // ranges; its text mappings are dropped.
    const font_fixture embedded(
        "<< /Type /Font /Subtype /Type0 /Encoding 4 0 R /DescendantFonts [ << /W [ 100 [ 250 ] ] >> ] >>",
        {cmap_stream("1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <41> <5A> 100 endcidrange "
                     "1 beginbfchar <41> <0058> endbfchar")});
    EXPECT_FALSE(embedded.font.two_byte_codes);
    EXPECT_EQ(lengths(embedded.font, "AB"), (std::vector<std::size_t>{1, 1}));
    // Code 0x41 maps to CID 100, which /W sets to 250. Code 0x42 maps to 101, which /W does not
    // list, so it gets the default of 1000.
    EXPECT_NEAR(width_of_code(embedded.font, 0x41, 0), 0.25, 1e-9);
    EXPECT_NEAR(width_of_code(embedded.font, 0x42, 0), 1.0, 1e-9);
    EXPECT_EQ(text_of(embedded.font, 0x41, "A"), "<none>");
}
