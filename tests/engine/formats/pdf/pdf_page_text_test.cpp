// The page text units: form lines with field labels, header rows and the
// columns under them, words hyphenated at the end of a cell, paragraphs
// joined from single-run lines, and restore mode; every unit's segments
// must give back its text from the runs.
#include "engine/formats/pdf/pdf_page_text.h"

#include "tests/engine/formats/pdf/pdf_anonymizer_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using pdf_test::text_mode;

namespace
{
    // Builds a run in the order of layout_run's fields, so a change of that order has to be
    // followed here. Runs sharing a line number stand side by side. In the cases below y falls as
    // the text goes down the page, so 688 is the line under 700.
    layout_run at(const std::string& text, double x, double y, double width, std::uint64_t line, double size = 10)
    {
        return {text, x, y, width, size, 0, line};
    }

    // The units, each checked against its runs through its segments.
    std::vector<page_text_unit> units_of(const std::vector<layout_run>& runs, text_mode mode = text_mode::protect)
    {
        // Page 3 is an arbitrary number, passed in to check that it reaches every unit unchanged.
        std::vector<page_text_unit> units;
        page_text_units(pdf_test::anonymizer_fixture::shared().make(mode), 3, runs, units);
        for (const page_text_unit& u : units) {
            EXPECT_EQ(u.page, 3u);
            // The segments have to come in order and must not overlap, since each begin is
            // compared with the end before it. Gaps are allowed: a space or newline put between
            // two lines belongs to no run and has no segment.
            std::uint64_t previous = 0;
            for (const run_segment& s : u.segments) {
                EXPECT_GE(s.begin, previous);
                previous = s.end;
                // Compares the same number of bytes on both sides, from s.begin in the unit and
                // from s.run_offset in the run. A word taken out of the middle of a run is thereby
                // traced to its exact place.
                EXPECT_EQ(u.text.substr(s.begin, s.end - s.begin), runs[s.run].text.substr(s.run_offset, s.end - s.begin));
            }
        }
        return units;
    }

    // Joins the units with " | ", so one string shows both the text and where a unit ends. A
    // newline inside a unit stays visible as it is.
    std::string texts(const std::vector<page_text_unit>& units)
    {
        std::string out;
        for (const page_text_unit& u : units) out += (out.empty() ? "" : " | ") + u.text;
        return out;
    }

    // The kind that a neighbouring label or header gave each unit, in unit order; 0 means none was
    // given.
    std::vector<entity_kind> labels(const std::vector<page_text_unit>& units)
    {
        std::vector<entity_kind> out;
        for (const page_text_unit& u : units) out.push_back(u.label_kind);
        return out;
    }
}

TEST(PdfPageText, EndsWithHyphen)
{
    // A hyphen counts when a letter stands before it, which may be a multi-byte one such as C3 A9
    // (é). A digit, a space or nothing before it gives false. The soft hyphen (C2 AD) and U+2010
    // (E2 80 90) follow the same rule as the ASCII one.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"-", false}, {"a-", true}, {"Z-", true}, {"\xC3\xA9-", true}, {"4-", false}, {" -", false},
        {"a\xC2\xAD", true}, {"\xC2\xAD", false}, {"a\xE2\x80\x90", true}, {"\xE2\x80\x90", false}, {"ab", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ends_with_hyphen(text), expected) << text;
}

TEST(PdfPageText, EmptyPageHasNoUnit) { EXPECT_TRUE(units_of({}).empty()); }

TEST(PdfPageText, FormLineValueTakesTheLabelBeforeIt)
{
    // One label has a colon and the other has none; both are recognised. The labels themselves
    // keep kind 0, and the cell to the right of each gets the kind.
    const auto units = units_of({at("Nom :", 50, 700, 30, 0), at("Durand", 150, 700, 40, 0), at("Ville", 300, 700, 25, 0),
                                 at("Lyon", 400, 700, 25, 0)});
    EXPECT_EQ(texts(units), "Nom : | Durand | Ville | Lyon");
    // All four cells pass the header test, but only two of four are labels.
    EXPECT_EQ(labels(units), (std::vector<entity_kind>{0, KIND_PERSON, 0, KIND_LOCATION}));
    // Without a detector or in restore mode no label is read.
    EXPECT_EQ(labels(units_of({at("Nom :", 50, 700, 30, 0), at("Durand", 150, 700, 40, 0)}, text_mode::without_detector)),
              (std::vector<entity_kind>{0, 0}));
    // In these two modes the cells are still separate units; what goes away is the kind alone.
    EXPECT_EQ(labels(units_of({at("Nom :", 50, 700, 30, 0), at("Durand", 150, 700, 40, 0)}, text_mode::restore)),
              (std::vector<entity_kind>{0, 0}));
}

