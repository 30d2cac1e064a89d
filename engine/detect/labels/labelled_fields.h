// Values written as a label, a colon and a value ("Nom : Vodizu", "Né le :
// 12/03/1980" then "À : Lyon"): the label's kind goes with the value to
// find_value_of_kind. The family itself, scan_labelled_fields, is declared
// with the other families; its lines and text tables share the line reader.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <vector>

struct rule_span;

namespace dlib
{
    class pii_detector;
    struct rule_pass_text;

    // The end of the line that starts at position (its line break or the
    // text's end) and, in next, where the following line starts; a carriage
    // return before a line feed ends one line, not two.
    std::uint64_t line_end(const decoded_text& decoded, std::uint64_t position, std::uint64_t& next);

    // What one walk over a line tells the scans of lines.
    struct line_facts
    {
        std::uint64_t end = 0;   // as line_end
        std::uint64_t next = 0;  // as line_end
        bool blank = true;       // only is_field_white_space code points
        bool colon = false;      // holds ':' or U+FF1A
        // Bit 0 '|', bit 1 tab, bit 2 ';', bit 3 ',': the separators the
        // line holds.
        unsigned separators = 0;
    };
    line_facts read_line(const decoded_text& decoded, std::uint64_t position);

    // The facts of every line of the text, in order, read once for both
    // line scans of the rule pass.
    std::vector<line_facts> read_lines(const decoded_text& decoded);
    // The same into lines, whose room a caller may keep from text to text.
    void read_lines(const decoded_text& decoded, std::vector<line_facts>& lines);

    // The two line scans over lines read by read_lines from the pass's text.
    void scan_labelled_fields(const pii_detector& detector, const rule_pass_text& pass,
                              const std::vector<line_facts>& lines, std::vector<rule_span>& out);
    void scan_text_tables(const pii_detector& detector, const rule_pass_text& pass,
                          const std::vector<line_facts>& lines, std::vector<rule_span>& out);

    // Space, tab to carriage return, U+00A0, U+1680, U+2000-U+200A, U+2028,
    // U+2029, U+202F, U+205F, U+3000.
    bool is_field_white_space(std::uint32_t c) noexcept;
}
