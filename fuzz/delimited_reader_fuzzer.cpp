// Fuzzes the reading of delimited tables with every delimiter candidate.
// A clean split must give cells in reading order whose contents lie inside
// the text and do not overlap, whose rows and columns count up as the
// delimiters and line ends say, and whose texts are the contents with
// doubled quotes made single; the imposed-column search must never fail.
#include "engine/formats/text/delimited_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "delimited reader fuzzer: %s\n", what);
        std::abort();
    }

    std::string undoubled(std::string_view content)
    {
        std::string out;
        for (std::size_t i = 0; i < content.size(); ++i) {
            out.push_back(content[i]);
            if (content[i] == '"' && i + 1 < content.size() && content[i + 1] == '"')
                ++i;
        }
        return out;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char delimiters[] = {',', ';', '\t', '|', '\x1f'};
    const char delimiter = delimiters[data[0] % 5];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<dlib::csv_cell> cells;
    if (dlib::split_csv_record(text, delimiter, cells)) {
        std::uint64_t last_end = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& cell = cells[i];
            if (cell.begin > cell.end || cell.end > text.size() || cell.begin < last_end)
                fail("cell outside the text or overlapping");
            const std::string_view content = text.substr(cell.begin, cell.end - cell.begin);
            if ((cell.quoted ? undoubled(content) : std::string(content)) != cell.text)
                fail("cell text is not its content");
            if (i > 0) {
                const auto& before = cells[i - 1];
                const bool next_column = cell.row == before.row && cell.column == before.column + 1;
                const bool next_row = cell.row == before.row + 1 && cell.column == 0;
                if (!next_column && !next_row)
                    fail("cells out of reading order");
            }
            last_end = cell.end;
        }
    }
    dlib::imposed_columns_delimiter(text, {"nom", "code client"}, "a.csv");
    dlib::imposed_columns_delimiter(text, {"nom"}, "a.txt");
    dlib::count_delimited_fields(text, delimiter, 30, 0);
    return 0;
}
