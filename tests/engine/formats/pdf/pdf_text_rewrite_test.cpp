// The replacement content of the text operators: with no edit, a page
// whose operators are replaced by their entries draws every word where
// pdftotext -bbox found it before (within half a point); with edits, the
// line is redrawn with the replacement fitted into its room, groups of
// operators on one line, forms per use, scanned pages made visible, and
// picture descriptions fitted into their boxes.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "tests/engine/formats/pdf/pdf_rewriter_support.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    const std::string standard_fonts = [] {
        const char* names[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                               "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                               "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
        std::string out;
        for (int i = 0; i < 12; ++i)
            out += "/DlibF" + std::to_string(i) + " << /Type /Font /Subtype /Type1 /BaseFont /" + names[i] +
                   " /Encoding /WinAnsiEncoding >> ";
        return out;
    }();

    const std::string own_fonts = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                                  "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >> "
                                  "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> ";

    std::string one_page(const std::string& content, const std::string& xobjects = "", const std::vector<std::string>& extra = {})
    {
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        d.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        d.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " + own_fonts +
              standard_fonts + ">> " + xobjects + " >> >>");
        d.add(stream_body("", content));
        for (const std::string& body : extra) d.add(body);
        return d.bytes();
    }

    // The page content with every recorded operator of the page replaced by its entry.
    std::string rewritten_content(const pdf_rewriter& r, const std::string& content)
    {
        std::string out;
        std::uint64_t at = 0;
        const auto texts = r.operator_texts.find(~std::int64_t{0});
        for (const text_operator_record& op : r.records.text_operators) {
            if (op.stream_id != ~std::int64_t{0}) continue;
            out += content.substr(at, op.start - at) + "\n";
            if (texts != r.operator_texts.end())
                if (const auto it = texts->second.find(op.start); it != texts->second.end()) out += it->second + "\n";
            at = op.end;
        }
        return out + content.substr(at);
    }

    using word_box = std::tuple<std::string, double, double, double, double>;

    std::vector<word_box> word_boxes_of(const std::string& pdf)
    {
        temp_folder dir;
        write_file(dir / "w.pdf", pdf);
        std::string html;
        run(quiet("pdftotext -bbox -enc UTF-8 " + quoted(dir / "w.pdf") + " -"), &html);
        const std::regex word(
            R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
        std::vector<word_box> words;
        for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
            words.emplace_back((*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]));
        return words;
    }

    using rewritten = rewriter_on;
}

TEST(PdfTextRewrite, WithoutEditsEveryWordStaysInPlace)
{
    PDF_REQUIRE_TOOL("pdftotext");
    const std::string contents[] = {
        // Operators on one line, positioning after a show, leading and the quote operators.
        "BT /F1 11 Tf 72 700 Td (Jean) Tj ( Dupont) Tj 0 -14 Td (est venu) Tj 14 TL (hier soir) ' 2 0.1 (avec Zo\xEB) \" T* "
        "(Fin) Tj ET",
        // Kerning and spacing in TJ, word and character spacing, horizontal scaling, rise.
        "BT /F2 12 Tf 1 0 0 1 80 600 Tm [(Aven) 40 (ue) -1200 (Foch)] TJ 3 Tw 0.3 Tc 90 Tz 0 -20 Td (rue de la Paix) Tj "
        "2 Ts 0 -20 Td (mont\xE9) Tj ET",
        // A matrix that scales and rotates, a monospaced font, a second text object.
        "BT /F3 10 Tf 0 1 -1 0 300 300 Tm (Tourne) Tj ET BT /F1 10 Tf 2 0 0 2 100 200 Tm (Grand) Tj (texte) Tj ET",
        "q 1 0 0 1 50 -40 cm BT /F1 9 Tf 100 500 Td (Dans) Tj 20 0 Td (un) Tj T* (cadre) Tj ET Q",
    };
    for (const std::string& content : contents) {
        const std::string before = one_page(content);
        rewritten r(before);
        const std::string after = one_page(rewritten_content(*r.rewriter, content));
        const auto a = word_boxes_of(before), b = word_boxes_of(after);
        ASSERT_EQ(a.size(), b.size()) << content << "\n" << rewritten_content(*r.rewriter, content);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(std::get<0>(a[i]), std::get<0>(b[i])) << content;
            EXPECT_NEAR(std::get<1>(a[i]), std::get<1>(b[i]), 0.5) << std::get<0>(a[i]) << " in " << content;
            EXPECT_NEAR(std::get<2>(a[i]), std::get<2>(b[i]), 0.5) << std::get<0>(a[i]) << " in " << content;
            EXPECT_NEAR(std::get<3>(a[i]), std::get<3>(b[i]), 0.5) << std::get<0>(a[i]) << " in " << content;
            EXPECT_NEAR(std::get<4>(a[i]), std::get<4>(b[i]), 0.5) << std::get<0>(a[i]) << " in " << content;
        }
    }
}

