// The text units of a page for the detector: the layout runs in reading
// order, each unit with a map back to the runs it came from. Lines of
// several runs (forms, tables) give a unit per run, which may take the
// field-label kind of the run before it or of the header cell above it;
// words hyphenated at the end of a cell are completed from the line
// below; lines of a single run are joined into paragraphs.
#pragma once

#include "engine/formats/pdf/pdf_page_layout.h"

#include "engine/interface/entity_kind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class pdf_anonymizer;
}

namespace dlib::pdf_impl
{
    // Unit text [begin, end) equals run text [run_offset, run_offset + end - begin).
    struct run_segment
    {
        std::uint64_t run = 0;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint64_t run_offset = 0;
    };

    struct page_text_unit
    {
        std::uint64_t page = 0;
        std::string text;
        std::vector<run_segment> segments;
        entity_kind imposed_kind = 0;
        entity_kind label_kind = 0;
    };

    // Appends the units of one page to units, in reading order. Of the
    // anonymizer only the restore flag and whether it has a detector are
    // read: restore mode builds the units without labels and without
    // hyphen completion; labels need a detector.
    void page_text_units(const pdf_anonymizer& anonymizer, std::uint64_t page, const std::vector<layout_run>& runs,
                         std::vector<page_text_unit>& units);

    // Fills unit with the paragraph made of the runs of indices (one-run lines) and returns it.
    page_text_unit& paragraph_unit(const pdf_anonymizer& anonymizer, page_text_unit& unit, std::uint64_t page,
                                   const std::vector<layout_run>& runs, const std::vector<std::uint64_t>& indices);

    // True when the text ends with a hyphen after a letter, a soft hyphen or U+2010.
    bool ends_with_hyphen(std::string_view text);
}
