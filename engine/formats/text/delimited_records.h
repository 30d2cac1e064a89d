// Delimited tables (CSV, TSV and their relatives): finding the delimiter of a
// decoded UTF-8 text, finding the header that names an imposed column, and
// splitting a table into its cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // One field of a table, in reading order.
    struct csv_cell
    {
        std::uint64_t begin = 0;  // offset of the content, after an opening quote
        std::uint64_t end = 0;    // one past the content, before a closing quote
        bool quoted = false;
        std::uint64_t row = 0;
        std::uint64_t column = 0;
        std::string text;  // the value, doubled quotes made single
    };

    // The positions of the first and one past the last byte that is not a
    // space, tab, CR or LF.
    struct blank_range
    {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };

    // The number of delimiters outside double quotes of each non-empty
    // record from start, at most max_records of them.
    std::vector<std::uint64_t> count_delimited_fields(std::string_view text, char delimiter,
                                                      std::uint64_t max_records, std::uint64_t start);

    // ';', ',', tab or '|' when the text reads as a table of that delimiter,
    // else 0. A name ending in ".tsv" or ".tab" means tab; one ending in
    // ".csv" accepts a single record.
    char detect_delimiter(std::string_view text, std::string_view name);

    // The delimiter of the table whose header line (among the first 16) names
    // one of the imposed columns, given in matching form; 0 when none does.
    char imposed_columns_delimiter(std::string_view text, const std::vector<std::string>& imposed_names,
                                   std::string_view name);

    // Splits the whole text into cells. False when a quote is never closed or
    // a closing quote is followed by anything but the delimiter or a line
    // end; the cells are then of no use.
    bool split_csv_record(std::string_view text, char delimiter, std::vector<csv_cell>& cells);

    blank_range trim_blank_range(std::string_view text);
}