namespace
{
    // The entry of the n-th recorded operator of the page.
    std::string entry_of(const pdf_rewriter& r, std::size_t n)
    {
        std::size_t seen = 0;
        for (const text_operator_record& op : r.records.text_operators)
            if (op.stream_id < 0 && seen++ == n) return r.operator_texts.at(op.stream_id).at(op.start);
        return "(none)";
    }

    double scaling_of(const std::string& entry)
    {
        const std::size_t tz = entry.find(" Tz");
        if (tz == std::string::npos) return -1;
        const std::size_t begin = entry.rfind(' ', tz - 1);
        return std::stod(entry.substr(begin + 1, tz - begin - 1));
    }
}

TEST(PdfTextRewrite, ReplacementIsFittedIntoItsRoom)
{
    PDF_REQUIRE_TOOL("pdftotext");
    const std::string content = "BT /F1 10 Tf 1 0 0 1 72 700 Tm (Vu Dupont hier) Tj 1 0 0 1 300 700 Tm (Lyon) Tj ET";
    // Layout runs: "Vu Dupont hier" and "Lyon"; Dupont is bytes 3 to 9.
    rewritten plain(one_page(content), {{0, 0, 3, 9, "[[PERSON:Ab#XYZ]]"}});
    const std::string entry = entry_of(*plain.rewriter, 0);
    EXPECT_NE(entry.find("] TJ"), std::string::npos) << entry;
    const double k = scaling_of(entry);
    EXPECT_GT(k, 0);
    EXPECT_LT(k, 100);
    // The second operator is redrawn alone and unchanged.
    EXPECT_NE(entry_of(*plain.rewriter, 1).find("<4C796F6E> Tj"), std::string::npos);
    const auto words = word_boxes_of(one_page(rewritten_content(*plain.rewriter, content)));
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(std::get<0>(words[1]), "[[PERSON:Ab#XYZ]]");
    EXPECT_NEAR(std::get<1>(words[0]), 72, 0.5);
    // The tag stays before Lyon.
    EXPECT_LT(std::get<3>(words[2]), 300);

    // Too long for 80 %: the gap up to Lyon (less 0.3 em) is taken as well.
    rewritten squeezed(one_page(content), {{0, 0, 3, 9, std::string(60, 'X')}});
    const std::string wide = entry_of(*squeezed.rewriter, 0);
    EXPECT_LE(scaling_of(wide), 80.0001);
    const auto wide_words = word_boxes_of(one_page(rewritten_content(*squeezed.rewriter, content)));
    ASSERT_EQ(wide_words.size(), 4u);
    EXPECT_LT(std::get<3>(wide_words[2]), 300);
    EXPECT_GT(std::get<3>(wide_words[2]), 200);
}

