// The page layout: lines and runs of shown strings in the general mode
// (gaps, duplicates, superscripts, rotated text) and in the joined mode,
// with the glyph maps back to the shown strings.
#include "engine/formats/pdf/pdf_page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;

namespace
{
    // Checks how shown strings with a position, width, size and angle are grouped into lines and
    // runs. Each test builds a one-page walk result by hand, passes it to layout_pages and
    // compares the runs as short text. The general mode judges gaps relative to the font size,
    // while the joined mode, chosen by privacy_flag, only joins strings that continue exactly.
    // Glyph maps, filled on request, lead from each run back to the strings it came from.
    text_run at(const std::string& text, double x, double y, double width, double size = 10, double angle = 0)
    {
        return {text, x, y, width, size, angle};
    }

    walk_result page_of(std::vector<text_run> runs, bool joined = false)
    {
        walk_result w;
        w.privacy_flag = joined;
        w.pages.emplace_back();
        w.pages[0].runs = std::move(runs);
        return w;
    }

    // "line:text" of each run, joined by " | ".
    std::string described(const std::vector<layout_run>& runs)
    {
        std::string out;
        for (const layout_run& r : runs) out += (out.empty() ? "" : " | ") + std::to_string(r.line) + ":" + r.text;
        return out;
    }
}

TEST(PdfPageLayout, GeneralModeCutsLinesAndRuns)
{
    struct layout_case
    {
        const char* name;
        std::vector<text_run> runs;
        const char* expected;
    };
    // With size 10, one em is 10 units. "ab" ends at 30, so "cd" at 30.5 is glued, at 35 gets a
    // space, and at 50, a gap of exactly 2 em, starts a new run. "abcdef" ends at 60: going back 7
    // to 53 splits, going back 4 to 56 does not. Heights differing by 5.1 make two lines, by 4.9
    // one. Angle counts before height: "flip" lies above "down" but comes after it.
    const layout_case cases[] = {
        {"empty page", {}, ""},
        {"empty strings take no part", {at("", 10, 700, 0), at("A", 10, 680, 5)}, "0:A"},
        {"gap below 0.1 em glues", {at("ab", 10, 700, 20), at("cd", 30.5, 700, 20)}, "0:abcd"},
        {"gap of 0.1 to 2 em adds a space", {at("ab", 10, 700, 20), at("cd", 35, 700, 20)}, "0:ab cd"},
        {"a space on one side is kept alone", {at("ab ", 10, 700, 20), at("cd", 35, 700, 20)}, "0:ab cd"},
        {"gap of 2 em splits the line", {at("ab", 10, 700, 20), at("cd", 50, 700, 20)}, "0:ab | 0:cd"},
        {"a step back of 0.6 em splits", {at("abcdef", 10, 700, 50), at("xy", 53, 700, 10)}, "0:abcdef | 0:xy"},
        {"a smaller step back glues", {at("abcdef", 10, 700, 50), at("xy", 56, 700, 10)}, "0:abcdefxy"},
        {"lines apart by more than half the size", {at("cd", 24, 700, 20), at("ab", 10, 694.9, 8)}, "0:cd | 1:ab"},
        {"order along the line, lines from the top",
         {at("second", 10, 680, 30), at("world", 50, 700, 25), at("hello", 10, 700, 38)}, "0:hello world | 1:second"},
        {"superscript within half the size stays", {at("x", 10, 700, 5), at("2", 15.5, 704.9, 4, 7)}, "0:x2"},
        {"overprinted bold is one run", {at("Bold", 10, 700, 20), at("Bold", 10.3, 700, 20), at("Bold", 10, 700.2, 20)}, "0:Bold"},
        {"rotated text comes after the upright lines",
         {at("up", 500, 200, 10, 10, 90), at("top", 10, 700, 15), at("down", 10, 100, 20), at("flip", 300, 300, 20, 10, 180)},
         "0:top | 1:down | 2:flip | 3:up"},
    };
    for (const layout_case& c : cases) {
        const auto pages = layout_pages(page_of(c.runs), nullptr);
        // Even a page without strings keeps its entry, so page indexes stay valid.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(described(pages[0]), c.expected) << c.name;
    }
}

TEST(PdfPageLayout, RunsKeepOriginWidestExtentAndLargestSize)
{
    // The strings are given in reverse order on purpose. The origin comes from the leftmost one,
    // the width is 35 + 20 - 10 = 45, and the size is the larger of the two.
    const auto pages = layout_pages(page_of({at("cd", 35, 700.5, 20, 12), at("ab", 10, 700, 20, 10)}), nullptr);
    ASSERT_EQ(pages[0].size(), 1u);
    const layout_run& r = pages[0][0];
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 700);
    EXPECT_DOUBLE_EQ(r.width, 45);
    EXPECT_EQ(r.size, 12);
}

TEST(PdfPageLayout, GlyphMapsPointBackToShownStrings)
{
    std::vector<run_glyph_map> maps;
    const walk_result w = page_of({at("cd", 35, 700, 20), at("ab", 10, 700, 20), at("ab", 10.2, 700, 20), at("far", 200, 700, 20)});
    const auto pages = layout_pages(w, &maps);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(described(pages[0]), "0:ab cd | 0:far");
    using pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    ASSERT_EQ(maps[0].runs.size(), 2u);
    // Each pair holds the index of the shown string on its page and the position in the run's text
    // where it starts. "cd" starts at 3, after "ab" and the added space, which belongs to no
    // string.
    EXPECT_EQ(maps[0].runs[0], (pairs{{1, 0}, {0, 3}}));
    EXPECT_EQ(maps[0].runs[1], (pairs{{3, 0}}));
    // The dropped string comes first, then the one it repeats: string 2 overprints string 1.
    EXPECT_EQ(maps[0].duplicates, (pairs{{2, 1}}));
    // Without maps the runs are the same.
    EXPECT_EQ(described(layout_pages(w, nullptr)[0]), described(pages[0]));
}

TEST(PdfPageLayout, JoinedModeJoinsStringsThatContinueExactly)
{
    std::vector<run_glyph_map> maps;
    // "Dupont" starts at 35, just where "Jean " ends (10 + 25). "big" also continues exactly but
    // has another size, so it starts a new run on the same line. "on" does not start where "next"
    // ends and stays apart.
    const walk_result w = page_of({at("Jean ", 10, 700, 25), at("Dupont", 35, 700, 30), at("", 65, 700, 0),
                                   at("big", 65, 700, 15, 12), at("next", 10, 688, 20), at("on", 100, 688, 10)},
                                  true);
    const auto pages = layout_pages(w, &maps);
    EXPECT_EQ(described(pages[0]), "0:Jean Dupont | 0:big | 1:next | 1:on");
    using pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Unlike in the general mode, the empty string keeps a place in the map, at 11, the end of the
    // run's text.
    EXPECT_EQ(maps[0].runs[0], (pairs{{0, 0}, {1, 5}, {2, 11}}));
    EXPECT_DOUBLE_EQ(pages[0][0].width, 55);
}
