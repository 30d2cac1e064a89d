/*
 * Finds the character that separates the fields of a table and cuts the table into cells.
 * detect_delimiter judges candidates by how regular the counts of count_delimited_fields are,
 * while imposed_columns_delimiter looks for a header line that names a wanted column.
 * split_csv_record then walks the text once with the chosen delimiter and records byte offsets, so
 * that a caller can write changed cells back over the input. The functions share no state, and a
 * delimiter of 0 means that none was found.
 */
#include "engine/formats/text/delimited_records.h"

#include "engine/interface/text_utilities.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t detection_records = 30;
        constexpr std::size_t header_lines = 16;
        constexpr std::size_t longest_header_line = 65536;

        // Names are compared on their last four characters, ASCII case aside.
        bool name_ends_with(std::string_view name, std::string_view suffix)
        {
            if (name.size() < suffix.size())
                return false;
            const std::string_view tail = name.substr(name.size() - suffix.size());
            for (std::size_t i = 0; i < suffix.size(); ++i) {
                char c = tail[i];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
                // The suffix must be given in lower case, since the folding is applied to the name
                // alone.
                if (c != suffix[i])
                    return false;
            }
            return true;
        }

        bool is_tab_name(std::string_view name) { return name_ends_with(name, ".tsv") || name_ends_with(name, ".tab"); }
        bool is_csv_name(std::string_view name) { return name_ends_with(name, ".csv"); }

        bool is_line_end(char c) { return c == '\n' || c == '\r'; }
    }

    std::vector<std::uint64_t> count_delimited_fields(std::string_view text, char delimiter,
                                                      std::uint64_t max_records, std::uint64_t start)
    {
        std::vector<std::uint64_t> counts;
        // Without this exit the limit, tested after push_back, would let one record through.
        if (max_records == 0)
            return counts;
        std::uint64_t count = 0;
        bool non_empty = false;
        bool quoted = false;
        for (std::size_t i = start; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                // A doubled quote flips the state twice and so leaves it unchanged. Line ends
                // inside quotes do not end a record, and an unclosed quote draws the rest of the
                // text into its record.
                quoted = !quoted;
                non_empty = true;
                continue;
            }
            if (quoted)
                continue;
            if (c == delimiter) {
                // Delimiters do not set non_empty, so a record such as ";;" is dropped like a
                // blank line.
                ++count;
            } else if (is_line_end(c)) {
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                if (non_empty) {
                    counts.push_back(count);
                    if (counts.size() >= max_records)
                        return counts;
                }
                count = 0;
                non_empty = false;
            } else {
                non_empty = true;
            }
        }
        // The last record may lack a line end.
        if (non_empty && counts.size() < max_records)
            counts.push_back(count);
        return counts;
    }

    char detect_delimiter(std::string_view text, std::string_view name)
    {
        if (is_tab_name(name))
            return '\t';
        const bool csv = is_csv_name(name);
        constexpr char candidates[] = {';', ',', '\t', '|'};
        char best = 0;
        std::uint64_t best_score = 0;
        for (const char candidate : candidates) {
            const auto counts = count_delimited_fields(text, candidate, detection_records, 0);
            // A candidate missing from the first record is out, even if it occurs further down.
            if (counts.empty() || counts.front() == 0)
                continue;
            if (!std::all_of(counts.begin(), counts.end(), [&](std::uint64_t c) { return c == counts.front(); }))
                continue;
            // Without a .csv name, fewer than three regular records are too weak a sign: two lines
            // of prose with one comma each would pass for a table.
            if (counts.size() < (csv ? 1u : 3u))
                continue;
            // Records times delimiters: 30 records with two semicolons score 60 and beat one comma
            // in each, which scores 30. On a tie the earlier candidate stays.
            const std::uint64_t score = counts.size() * counts.front();
            if (score > best_score) {
                best = candidate;
                best_score = score;
            }
        }
        if (best != 0 || !csv)
            return best;
        // A .csv name with irregular records: the candidate most present in
        // the first record.
        std::uint64_t most = 0;
        for (const char candidate : candidates) {
            const auto counts = count_delimited_fields(text, candidate, 1, 0);
            if (!counts.empty() && counts.front() > most) {
                most = counts.front();
                best = candidate;
            }
        }
        return best;
    }

    char imposed_columns_delimiter(std::string_view text, const std::vector<std::string>& imposed_names,
                                   std::string_view name)
    {
        if (imposed_names.empty())
            return 0;
        // The fields are folded here but imposed_names are not, so the names must already be in
        // fold_text form.
        const auto is_imposed = [&](const std::string& field) {
            const std::string folded = fold_text(field);
            return std::find(imposed_names.begin(), imposed_names.end(), folded) != imposed_names.end();
        };

        char sep_candidate = 0;
        std::size_t counted = 0;
        std::size_t pos = 0;
        while (pos < text.size() && counted < header_lines) {
            const std::size_t lf = text.find('\n', pos);
            const std::size_t line_end = lf == std::string_view::npos ? text.size() : lf;
            const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
            std::string_view line = text.substr(pos, line_end - pos);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            pos = next;

            // Blank lines do not use up any of the header_lines tries.
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                continue;
            ++counted;
            // An overlong line is not split, yet it has used up a try.
            if (line.size() > longest_header_line)
                continue;
            // In "sep=;" the fifth byte is the delimiter. It becomes the first candidate for the
            // lines that follow, and the line itself is not taken for a header.
            if (counted == 1 && line.size() == 5 && fold_text(line.substr(0, 4)) == "sep=") {
                sep_candidate = line[4];
                continue;
            }

            std::vector<char> candidates;
            if (sep_candidate != 0)
                candidates.push_back(sep_candidate);
            candidates.insert(candidates.end(), {'\t', ';', ',', '|'});
            char best = 0;
            std::size_t best_matches = 0;
            std::size_t best_fields = 0;
            for (const char candidate : candidates) {
                const auto fields = split_delimited_line(line, candidate);
                const auto matches = static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), is_imposed));
                // Most matching names win, then most fields. A candidate that ties on both changes
                // nothing, so it does no harm that sep_candidate may also be among the four fixed
                // ones.
                if (matches > best_matches || (matches != 0 && matches == best_matches && fields.size() > best_fields)) {
                    best = candidate;
                    best_matches = matches;
                    best_fields = fields.size();
                }
            }
            if (best_matches == 0)
                continue;

            // This line is the header.
            if (best_fields >= 2) {
                if (is_csv_name(name) || is_tab_name(name))
                    return best;
                const auto following = count_delimited_fields(text, best, 2, next);
                // The counts are delimiters, one fewer than fields: a header of 3 fields needs two
                // records below it with 2 delimiters each. With fewer than two records below, the
                // answer is 0.
                if (following.size() == 2 && following[0] + 1 == best_fields && following[1] + 1 == best_fields)
                    return best;
                return 0;
            }
            // A header of one field shows no delimiter, so the file name has to vouch for the
            // table.
            if (is_tab_name(name))
                return '\t';
            if (is_csv_name(name)) {
                // A one-column table: a delimiter that occurs nowhere keeps
                // every line one field.
                for (const char candidate : {'\x1F', ',', ';', '\t', '|'})
                    if (text.find(candidate) == std::string_view::npos)
                        return candidate;
                return ',';
            }
            return 0;
        }
        return 0;
    }

    bool split_csv_record(std::string_view text, char delimiter, std::vector<csv_cell>& cells)
    {
        cells.clear();
        const std::size_t n = text.size();
        std::size_t pos = 0;
        std::uint64_t row = 0;
        std::uint64_t column = 0;
        while (pos < n) {
            csv_cell cell;
            cell.row = row;
            cell.column = column;
            if (text[pos] == '"') {
                cell.quoted = true;
                // begin and end are offsets in the source, without the outer quotes, while text is
                // the unescaped value. For "a""b" at offset 0 they are 1 and 5, four source bytes
                // for a text of three characters.
                cell.begin = pos + 1;
                std::size_t j = pos + 1;
                bool closed = false;
                while (j < n) {
                    if (text[j] == '"') {
                        if (j + 1 < n && text[j + 1] == '"') {
                            cell.text.push_back('"');
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    cell.text.push_back(text[j++]);
                }
                if (!closed)
                    return false;
                cell.end = j;
                pos = j + 1;
                if (pos < n && text[pos] != delimiter && !is_line_end(text[pos]))
                    return false;
            } else {
                std::size_t j = pos;
                // A quote inside an unquoted field is ordinary content.
                while (j < n && text[j] != delimiter && !is_line_end(text[j]))
                    ++j;
                cell.begin = pos;
                cell.end = j;
                cell.text.assign(text.substr(pos, j - pos));
                pos = j;
            }
            cells.push_back(std::move(cell));

            if (pos < n && text[pos] == delimiter) {
                ++pos;
                ++column;
                // In "a;b" the loop goes on and reads b as column 1. In "a;" followed by a line
                // end no pass would create column 1, so it is added below.
                if (pos < n && !is_line_end(text[pos]))
                    continue;
                // A delimiter before a line end or the end of the text leaves
                // an empty last field.
                csv_cell empty;
                // An empty range that still marks where a new value would be inserted.
                empty.begin = empty.end = pos;
                empty.row = row;
                empty.column = column;
                cells.push_back(std::move(empty));
            }
            if (pos >= n)
                break;
            // A line end: CR, LF or CR LF.
            if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n')
                ++pos;
            ++pos;
            // Rows count records, not lines, since a quoted cell may span several lines. A blank
            // line gives a row with one empty cell, and a line end that closes the text adds no
            // row.
            ++row;
            column = 0;
        }
        return true;
    }

    blank_range trim_blank_range(std::string_view text)
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        std::size_t first = 0;
        while (first < text.size() && blank(text[first]))
            ++first;
        // Blank or empty input gives an empty range at the end of the text, so callers can test
        // first against last.
        if (first == text.size())
            return {text.size(), text.size()};
        std::size_t last = text.size();
        while (last > first && blank(text[last - 1]))
            --last;
        return {first, last};
    }
}