TEST(PdfTextRewrite, OperatorsOfOneLineAreGroupedWhenEdited)
{
    // The second Tj starts 0.3 em after the first: one group.
    const std::string content = "BT /F1 10 Tf 1 0 0 1 72 700 Tm (Jean) Tj 1 0 0 1 96.68 700 Tm (Dupont) Tj ET";
    rewritten edited(one_page(content), {{0, 0, 5, 11, "[[P]]"}});
    ASSERT_EQ(edited.rewriter->layout_runs[0].size(), 1u);
    const std::string first = entry_of(*edited.rewriter, 0), second = entry_of(*edited.rewriter, 1);
    EXPECT_NE(first.find(pdf_hex_string("[[P]]")), std::string::npos) << first;
    EXPECT_NE(first.find(pdf_hex_string("Jean")), std::string::npos) << first;
    // The second only gives the line matrix back.
    EXPECT_EQ(second, " 1 0 0 1 96.68 700 Tm");
    // Without an edit each is redrawn alone.
    rewritten untouched(one_page(content));
    EXPECT_NE(entry_of(*untouched.rewriter, 1).find(pdf_hex_string("Dupont")), std::string::npos);
    // Two em apart, or in another size: separate groups.
    for (const char* other : {"BT /F1 10 Tf 1 0 0 1 72 700 Tm (Jean) Tj 1 0 0 1 113.68 700 Tm (Dupont) Tj ET",
                              "BT /F1 10 Tf 1 0 0 1 72 700 Tm (Jean) Tj /F1 10.5 Tf 1 0 0 1 96.68 700 Tm (Dupont) Tj ET"}) {
        rewritten probe(one_page(other));
        std::vector<text_edit> edits;
        const auto& runs = probe.rewriter->layout_runs[0];
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (const std::size_t at = runs[i].text.find("Dupont"); at != std::string::npos)
                edits.push_back({0, i, at, at + 6, "[[P]]"});
        ASSERT_EQ(edits.size(), 1u) << other;
        rewritten apart(one_page(other), edits);
        EXPECT_EQ(entry_of(*apart.rewriter, 0).find(pdf_hex_string("[[P]]")), std::string::npos) << other;
        EXPECT_NE(entry_of(*apart.rewriter, 0).find(pdf_hex_string("Jean")), std::string::npos) << other;
        EXPECT_NE(entry_of(*apart.rewriter, 1).find(pdf_hex_string("[[P]]")), std::string::npos) << other;
    }
}

TEST(PdfTextRewrite, FormOnTwoPagesIsRewrittenPerUse)
{
    document d;
    d.add("<< /Type /Catalog /Pages 2 0 R >>");
    d.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string resources = "/Resources << /Font << " + own_fonts + ">> /XObject << /Fm 6 0 R >> >>";
    d.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R " + resources + " >>");
    d.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R " + resources + " >>");
    d.add(stream_body("", "q 1 0 0 1 72 700 cm /Fm Do Q"));
    d.add(stream_body("/Type /XObject /Subtype /Form /BBox [0 0 300 20] /Resources << /Font << " + own_fonts + ">> >>",
                      "BT /F1 10 Tf 0 5 Td (Patient Dupont) Tj ET"));
    rewritten r(d.bytes(), {{0, 0, 8, 14, "[[A]]"}, {1, 0, 0, 14, "[[BBBBBBBB]]"}});
    const pdf_rewriter& w = *r.rewriter;
    ASSERT_EQ(w.records.form_uses.size(), 2u);
    EXPECT_EQ(w.records.form_uses[0].page_index, 0u);
    EXPECT_EQ(w.records.form_uses[1].page_index, 1u);
    ASSERT_EQ(w.form_use_texts.size(), 2u);
    const std::string first = w.form_use_texts.at(0).begin()->second, second = w.form_use_texts.at(1).begin()->second;
    EXPECT_NE(first.find(pdf_hex_string("[[A]]")), std::string::npos) << first;
    EXPECT_NE(second.find(pdf_hex_string("[[BBBBBBBB]]")), std::string::npos) << second;
    // The one entry of the form's operator has the edit of the larger range.
    const std::string shared = w.operator_texts.at(6).begin()->second;
    EXPECT_NE(shared.find(pdf_hex_string("[[BBBBBBBB]]")), std::string::npos) << shared;
}

TEST(PdfTextRewrite, ScannedPageTextIsMadeVisibleAndMixedFontsDrawnApart)
{
    const std::string scanned = "q 100 0 0 100 0 0 cm /Im Do Q BT 3 Tr /F1 10 Tf 1 0 0 1 72 700 Tm (Recognized) Tj ET";
    const std::string image = "/XObject << /Im 5 0 R >>";
    rewritten r(one_page(scanned, image, {stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                      "/BitsPerComponent 8 /ColorSpace /DeviceGray", "x")}));
    EXPECT_EQ(entry_of(*r.rewriter, 0).substr(0, 6), " 0 Tr ");

    // Helvetica then Times Bold on one line, with an edit: two Tf in the line's content.
    const std::string mixed = "BT /F1 10 Tf 1 0 0 1 72 700 Tm (Nom) Tj /F2 10 Tf 1 0 0 1 93 700 Tm (Durand) Tj ET";
    rewritten probe(one_page(mixed));
    ASSERT_EQ(probe.rewriter->layout_runs[0].size(), 1u) << probe.rewriter->layout_runs[0].size();
    const std::string& text = probe.rewriter->layout_runs[0][0].text;
    const std::size_t at = text.find("Durand");
    ASSERT_NE(at, std::string::npos);
    rewritten m(one_page(mixed), {{0, 0, at, at + 6, "[[PERSON:x]]"}});
    const std::string line = entry_of(*m.rewriter, 0);
    EXPECT_NE(line.find("/DlibF0 "), std::string::npos) << line;
    EXPECT_NE(line.find("/DlibF5 "), std::string::npos) << line;
    EXPECT_EQ(line.find("TJ"), std::string::npos) << line;
}