TEST(PdfPageText, HeaderRowGivesKindsToTheColumnsBelow)
{
    // The cells below are up to 5 units off the left edge of their header (255 against 250, 48
    // against 50), so columns are matched by position with some tolerance and not by equal x. The
    // last row stands at the same x as the columns, which shows that the paragraph, and not the
    // position, ends them.
    std::vector<layout_run> runs = {
        at("Nom", 50, 700, 30, 0), at("Prénom", 150, 700, 40, 0), at("Date de naissance", 250, 700, 90, 0),
        at("Durand", 50, 686, 40, 1), at("Jean", 150, 686, 25, 1), at("12/03/1980", 255, 686, 50, 1),
        at("Martin", 48, 672, 40, 2), at("Marie", 152, 672, 25, 2), at("01/01/1990", 250, 672, 50, 2),
        // A paragraph of two lines ends the columns.
        at("Une note de bas de tableau", 50, 640, 120, 3), at("sur deux lignes", 50, 628, 70, 4),
        at("Petit", 50, 614, 25, 5), at("Jules", 150, 614, 25, 5),
    };
    const auto units = units_of(runs);
    // Twelve units from thirteen runs: three headers, six cells with the kind of their column, one
    // paragraph made of two runs, and two cells after it without a kind.
    EXPECT_EQ(labels(units), (std::vector<entity_kind>{0, 0, 0, KIND_PERSON, KIND_PERSON, KIND_DATE, KIND_PERSON, KIND_PERSON,
                                                       KIND_DATE, 0, 0, 0}));
    // Index 9 follows the three rows of three cells.
    EXPECT_EQ(units[9].text, "Une note de bas de tableau sur deux lignes");
    // A row far below the header clears the columns too.
    runs.erase(runs.begin() + 9, runs.begin() + 11);
    // With the paragraph gone, the last row would directly follow the table. It is moved to y 500,
    // 172 below the row at 672, and renumbered to 3 so that the line numbers stay consecutive.
    // Distance is then what remains to end the columns.
    for (layout_run& r : runs)
        if (r.line == 5) r.y = 500, r.line = 3;
    EXPECT_EQ(labels(units_of(runs)).back(), 0);
    // One label among three cells makes no header row.
    const auto plain = units_of({at("Nom", 50, 700, 30, 0), at("Couleur", 150, 700, 40, 0), at("Taille", 250, 700, 40, 0),
                                 at("Durand", 50, 686, 40, 1), at("Rouge", 150, 686, 40, 1)});
    // Without a header row the first line is read as a form line, so "Couleur" takes the kind of
    // the "Nom" before it, and the line below gets nothing.
    EXPECT_EQ(labels(plain), (std::vector<entity_kind>{0, KIND_PERSON, 0, 0, 0}));
}

