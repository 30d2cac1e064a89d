// The overlay fonts: UTF-8 into WinAnsi codes, fallback texts and the
// extra-glyph font, the content writers' numbers and strings, and a
// segment drawn with draw_text_segment read back by pdftotext -bbox at
// the place and width asked for.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "tests/engine/formats/pdf/pdf_rewriter_support.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Checks how overlay text is encoded and drawn with the rewriter's own fonts. Text goes
    // through encode_text into pieces, each with a font number, one-byte codes and a width, and
    // draw_text_segment turns these into operators that stretch the text to a given width.
    // Characters outside WinAnsi get a fallback text, a code in the extra-glyph font if they were
    // registered first, or a question mark that is counted. The last test puts two drawn segments
    // into a page and compares the positions pdftotext reports with those asked for.
    struct rewriter_fixture : rewriter_on
    {
        rewriter_fixture() : rewriter_on(minimal_document().bytes()) {}
    };

    // Writes each piece as font number, colon and codes in hex, so "12:21 0:F364" means code 21 in
    // font 12, then F3 and 64 in font 0.
    std::string pieces_text(const std::vector<font_piece>& pieces)
    {
        std::string out;
        for (const font_piece& p : pieces) out += (out.empty() ? "" : " ") + std::to_string(p.font) + ":" + hex(p.codes);
        return out;
    }
}

