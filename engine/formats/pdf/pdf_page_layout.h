// The page layout: the shown strings of each walked page become runs in
// reading order along lines, each with the number of its line. Documents
// that the text-only writer made (joined mode) are rebuilt by joining
// strings that continue exactly where the previous one ended; all others
// are grouped by angle, sorted into lines across the baseline and cut into
// runs at the gaps along each line.
#pragma once

#include "engine/formats/pdf/pdf_document_walk.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dlib::pdf_impl
{
    struct layout_run
    {
        std::string text;
        double x = 0, y = 0;   // origin of the first shown string
        double width = 0;
        double size = 0;
        double angle = 0;
        std::uint64_t line = 0;
    };

    // From the runs of one page back to its shown strings.
    struct run_glyph_map
    {
        // Per layout run: (text_run index, byte offset in the run's text); the first offset is 0.
        std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> runs;
        // (dropped text_run, the text_run kept in its place).
        std::vector<std::pair<std::uint64_t, std::uint64_t>> duplicates;
    };

    // One entry of a line: a shown string with its positions at the line's angle.
    struct line_entry
    {
        std::uint64_t index = 0;
        double along = 0;
        double across = 0;
    };

    // A point's position along and across a baseline at angle degrees.
    double along_at(double x, double y, double angle);
    double across_at(double x, double y, double angle);

    // The runs of every page in page order; maps (or nullptr) is resized
    // to the pages and filled alongside.
    std::vector<std::vector<layout_run>> layout_pages(const walk_result& walk, std::vector<run_glyph_map>* maps);

    // Appends the runs of one line (entries in any order).
    void append_line_runs(std::vector<line_entry>& entries, std::uint64_t line, std::vector<layout_run>& runs,
                          const std::vector<text_run>& text_runs, run_glyph_map* map);
}