TEST(PdfPageText, HyphenatedCellWordsAreCompletedFromTheLineBelow)
{
    // Each case gives the runs of a page and its units as texts() prints them. Two cells on the
    // first line keep it from being read as a paragraph line.
    struct hyphen_case
    {
        const char* name;
        std::vector<layout_run> runs;
        const char* expected;
    };
    // In the second case the lower run has 19 characters over a width of 95, about 5 each. "lier"
    // starts after 11 of them, near x 105, under the cell that begins at 100. It moves up into
    // that cell, and what stood on either side of it stays one unit with a newline in the gap. In
    // the last case the lower line is used up entirely and leaves no empty unit behind.
    const hyphen_case cases[] = {
        {"run right under the cell is taken whole",
         {at("Montpel-", 50, 700, 40, 0), at("Paris", 200, 700, 30, 0), at("lier", 50, 688, 20, 1), at("Nord", 200, 688, 20, 1)},
         "Montpel-lier | Paris | Nord"},
        {"a run passing under gives its nearest word",
         {at("Montpel-", 100, 700, 40, 0), at("Paris", 200, 700, 30, 0), at("xxxxxxxxxx lier sud", 50, 688, 95, 1),
          at("Nord", 200, 688, 20, 1)},
         "Montpel-lier | Paris | xxxxxxxxxx \n sud | Nord"},
        {"a capital is not joined",
         {at("Montpel-", 50, 700, 40, 0), at("Paris", 200, 700, 30, 0), at("Lier", 50, 688, 20, 1), at("Nord", 200, 688, 20, 1)},
         "Montpel- | Paris | Lier | Nord"},
        {"a digit before the hyphen is no hyphenation",
         {at("12-", 50, 700, 15, 0), at("Paris", 200, 700, 30, 0), at("lier", 50, 688, 20, 1), at("Nord", 200, 688, 20, 1)},
         "12- | Paris | lier | Nord"},
        {"a lone split run keeps its rest",
         {at("Montpel-", 50, 700, 40, 0), at("Paris", 200, 700, 30, 0), at("lier", 50, 688, 20, 1)},
         "Montpel-lier | Paris"},
    };
    for (const hyphen_case& c : cases) EXPECT_EQ(texts(units_of(c.runs)), c.expected) << c.name;
    // Restore mode completes nothing.
    EXPECT_EQ(texts(units_of(cases[0].runs, text_mode::restore)), "Montpel- | Paris | lier | Nord");
}

TEST(PdfPageText, ParagraphLinesAreJoined)
{
    // Holds two results for the same runs: expected is for protect mode, restored for restore
    // mode. They differ where protect mode puts a newline, which restore mode replaces by a space.
    struct paragraph_case
    {
        const char* name;
        std::vector<layout_run> runs;
        const char* expected;
        const char* restored;
    };
    const paragraph_case cases[] = {
        {"a full line is joined by a space",
         {at("Le contrat est signé par les parties", 50, 700, 200, 0), at("le lundi", 50, 688, 40, 1)},
         "Le contrat est signé par les parties le lundi", "Le contrat est signé par les parties le lundi"},
        {"a full hyphenated line is joined by nothing",
         {at("Le contrat est signé par Jean-Ma-", 50, 700, 200, 0), at("rie Durand", 50, 688, 50, 1)},
         "Le contrat est signé par Jean-Ma-rie Durand", "Le contrat est signé par Jean-Ma-rie Durand"},
        {"a short line breaks", {at("Madame,", 50, 700, 40, 0), at("je vous écris", 50, 688, 60, 1)}, "Madame,\nje vous écris",
         "Madame, je vous écris"},
        {"a single hyphenated word joins a lower-case start",
         {at("Anti-", 50, 700, 25, 0), at("constitutionnel", 50, 688, 70, 1)}, "Anti-constitutionnel", "Anti-constitutionnel"},
        {"an indented first line", {at("Le contrat est signé par les parties", 80, 700, 170, 0), at("le lundi", 50, 688, 40, 1)},
         "Le contrat est signé par les parties le lundi", "Le contrat est signé par les parties le lundi"},
        {"centred lines", {at("Titre", 280, 700, 30, 0), at("Sous-titre long", 260, 688, 70, 1)}, "Titre\nSous-titre long",
         "Titre Sous-titre long"},
        {"too far below is another paragraph", {at("Un", 50, 700, 20, 0), at("Deux", 50, 660, 20, 1)}, "Un | Deux", "Un | Deux"},
        {"another size is another paragraph", {at("Un", 50, 700, 20, 0, 20), at("Deux", 50, 680, 20, 1, 10)}, "Un | Deux",
         "Un | Deux"},
        {"empty runs still make a unit", {at("", 50, 700, 0, 0), at("", 50, 688, 0, 1)}, "\n", " "},
    };
    for (const paragraph_case& c : cases) {
        EXPECT_EQ(texts(units_of(c.runs)), c.expected) << c.name;
        EXPECT_EQ(texts(units_of(c.runs, text_mode::restore)), c.restored) << c.name;
    }
    // Index 8 is the row of empty runs, so rows added before it shift this number. Both runs keep
    // a segment although neither has any text; at(0) throws if no unit came out.
    EXPECT_EQ(units_of(cases[8].runs).at(0).segments.size(), 2u);
}