TEST(PdfTextRewrite, WrapText)
{
    rewritten r(one_page(""));
    pdf_rewriter& w = *r.rewriter;
    EXPECT_EQ(wrap_text(w, "un deux  trois\nquatre", 1000, 10), std::vector<std::string>{"un deux trois quatre"});
    EXPECT_EQ(wrap_text(w, "un deux trois", 30, 10), (std::vector<std::string>{"un", "deux", "trois"}));
    // A word wider than the line is cut between characters, never inside one.
    const auto cut = wrap_text(w, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 12, 10);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(cut[1], "\xC3\xA9\xC3\xA9");
    EXPECT_TRUE(wrap_text(w, " \t ", 100, 10).empty());
}

TEST(PdfTextRewrite, PictureDescriptions)
{
    const std::string gray = stream_body("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                                         "/ColorSpace /DeviceGray", std::string("\x10\x20", 2));
    const std::string jbig = stream_body("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 1 "
                                         "/Filter /JBIG2Decode", "xx");
    const std::string content = "q 200 0 0 100 50 600 cm /Im Do Q q 200 0 0 100 50 400 cm /Im Do Q "
                                "q -200 0 0 100 400 200 cm /Im Do Q q 20 0 0 100 50 50 cm /Im Do Q "
                                "q 200 0 0 100 300 50 cm /Jb Do Q q 40 0 0 12 500 700 cm /Im2 Do Q";
    const std::string xobjects = "/XObject << /Im 5 0 R /Jb 6 0 R /Im2 7 0 R >>";
    int calls = 0;
    std::vector<std::string> names;
    const auto describer = [&](const dlib::document_image& image) {
        ++calls;
        names.push_back(image.name + " " + image.media_type);
        return std::string(calls == 1 ? "Photo de Zo\xC3\xAB \xC5\x81ukasz" : "Une tr\xC3\xA8s longue description "
                                        "qui ne tiendra jamais dans une bo\xC3\xAEte aussi petite que celle-ci");
    };
    rewritten r(one_page(content, xobjects, {gray, jbig, gray}), {}, describer);
    const pdf_rewriter& w = *r.rewriter;
    // One call per image that can be taken out; the JBIG2 one is not sent.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(names.at(0), "page 1 image/png");
    // Three boxes of the first image are large enough (the 20-wide one is not), plus the small one.
    EXPECT_EQ(r.counters.boxes_described, 4u);
    const auto& texts = w.placement_texts.at(~std::int64_t{0});
    ASSERT_EQ(texts.size(), 4u);
    std::vector<std::string> overlays;
    for (const auto& [start, text] : texts) overlays.push_back(text);
    EXPECT_EQ(overlays[0].substr(0, 30), "q 0.005 0 0 0.01 0 0 cm BT 0 T");
    EXPECT_NE(overlays[0].find("/DlibF12 "), std::string::npos);   // the L with stroke
    EXPECT_EQ(overlays[0].substr(overlays[0].size() - 6), " ET Q\n");
    // The mirrored box turns the text back.
    EXPECT_EQ(overlays[2].substr(0, 28), "q 0.005 0 0 -0.01 0 1 cm BT ");
    // The small box: size 3, cut with an ellipsis.
    EXPECT_NE(overlays[3].find(" 3 Tf "), std::string::npos) << overlays[3];
    EXPECT_NE(overlays[3].find("2E2E2E> Tj ET Q"), std::string::npos) << overlays[3];
    EXPECT_EQ(r.rewriter->overlay_text("", {200, 0, 0, 100, 0, 0}), "");

    // Restoring: no describer, nothing described.
    rewritten restoring(one_page(content, xobjects, {gray, jbig, gray}));
    EXPECT_TRUE(restoring.rewriter->placement_texts.empty());
    EXPECT_EQ(restoring.counters.boxes_described, 0u);
}
