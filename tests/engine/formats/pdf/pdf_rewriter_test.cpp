// The rewriter built on a document: text edits cut onto the text runs
// (one run, across runs, a duplicate dropped by the layout), the width of
// an edit over several runs, the room after a run, lines of runs, and the
// scanned pages whose text is all invisible over pictures.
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
    const char* const resources =
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> "
        "/XObject << /Im 5 0 R >> >>";

    std::string document_of(const std::vector<std::string>& pages)
    {
        document d;
        d.add("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(6 + 2 * i) + " 0 R ";
        d.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
        d.add("null");
        d.add("null");
        d.add(stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x"));
        for (const std::string& content : pages) {
            const int n = static_cast<int>(d.bodies.size()) + 1;
            d.add("<< /Type /Page /Parent 2 0 R " + std::string(resources) + " /Contents " + std::to_string(n + 1) + " 0 R >>");
            d.add(stream_body("", content));
        }
        return d.bytes();
    }

    struct built : rewriter_on
    {
        built(const std::vector<std::string>& pages, const std::vector<text_edit>& edits)
            : rewriter_on(document_of(pages), edits)
        {
        }

        std::string layout(std::size_t page) const
        {
            std::string out;
            for (const layout_run& r : rewriter->layout_runs.at(page)) out += (out.empty() ? "" : "|") + r.text;
            return out;
        }
    };

    const std::string line = "BT /F1 10 Tf 1 0 0 1 100 700 Tm (Jean) Tj 1 0 0 1 124 700 Tm (Dupont) Tj "
                             "1 0 0 1 200 700 Tm (Lyon) Tj 1 0 0 1 100 680 Tm (Une ligne bien plus longue que la premiere) Tj ET";
}

TEST(PdfRewriter, EditsAreCutOntoTheTextRuns)
{
    // Layout runs: "Jean Dupont" (text runs 0 and 1 joined by a space),
    // "Lyon" (text run 2) and the second line (text run 3).
    built b({line}, {{0, 0, 0, 11, "[[A]]"}, {0, 1, 2, 4, "on"}, {0, 1, 0, 1, "l"}, {0, 0, 3, 3, "empty"},
                     {1, 0, 0, 2, "no page"}, {0, 9, 0, 2, "no run"}, {0, 2, 4, 5, "L"}});
    ASSERT_EQ(b.layout(0), "Jean Dupont|Lyon|Une ligne bien plus longue que la premiere");
    const auto& edits = b.rewriter->run_edits.at(0);
    ASSERT_EQ(edits.size(), 4u);
    ASSERT_EQ(edits[0].size(), 1u);
    ASSERT_EQ(edits[1].size(), 1u);
    EXPECT_EQ(edits[0][0].start, 0u);
    EXPECT_EQ(edits[0][0].end, 4u);
    EXPECT_EQ(edits[0][0].text, "[[A]]");
    EXPECT_EQ(edits[1][0].start, 0u);
    EXPECT_EQ(edits[1][0].end, 6u);
    EXPECT_EQ(edits[1][0].text, "");
    EXPECT_EQ(edits[1][0].width, -1);
    EXPECT_EQ(edits[0][0].group, edits[1][0].group);
    // From Jean's start at 100 to Dupont's end at 124 + 32.24 (Helvetica widths at 10 points).
    EXPECT_NEAR(edits[0][0].width, 56.24, 1e-6);
    // Two edits on one run in start order; the one inside one run has no width.
    ASSERT_EQ(edits[2].size(), 2u);
    EXPECT_EQ(edits[2][0].text, "l");
    EXPECT_EQ(edits[2][1].text, "on");
    EXPECT_EQ(edits[2][1].start, 2u);
    EXPECT_EQ(edits[2][1].width, -1);
    EXPECT_EQ(edits[3].size(), 1u);
    EXPECT_EQ(b.rewriter->edit_groups.size(), 4u);
    EXPECT_EQ(b.rewriter->edit_groups[edits[0][0].group], (std::vector<std::uint64_t>{0, 1}));
}

TEST(PdfRewriter, DuplicateDroppedByTheLayoutGetsTheSamePieces)
{
    // A bold effect: the same word drawn twice, a little apart.
    built b({"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Durand) Tj 1 0 0 1 100.3 700 Tm (Durand) Tj ET"}, {{0, 0, 0, 6, "[[P]]"}});
    ASSERT_EQ(b.layout(0), "Durand");
    ASSERT_EQ(b.rewriter->run_glyph_maps[0].duplicates.size(), 1u);
    const auto [dropped, kept] = b.rewriter->run_glyph_maps[0].duplicates[0];
    const auto& edits = b.rewriter->run_edits.at(0);
    ASSERT_EQ(edits[kept].size(), 1u);
    ASSERT_EQ(edits[dropped].size(), 1u);
    EXPECT_EQ(edits[dropped][0].text, "[[P]]");
    EXPECT_NE(edits[dropped][0].group, edits[kept][0].group);
    EXPECT_EQ(b.rewriter->edit_groups[edits[dropped][0].group], std::vector<std::uint64_t>{dropped});
    EXPECT_EQ(b.rewriter->line_of_run(0, kept), 0);
    EXPECT_EQ(b.rewriter->line_of_run(0, dropped), -1);
    EXPECT_EQ(b.rewriter->line_of_run(0, 9), -1);
    EXPECT_EQ(b.rewriter->line_of_run(3, 0), -1);
    EXPECT_EQ(b.rewriter->room_after(0, dropped), b.rewriter->room_after(0, kept));
}

TEST(PdfRewriter, RoomAfterARun)
{
    built b({line + " BT /F1 10 Tf 0 1 -1 0 500 100 Tm (Tourne) Tj ET"}, {});
    pdf_rewriter& r = *b.rewriter;
    const auto& runs = r.walk.pages[0].runs;
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(r.line_of_run(0, 0), r.line_of_run(0, 2));
    // Jean: Dupont starts 2.32 after its end, less 0.3 em: none.
    EXPECT_EQ(r.room_after(0, 0), 0);
    // Dupont: up to Lyon at 200, less 3.
    EXPECT_NEAR(r.room_after(0, 1), 200 - 156.24 - 3, 1e-6);
    // Lyon, last of its line: up to the longest line's end, at most twice its width.
    EXPECT_NEAR(r.room_after(0, 2), 2 * runs[2].width, 1e-6);
    const double long_end = runs[3].x + runs[3].width;
    ASSERT_GT(long_end - 3 - (200 + runs[2].width), 2 * runs[2].width);
    // The longest line itself and a rotated run get nothing.
    EXPECT_EQ(r.room_after(0, 3), 0);
    EXPECT_EQ(r.room_after(0, 4), 0);
    EXPECT_EQ(r.room_after(0, 99), 0);
    EXPECT_EQ(r.room_after(7, 0), 0);
}

TEST(PdfRewriter, AdvanceAtAnOffset)
{
    shown_string_record g;
    g.glyph_offsets = {0, 1, 3, 4};     // a, é (two bytes), b, then the end
    g.glyph_advances = {0, 5, 11, 16};
    const std::tuple<std::uint64_t, edge, double> cases[] = {
        {0, edge::start, 0}, {1, edge::start, 5}, {2, edge::start, 5}, {3, edge::start, 11}, {4, edge::start, 16},
        {0, edge::end, 0},   {1, edge::end, 5},   {2, edge::end, 11},  {3, edge::end, 11},   {4, edge::end, 16},
    };
    for (const auto& [k, side, expected] : cases) EXPECT_EQ(advance_at(g, k, side), expected) << k;
    EXPECT_EQ(advance_at(shown_string_record{}, 3, edge::end), 0);
}

TEST(PdfRewriter, ScannedPagesHaveOnlyInvisibleTextOverPictures)
{
    const std::string image = "q 100 0 0 100 0 0 cm /Im Do Q ";
    built b({image + "BT 3 Tr /F1 10 Tf (Recognized) Tj ET", image + "BT 3 Tr /F1 10 Tf (Hidden) Tj 0 Tr (Shown) Tj ET",
             "BT 3 Tr /F1 10 Tf (No picture) Tj ET", image, "BT /F1 10 Tf (Plain) Tj ET"},
            {});
    EXPECT_EQ(b.rewriter->scanned_pages, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(b.counters.scanned_pages_drawn, 1u);
    // Every shown string of a record is found from its run.
    for (std::size_t p = 0; p < 5; ++p)
        for (std::size_t t = 0; t < b.rewriter->walk.pages[p].runs.size(); ++t)
            EXPECT_NE(b.rewriter->shown_string_of_run[p][t], nullptr) << p << " " << t;
}

TEST(PdfRewriter, DocumentWithoutText)
{
    built b({"0 0 m 10 10 l S"}, {{0, 0, 0, 1, "x"}});
    EXPECT_TRUE(b.rewriter->operator_texts.empty());
    EXPECT_EQ(b.rewriter->scanned_pages, std::vector<bool>{false});
    EXPECT_TRUE(b.rewriter->edit_groups.empty());
}
