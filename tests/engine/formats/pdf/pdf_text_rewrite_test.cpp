// The replacement content of the text operators: with no edit, a page
// whose operators are replaced by their entries draws every word where
// pdftotext -bbox found it before (within half a point); with edits, the
// line is redrawn with the replacement fitted into its room, groups of
// operators on one line, forms per use, scanned pages made visible, and
// picture descriptions fitted into their boxes.
#include "engine/formats/pdf/pdf_rewriter.h"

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

    std::vector<word_box> words_of(const std::string& pdf)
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

    struct rewritten
    {
        std::string bytes;
        rewrite_counters counters;
        std::unique_ptr<pdf_rewriter> rewriter;

        rewritten(std::string b, const std::vector<text_edit>& edits = {}, const pdf_rewriter::picture_function& pictures = {})
            : bytes(std::move(b))
        {
            rewriter = std::make_unique<pdf_rewriter>(bytes, edits, &counters, pictures, info_edits{});
        }
    };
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
        const auto a = words_of(before), b = words_of(after);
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
