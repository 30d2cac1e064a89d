// Tables written in plain text: a header line of known labels cut by "|",
// tab, ";" or ",", then rows whose cells go with their column's kind to
// find_value_of_kind.
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/labels/labelled_fields.h"

#include <algorithm>
#include <iterator>

namespace dlib
{
    namespace
    {
        // One longer cell rejects the whole line as a header, whatever its other cells hold.
        constexpr std::uint64_t max_header_cell = 40;  // code points
        // The order is also the order of preference: header_kinds tries "|" first and "," last, so
        // "Nom | Ville, Pays" is cut at the bar.
        constexpr std::uint32_t separators[] = {'|', '\t', ';', ','};

        // The bits of line_facts::separators follow this order.
        static_assert(separators[0] == '|' && separators[1] == '\t' && separators[2] == ';' && separators[3] == ',');

        // A half-open range of code point indices into the decoded text, not of bytes; begin ==
        // end marks an empty cell.
        struct cell
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
        };

        // The cells of [begin, end) cut at the separator, trimmed of white
        // space; with "|" an empty first and last cell are removed.
        // The first index in [from, end) holding the separator, end when none.
        std::uint64_t next_separator(const std::uint32_t* cp, std::uint64_t from, std::uint64_t end, std::uint32_t sep)
        {
            // The separator is a template argument of next_of, so each known one needs its own
            // case; the plain loop gives the same answer for any other.
            switch (sep) {
            case '|':
                return code_point_search::next_of<'|'>(cp, from, end);
            case '\t':
                return code_point_search::next_of<'\t'>(cp, from, end);
            case ';':
                return code_point_search::next_of<';'>(cp, from, end);
            case ',':
                return code_point_search::next_of<','>(cp, from, end);
            default:
                while (from < end && cp[from] != sep)
                    ++from;
                return from;
            }
        }

        // Empty cells in the middle are kept, so that a cell's index stays that of its column:
        // "a;;b" gives three cells, the second empty.
        std::vector<cell> cut_cells(const decoded_text& d, std::uint64_t begin, std::uint64_t end, std::uint32_t sep)
        {
            const std::vector<std::uint32_t>& cp = d.code_points;
            std::vector<cell> cells;
            // start may equal end: for "a;" the second turn starts at the end and adds the empty
            // cell after the separator, which a row needs to match its header's count.
            std::uint64_t start = begin;
            // Each separator, and the end, closes a cell.
            while (start <= end) {
                const std::uint64_t k = next_separator(cp.data(), start, end, sep);
                cell c{start, k};
                while (c.begin < c.end && is_field_white_space(cp[c.begin]))
                    ++c.begin;
                while (c.end > c.begin && is_field_white_space(cp[c.end - 1]))
                    --c.end;
                cells.push_back(c);
                if (k >= end)
                    break;
                start = k + 1;
            }
            // "| Nom | Ville |" is cut into four cells, and the empty outer two go, leaving two.
            // The second emptiness test is needed because the first removal may have taken the
            // only cell.
            if (sep == '|') {
                if (!cells.empty() && cells.back().begin == cells.back().end)
                    cells.pop_back();
                if (!cells.empty() && cells.front().begin == cells.front().end)
                    cells.erase(cells.begin());
            }
            return cells;
        }

        // Accepts the line under a header, such as "| --- | :---: |". One empty cell refuses it,
        // while a line left without cells, such as a lone "|", passes.
        bool is_rule_line(const decoded_text& d, const std::vector<cell>& cells)
        {
            for (const cell& c : cells) {
                if (c.begin == c.end)
                    return false;
                for (std::uint64_t k = c.begin; k < c.end; ++k)
                    if (d.code_points[k] != ' ' && d.code_points[k] != '-' && d.code_points[k] != ':')
                        return false;
            }
            return true;
        }

        // The column kinds of a header line; empty when the line is none.
        // held: the separators the line holds, as line_facts::separators
        // (the bit of each separator is that of its place in separators).
        std::vector<std::int32_t> header_kinds(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end,
                                               unsigned held, std::uint32_t& separator)
        {
            const decoded_text& d = pass.decoded;
            // The first separator held that gives two cells or more decides: if its cells fail the
            // tests below, the line is no header and the later separators are not tried.
            for (std::size_t s = 0; s < std::size(separators); ++s) {
                const std::uint32_t sep = separators[s];
                if ((held & (1U << s)) == 0)
                    continue;  // one cell
                const std::vector<cell> cells = cut_cells(d, begin, end, sep);
                // "| Nom |" leaves one cell, so the next separator gets its turn.
                if (cells.size() < 2)
                    continue;
                std::vector<std::int32_t> kinds;
                std::size_t labelled = 0;
                for (const cell& c : cells) {
                    if (c.end - c.begin > max_header_cell)
                        return {};
                    // An unknown or empty cell keeps kind 0 and its place in kinds, since rows are
                    // matched to columns by index.
                    std::int32_t kind = 0;
                    if (c.begin < c.end)
                        kind = field_label_kind(normalize_field_label(
                            pass.utf8.substr(d.offsets[c.begin], d.offsets[c.end] - d.offsets[c.begin])));
                    labelled += kind != 0;
                    // Commas are common in prose, so with them every cell must be a known label.
                    if (sep == ',' && kind == 0)
                        return {};
                    kinds.push_back(kind);
                }
                // At least two labels, and at least half of the cells: 2 of 4 pass, 2 of 5 do not
                // (4 < 5).
                if (labelled < 2 || labelled * 2 < cells.size())
                    return {};
                separator = sep;
                return kinds;
            }
            return {};
        }
    }

    // For a caller that has not read the lines itself.
    void scan_text_tables(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        scan_text_tables(detector, pass, read_lines(pass.decoded), out);
    }

    void scan_text_tables(const pii_detector& detector, const rule_pass_text& pass,
                          const std::vector<line_facts>& lines, std::vector<rule_span>& out)
    {
        const decoded_text& d = pass.decoded;
        // A non-empty columns means a table is open, and separator is then the one its header was
        // cut with.
        std::vector<std::int32_t> columns;
        std::uint32_t separator = 0;
        // line_facts holds no start, so line carries it and must be moved to next on every path
        // through the loop.
        std::uint64_t line = 0;
        for (const line_facts& facts : lines) {
            const std::uint64_t next = facts.next;
            const std::uint64_t end = facts.end;
            if (facts.blank) {
                columns.clear();
                line = next;
                continue;
            }
            if (!columns.empty()) {
                const std::vector<cell> cells = cut_cells(d, line, end, separator);
                // Tested before the cell count, so a rule line need not have as many cells as the
                // header.
                if (is_rule_line(d, cells)) {
                    line = next;
                    continue;
                }
                if (cells.size() == columns.size()) {
                    for (std::size_t i = 0; i < cells.size(); ++i)
                        if (columns[i] != 0 && cells[i].begin < cells[i].end)
                            find_value_of_kind(detector, pass, cells[i].begin, cells[i].end, columns[i], out);
                    line = next;
                    continue;
                }
            }
            // Reached outside a table, or by a row whose cell count differs from the header's. The
            // result replaces columns, so a line that is no header closes the open table.
            columns = header_kinds(pass, line, end, facts.separators, separator);
            line = next;
        }
    }
}