TEST(PdfOverlayFonts, TextIntoCodes)
{
    rewriter_fixture f;
    pdf_rewriter& r = *f.rewriter;
    // A fallback may be longer than its character: the arrow becomes "->" (2D 3E) and the ballot
    // box "[x]" (5B 78 5D). Tab and line break become a space, and the zero-width space vanishes.
    // None of these counts as replaced, which the counter check after the loop confirms.
    const std::pair<std::string, std::string> cases[] = {
        {"M\xC3\xBCller", "0:4DFC6C6C6572"},
        {"\xEF\xAC\x81le", "0:66696C65"},                      // the ligature fi
        {"a\xE2\x80\x8B" "b\tc\xE2\x86\x92" "d", "0:616220632D3E64"},   // zero-width space, tab, arrow
        {"\xE2\x80\x94 \xE2\x80\xA2 \xE2\x82\xAC", "0:9720952080"},   // em dash, bullet, euro in WinAnsi
        {"\xE2\x97\x8F\xE2\x98\x91", "0:955B785D"},             // black circle, ballot box with check
        {"x\ny", "0:782079"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(pieces_text(r.encode_text(text, 0)), expected) << text;
    EXPECT_EQ(f.counters.characters_replaced, 0u);
    // No fallback exists here, so the character becomes "?" (3F) in the font asked for and the
    // counter rises.
    EXPECT_EQ(pieces_text(r.encode_text("\xE4\xB8\xAD", 4)), "4:3F");
    EXPECT_EQ(f.counters.characters_replaced, 1u);
    // Widths: Helvetica M ü l l e r, and Courier's 600 each.
    EXPECT_DOUBLE_EQ(r.encode_text("M\xC3\xBCller", 0)[0].width, 833 + 556 + 222 + 222 + 556 + 333);
    // Widths are in thousandths of the font size: two letters of 600 each.
    EXPECT_DOUBLE_EQ(r.encode_text("Mu", 9)[0].width, 1200);
}

TEST(PdfOverlayFonts, ExtraGlyphFont)
{
    rewriter_fixture f;
    pdf_rewriter& r = *f.rewriter;
    // The literal is split before the d because d is a hex digit and would otherwise be read as
    // part of the escape.
    const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";   // Łódź
    // Before registration Ł and ź have no code and both turn into question marks, while ó and d
    // have WinAnsi codes.
    EXPECT_EQ(pieces_text(r.encode_text(lodz, 0)), "0:3FF3643F");
    EXPECT_EQ(f.counters.characters_replaced, 2u);
    r.register_extra_glyphs(lodz + "\xC5\x92\xC8\x98");   // Œ has a WinAnsi code; Ș is a candidate
    EXPECT_EQ(r.extra_glyphs, (std::vector<std::uint32_t>{0x0141, 0x017A, 0x0218}));
    // Codes in the extra font start at 33 (hex 21). The text now needs three pieces, as the font
    // changes after Ł and again before ź.
    EXPECT_EQ(pieces_text(r.encode_text(lodz, 0)), "12:21 0:F364 12:22");
    EXPECT_EQ(r.encode_text(lodz, 0)[0].width, 556);   // no Helvetica figure for Ł: 556
    // Every candidate finds a code: the font has room for all of them.
    std::string all;
    // Covers U+0100 to U+017F and U+0218 to U+021B, 132 characters. Seven of them (Œ, œ, Š, š, Ÿ,
    // Ž, ž) have WinAnsi codes, which leaves the 125 expected below, with Ł, ź and Ș from the
    // first call not counted twice.
    for (std::uint32_t c = 0x0100; c <= 0x021B; ++c) {
        if (c > 0x017F && c < 0x0218) continue;
        std::string one;
        // Two-byte UTF-8: U+0141 gives C5 81.
        if (c < 0x800) one = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        all += one;
    }
    r.register_extra_glyphs(all);
    EXPECT_EQ(r.extra_glyphs.size(), 125u);
    // Codes must fit in one byte; the last one here is 33 + 125 - 1 = 157.
    EXPECT_LE(extra_glyph_first_code + r.extra_glyphs.size() - 1, 255u);
    for (std::size_t i = 0; i < r.extra_glyphs.size(); ++i) {
        // The code follows from the position in extra_glyphs, so reordering that list would change
        // what the codes show.
        EXPECT_EQ(r.extra_glyph_codes.at(r.extra_glyphs[i]), static_cast<std::int32_t>(33 + i));
        EXPECT_NE(extra_glyph_name(r.extra_glyphs[i]), nullptr);
    }
    EXPECT_STREQ(extra_glyph_name(0x0141), "Lslash");
    EXPECT_STREQ(extra_glyph_name(0x017F), "longs");
    EXPECT_STREQ(extra_glyph_name(0x021B), "uni021B");
    EXPECT_EQ(extra_glyph_name(0x0180), nullptr);
}

TEST(PdfOverlayFonts, StylesOfFonts)
{
    // When bits 4 and 8 are both set they cancel out and the two low bits remain, so 13 becomes 1.
    // The results stay below 12, the number the extra-glyph font has above.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8 + 3, 11}, {12, 0}, {12 + 1, 1}};
    for (const auto& [bits, style] : cases) EXPECT_EQ(overlay_style(bits), style) << bits;
}

TEST(PdfOverlayFonts, NumbersAndStrings)
{
    // PDF has no exponent notation, so values are written with at most six decimals and held
    // within 1e15 either way. Not-a-number and infinity become 0, since PDF has no text for them.
    const std::pair<double, const char*> cases[] = {
        {100, "100"}, {0.25, "0.25"}, {-1.5, "-1.5"}, {1.0 / 3, "0.333333"}, {std::nan(""), "0"},
        {2e15, "1000000000000000"}, {-2e15, "-1000000000000000"}, {2.0000004, "2."}, {-0.0, "0"}, {1e-10, "0"},
        {std::numeric_limits<double>::infinity(), "0"}, {12.5000001, "12.5"}, {-0.000001, "-0.000001"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(pdf_number_text(x), text) << x;
    EXPECT_EQ(pdf_hex_string(""), "<>");
    EXPECT_EQ(pdf_hex_string("\x01\xAB"), "<01AB>");
    EXPECT_EQ(pdf_matrix_text({1, 0, 0, 1, 72.5, -3}), "1 0 0 1 72.5 -3");
}

TEST(PdfOverlayFonts, SegmentOperators)
{
    rewriter_fixture f;
    pdf_rewriter& r = *f.rewriter;
    shown_string_record g;
    g.text_matrix = {1, 0, 0, 1, 100, 700};
    g.font_size = 10;
    g.rise = 2;
    // "ab": 556 + 556 thousandths of 10 = 11.12 natural.
    EXPECT_EQ(r.draw_text_segment(g, "ab", 5, 11.12, 0, false),
              " 100 Tz 2 Ts 0 Tc 0 Tw 1 0 0 1 105 700 Tm /DlibF0 10 Tf <6162> Tj");
    // Thirty times the natural width would need a scale of 3000, but Tz stops at 2000. The last
    // argument puts "0 Tr", filled text, in front.
    EXPECT_EQ(r.draw_text_segment(g, "ab", 0, 11.12 * 30, 0, true).substr(0, 15), " 0 Tr 2000 Tz 2");
    // Here and in the calls below either the width asked for or the natural width is zero, so
    // there is no scale to compute and nothing is drawn.
    EXPECT_EQ(r.draw_text_segment(g, "ab", 0, 0, 0, true), "");
    EXPECT_EQ(r.draw_text_segment(g, "\xE2\x80\x8B", 0, 10, 0, true), "");
    EXPECT_EQ(r.draw_text_segment(g, "", 0, 10, 0, true), "");
    g.font_size = 0;
    EXPECT_EQ(r.draw_text_segment(g, "ab", 0, 10, 0, true), "");
}

TEST(PdfOverlayFonts, PdftotextReadsTheSegmentWhereItWasAsked)
{
    PDF_REQUIRE_TOOL("pdftotext");
    rewriter_fixture f;
    pdf_rewriter& r = *f.rewriter;
    shown_string_record g;
    g.text_matrix = {1, 0, 0, 1, 72, 700};
    g.font_size = 12;
    // Two words, each made to fill a width of its own (one narrower, one wider).
    const std::string content = "BT" + r.draw_text_segment(g, "M\xC3\xBCller", 10, 30, 0, true) + " ET BT" +
                                r.draw_text_segment(g, "Stra\xC3\x9F" "e", 100, 80, 5, true) + " ET";
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The resource names must match those the segments select: style 0 uses /DlibF0 and style 5
    // /DlibF5.
    d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
          "/DlibF0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
          "/DlibF5 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >> >> >> >>");
    d.add(stream_body("", content));
    temp_folder dir;
    write_file(dir / "s.pdf", d.bytes());
    std::string html;
    ASSERT_EQ(run(quiet("pdftotext -bbox -enc UTF-8 " + quoted(dir / "s.pdf") + " -"), &html), 0);
    // Captures the left edge, the right edge and the word; the vertical edges are matched but not
    // kept.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    std::vector<std::tuple<double, double, std::string>> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]);
    ASSERT_EQ(words.size(), 2u) << html;
    EXPECT_EQ(std::get<2>(words[0]), "M\xC3\xBCller");
    // The left edge is the origin 72 plus the offset 10, and the right edge adds the width 30. The
    // second word runs from 72 + 100 = 172 to 252 in the same way.
    EXPECT_NEAR(std::get<0>(words[0]), 82, 0.5);
    EXPECT_NEAR(std::get<1>(words[0]), 112, 0.5);
    EXPECT_EQ(std::get<2>(words[1]), "Stra\xC3\x9F" "e");
    EXPECT_NEAR(std::get<0>(words[1]), 172, 0.5);
    EXPECT_NEAR(std::get<1>(words[1]), 252, 0.5);
}
