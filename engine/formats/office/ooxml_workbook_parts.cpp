// The workbook's shared strings and date styles, the kinds that header rows
// and table labels announce, the cell records of worksheets and the
// rewriting of their identifier and date cells.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/markup/html_tokenizer.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/office/ooxml_date_shift.h"
#include "engine/formats/office/ooxml_part_walk.h"
#include "engine/interface/document_report.h"

#include <algorithm>
#include <array>
#include <map>

namespace dlib
{
    namespace
    {
        // Nine digits reach at most 999,999,999, which fits an int32, so leading_number cannot
        // overflow.
        constexpr std::size_t max_number_digits = 9;
        // Three letters are enough for the last spreadsheet column, XFD.
        constexpr std::size_t max_column_letters = 3;
        constexpr std::int32_t header_search_rows = 12;
        constexpr std::string_view unmoved_date_note =
            "a date was left as it stands: moved by the date shift it could not be written back";

        bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

        bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

        std::string_view raw_value(std::string_view content, const xml_attribute& attribute) noexcept
        {
            // The bytes as written in the part, with entities still escaped. The view points into
            // content and is valid only as long as that text.
            return content.substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
        }

        const xml_attribute* attribute_named(const xml_token& token, std::string_view name) noexcept
        {
            // The name is compared as written, prefix included. The pointer leads into the token's
            // own list, so the token must outlive it.
            for (const xml_attribute& attribute : token.attributes)
                if (attribute.name == name)
                    return &attribute;
            return nullptr;
        }

        bool is_start(const xml_token& token) noexcept { return token.kind == xml_token_kind::start_tag; }

        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }

        // The first end tag named local after token i, else the fallback.
        std::int64_t end_named(const ooxml_part& part, std::size_t i, std::int64_t fallback, std::string_view local)
        {
            // The fallback is also the limit of the search, so it has to be a valid index and not
            // negative. collect_cell passes the end tag of the cell, which keeps the search inside
            // that cell.
            for (std::size_t k = i + 1; k < static_cast<std::size_t>(fallback); ++k)
                if (part.tokens[k].kind == xml_token_kind::end_tag && xml_local_name(part.tokens[k].name) == local)
                    return static_cast<std::int64_t>(k);
            return fallback;
        }

        // The reference's row (from 1, 0 when absent) and column (from 0).
        void read_reference(std::string_view reference, std::int32_t& row, std::int32_t& column)
        {
            // "AB12" gives A = 1, then 1 * 26 + 2 = 28, so column 27 and row 12. Without letters
            // the column is -1, and without digits the row is 0.
            std::size_t at = 0;
            std::int32_t value = 0;
            while (at < reference.size() && is_letter(reference[at])) {
                if (at == max_column_letters) {
                    // More than three letters are no column. The rest of the letters is still
                    // skipped so that the row behind them can be read: "ABCD5" gives column -1 and
                    // row 5.
                    value = -1;
                    while (at < reference.size() && is_letter(reference[at]))
                        ++at;
                    break;
                }
                // Clearing this bit turns a lower-case ASCII letter into its capital and leaves
                // capitals alone.
                const char upper = static_cast<char>(reference[at] & ~0x20);
                value = value * 26 + (upper - 'A' + 1);
                ++at;
            }
            column = value <= 0 ? -1 : value - 1;
            const std::int32_t number = leading_number(reference, at);
            row = number >= 1 ? number : 0;
        }

        // A custom number format that writes a day, a month name or a year:
        // "d" or "y" outside quoted text and brackets, "\" hiding the next
        // character.
        bool code_shows_date(std::string_view code) noexcept
        {
            // "yyyy-mm" is a date. The "d" in [Red]0.00 lies in brackets and the one in 0 "days"
            // lies in quotes, so neither makes its format a date.
            bool quoted = false;
            bool bracket = false;
            for (std::size_t i = 0; i < code.size(); ++i) {
                const char c = code[i];
                if (quoted) {
                    quoted = c != '"';
                } else if (bracket) {
                    bracket = c != ']';
                } else if (c == '\\') {
                    // Steps over the hidden character. If the backslash is the last one, the index
                    // passes the end and the loop stops.
                    ++i;
                } else if (c == '"') {
                    quoted = true;
                } else if (c == '[') {
                    bracket = true;
                } else if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') {
                    return true;
                }
            }
            return false;
        }

        bool is_builtin_date_format(std::int32_t id) noexcept
        {
            // Built-in formats are known by their id and need not have a numFmt element, so the
            // codes collected by read_styles cannot identify them.
            return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
        }

        // Kinds whose values a numeric cell cannot keep as a tag.
        bool is_identifier_kind(std::int32_t kind) noexcept
        {
            // Rests on the order of the kinds: whatever lies between KIND_PHONE and KIND_ID
            // counts. A kind inserted between them joins the group.
            return kind >= KIND_PHONE && kind <= KIND_ID;
        }

        bool all_digits(std::string_view text) noexcept
        {
            // Signs, decimal points and exponents fail, so "-5", "1.5" and "1E+10" are not all
            // digits. Neither is an empty text.
            return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
        }

        // At least two bytes that are ASCII letters or digits or not ASCII.
        bool has_word_bytes(std::string_view text) noexcept
        {
            // Bytes are counted, not characters: one UTF-8 letter outside ASCII already has two
            // and passes, while "-" and "x" do not.
            std::size_t count = 0;
            for (const char c : text)
                if (is_letter(c) || is_digit(c) || static_cast<unsigned char>(c) >= 128)
                    if (++count >= 2)
                        return true;
            return false;
        }
    }

    std::int32_t leading_number(std::string_view text, std::size_t start) noexcept
    {
        std::int32_t value = 0;
        std::size_t read = 0;
        // "12abc" gives 12, while an empty text, a start past the end or "-3" gives -1. Reading
        // stops after max_number_digits digits.
        for (std::size_t i = start; i < text.size() && read < max_number_digits && is_digit(text[i]); ++i, ++read)
            value = value * 10 + (text[i] - '0');
        return read == 0 ? -1 : value;
    }

    void ooxml_anonymizer::read_workbook_parts()
    {
        // Cleared before the check on the package, so that values of an earlier workbook cannot
        // remain when the next document is no spreadsheet.
        shared_strings.clear();
        shared_string_kinds.clear();
        date_styles.clear();
        if (package == nullptr || package->kind() != ooxml_kind::spreadsheet)
            return;
        const std::string main = package->main_part();
        // The two parts are found through the relationships of the main part, since a package is
        // free to name them differently.
        for (const ooxml_relationship& relationship : package->relationships_of(main)) {
            const std::string target = package->target_part(main, relationship.target);
            if (!package->contains(lower_ascii(target)))
                continue;
            // A part that is not well-formed is refused by the walk, which
            // names it.
            try {
                // Only the end of the type is compared because the transitional and strict forms
                // of the format use different addresses before it.
                if (relationship.type.ends_with("/sharedStrings"))
                    read_shared_strings(package->part(target));
                else if (relationship.type.ends_with("/styles"))
                    read_styles(package->part(target));
            } catch (const xml_error&) {
            }
        }
    }

    // A cell of type "s" holds the position of its string in this list, so every item must add
    // exactly one entry, in document order.
    void ooxml_anonymizer::read_shared_strings(std::string_view text)
    {
        const std::vector<xml_token> tokens = xml_tokenize(text);
        bool in_item = false;
        bool in_t = false;
        bool in_phonetic = false;
        std::string item;
        for (const xml_token& token : tokens) {
            const std::string_view local =
                token.kind == xml_token_kind::text ? std::string_view() : xml_local_name(token.name);
            switch (token.kind) {
            case xml_token_kind::start_tag:
                if (local == "si") {
                    in_item = true;
                    // An item may consist of several formatted runs. Their texts are joined, so
                    // runs "Na" and "me" are stored as "Name".
                    item.clear();
                } else if (local == "t") {
                    in_t = true;
                } else if (local == "rPh") {
                    in_phonetic = true;
                }
                break;
            case xml_token_kind::empty_tag:
                // An empty item has no end tag, but it still takes a position. Without this entry
                // all later strings would move up by one.
                if (local == "si")
                    shared_strings.emplace_back();
                break;
            case xml_token_kind::end_tag:
                if (local == "si" && in_item) {
                    shared_strings.push_back(item);
                    in_item = false;
                } else if (local == "t") {
                    in_t = false;
                } else if (local == "rPh") {
                    in_phonetic = false;
                }
                break;
            case xml_token_kind::text:
                // Phonetic readings sit inside the item as well. Left in, they would be mixed into
                // the text that is compared with the labels.
                if (in_item && in_t && !in_phonetic)
                    item += xml_unescape(text.substr(token.begin, token.end - token.begin));
                break;
            default:
                break;
            }
        }
    }

    // Collects the positions of cell formats that show dates; a cell's "s" attribute is such a
    // position. One pass is enough because the format places its number formats before cellXfs.
    void ooxml_anonymizer::read_styles(std::string_view text)
    {
        const std::vector<xml_token> tokens = xml_tokenize(text);
        std::map<std::int32_t, std::string> codes;
        bool in_cell_formats = false;
        std::int32_t counter = 0;
        for (const xml_token& token : tokens) {
            if (token.kind == xml_token_kind::end_tag && xml_local_name(token.name) == "cellXfs")
                in_cell_formats = false;
            if (!is_tag(token))
                continue;
            const std::string_view local = xml_local_name(token.name);
            if (local == "numFmt") {
                const xml_attribute* id = attribute_named(token, "numFmtId");
                const xml_attribute* code = attribute_named(token, "formatCode");
                // A missing or unreadable id gives -1 and the entry is skipped. The code is
                // unescaped because quotes inside an attribute are often written as entities, and
                // code_shows_date must see them as quotes.
                const std::int32_t number = id != nullptr ? leading_number(xml_unescape(raw_value(text, *id)), 0) : -1;
                if (number >= 0)
                    codes[number] = code != nullptr ? xml_unescape(raw_value(text, *code)) : std::string();
            } else if (local == "cellXfs") {
                // xf elements also occur in cellStyleXfs, whose positions are not those cells use.
                // An empty cellXfs has no end tag to clear the flag, so it must not set it.
                in_cell_formats = is_start(token);
            } else if (local == "xf" && in_cell_formats) {
                const xml_attribute* id_attribute = attribute_named(token, "numFmtId");
                // Without an id the value is -1, which matches neither a built-in format nor a
                // collected code.
                const std::int32_t id = id_attribute ? leading_number(raw_value(text, *id_attribute), 0) : -1;
                const auto code = codes.find(id);
                const bool date = is_builtin_date_format(id) || (code != codes.end() && code_shows_date(code->second));
                if (date)
                    date_styles.insert(static_cast<std::uint32_t>(counter));
                // Counts every xf, date or not. If the third one is a date format, date_styles
                // receives 2.
                ++counter;
            }
        }
    }

    void ooxml_anonymizer::gather_workbook_values(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                                  const std::vector<std::int64_t>& ends, const std::string& ns,
                                                  std::string_view local)
    {
        const xml_token& token = part.tokens[index];
        if (part.family == "sst") {
            // In the shared strings each item becomes a paragraph, with state carrying the open
            // item from one call to the next. In sheets the whole cell is handed to collect_cell
            // instead.
            if (!is_spreadsheetml_namespace(ns))
                return;
            if (local == "si") {
                if (is_start(token)) {
                    ooxml_paragraph paragraph;
                    // item_counter numbers the items just as read_shared_strings does.
                    // find_column_kinds relies on this to carry a kind from a cell to the
                    // paragraph of its string.
                    paragraph.string_index = state.item_counter;
                    part.paragraphs.push_back(std::move(paragraph));
                    // An index is kept instead of a pointer because the list of paragraphs grows
                    // and may move its elements.
                    state.item_paragraph = static_cast<std::int32_t>(part.paragraphs.size() - 1);
                    state.phonetic_paragraph = -1;
                }
                // Empty items are counted too, although they get no paragraph.
                ++state.item_counter;
            } else if (local == "rPh" && is_start(token)) {
                state.in_phonetic_run = true;
            } else if (local == "t" && is_start(token) && state.item_paragraph >= 0) {
                const std::int32_t piece = add_element_text_piece(part, index, ends[index], false);
                // Phonetic text gets its own paragraph, created with the first such run, so that
                // it does not break up the words of the main text. Further phonetic runs of the
                // same item join it.
                if (state.in_phonetic_run && state.phonetic_paragraph < 0) {
                    part.paragraphs.emplace_back();
                    state.phonetic_paragraph = static_cast<std::int32_t>(part.paragraphs.size() - 1);
                }
                const std::int32_t target = state.in_phonetic_run ? state.phonetic_paragraph : state.item_paragraph;
                const std::string text = part.pieces[static_cast<std::size_t>(piece)].text;
                part.paragraphs[static_cast<std::size_t>(target)].add_run(piece, text, ooxml_no_offset,
                                                                         ooxml_no_offset);
            }
        } else if ((part.family == "sheet" || part.family == "chartsheet") && local == "c" && is_start(token) &&
                   is_spreadsheetml_namespace(ns)) {
            collect_cell(part, index, ends[index]);
        }
    }

    void ooxml_anonymizer::close_workbook_element(ooxml_part& part, ooxml_walk_state& state, std::string_view local)
    {
        if (part.family != "sst")
            return;
        // Without this reset, text after the item would be added to the paragraph of the item just
        // closed.
        if (local == "si")
            state.item_paragraph = -1;
        else if (local == "rPh")
            state.in_phonetic_run = false;
    }

    void ooxml_anonymizer::collect_cell(ooxml_part& part, std::size_t index, std::int64_t end)
    {
        // A cell whose end tag was not found has no range to record.
        if (end < 0)
            return;
        const std::string_view content = part.content;
        const xml_token& start = part.tokens[index];
        const std::size_t last = static_cast<std::size_t>(end);
        sheet_cell cell;
        cell.begin = start.begin;
        cell.end = part.tokens[last].end;
        for (const xml_attribute& attribute : start.attributes) {
            const std::string_view value = raw_value(content, attribute);
            // Values are kept as written, still escaped, so that rewrite_sheet_cells can put them
            // back into a new start tag without escaping them again.
            cell.attributes.emplace_back(attribute.name, std::string(value));
            if (attribute.name == "r")
                read_reference(value, cell.row, cell.column);
            else if (attribute.name == "t")
                cell.type = std::string(value);
            else if (attribute.name == "s")
                cell.style = leading_number(value, 0);
        }
        // A "t" element counts as cell text only inside "is". The flag keeps others in the cell
        // from being read as its value.
        bool inline_open = false;
        for (std::size_t k = index + 1; k < last; ++k) {
            const xml_token& token = part.tokens[k];
            if (token.kind == xml_token_kind::end_tag) {
                if (xml_local_name(token.name) == "is")
                    inline_open = false;
                continue;
            }
            if (!is_tag(token))
                continue;
            const std::string_view local = xml_local_name(token.name);
            if (local == "f") {
                // Recorded because rewrite_sheet_cells must not replace such a cell as a whole,
                // which would drop the formula.
                cell.has_formula = true;
            } else if (local == "is" && is_start(token)) {
                inline_open = true;
            } else if (local == "v" && is_start(token) && k + 1 < last) {
                cell.has_value = true;
                const xml_token& next = part.tokens[k + 1];
                if (next.kind == xml_token_kind::text) {
                    // value_begin and value_end mark the escaped bytes in the part, while value is
                    // the unescaped text. Whatever is written back to that range has to be escaped
                    // first.
                    cell.value_begin = next.begin;
                    cell.value_end = next.end;
                    cell.value = xml_unescape(content.substr(next.begin, next.end - next.begin));
                } else {
                    // A value element without text gets an empty range right behind its start tag.
                    cell.value_begin = cell.value_end = token.end;
                }
                // The text result of a formula becomes a paragraph, so it can take part in text
                // detection. The attributes were read above, so the type is already known here.
                if (cell.type == "str") {
                    const std::int32_t piece = add_element_text_piece(part, k, end_named(part, k, end, "v"), false);
                    ooxml_paragraph paragraph;
                    paragraph.add_run(piece, part.pieces[static_cast<std::size_t>(piece)].text, ooxml_no_offset,
                                      ooxml_no_offset);
                    part.paragraphs.push_back(std::move(paragraph));
                    cell.paragraph = static_cast<std::int32_t>(part.paragraphs.size() - 1);
                }
            } else if (local == "t" && is_start(token) && inline_open) {
                const std::int32_t piece = add_element_text_piece(part, k, end_named(part, k, end, "t"), false);
                // The runs of an inline string share one paragraph, created with the first run, so
                // a value split over two runs is still seen as one text.
                if (cell.paragraph < 0) {
                    part.paragraphs.emplace_back();
                    cell.paragraph = static_cast<std::int32_t>(part.paragraphs.size() - 1);
                }
                part.paragraphs[static_cast<std::size_t>(cell.paragraph)].add_run(
                    piece, part.pieces[static_cast<std::size_t>(piece)].text, ooxml_no_offset, ooxml_no_offset);
            }
        }
        part.cells.push_back(std::move(cell));
    }

    // Finds the header row of each sheet and passes the kinds its labels announce to the cells
    // below. It needs the strings from read_workbook_parts and the cells from collect_cell.
    // rewrite_sheet_cells later uses the header_row and column_kinds set here.
    void ooxml_anonymizer::find_column_kinds(std::vector<ooxml_part>& parts)
    {
        if (restoring || job.detector == nullptr)
            return;
        // Runs parallel to shared_strings; 0 means that no column has given the string a kind.
        shared_string_kinds.assign(shared_strings.size(), 0);
        const auto shared_index = [&](const sheet_cell& cell) -> std::int32_t {
            if (cell.type != "s" || !cell.has_value)
                return -1;
            const std::int32_t n = leading_number(cell.value, 0);
            // The index comes from the document, so it is checked against the list before use. -1
            // stands for no usable string.
            return n >= 0 && static_cast<std::size_t>(n) < shared_strings.size() ? n : -1;
        };
        for (ooxml_part& part : parts) {
            if (part.family != "sheet")
                continue;
            // The map is sorted by row, so the topmost row that qualifies becomes the header
            // whatever the order of the cells.
            std::map<std::int32_t, std::map<std::int32_t, std::string>> rows;
            for (const sheet_cell& cell : part.cells) {
                if (cell.row > header_search_rows)
                    continue;
                std::string text;
                if (cell.type == "s" && cell.has_value) {
                    const std::int32_t n = shared_index(cell);
                    if (n >= 0)
                        text = shared_strings[static_cast<std::size_t>(n)];
                } else if (cell.paragraph >= 0) {
                    text = part.paragraphs[static_cast<std::size_t>(cell.paragraph)].text;
                }
                if (!text.empty())
                    rows[cell.row][cell.column] = std::move(text);
            }
            for (const auto& [row, texts] : rows) {
                std::map<std::int32_t, std::int32_t> kinds;
                for (const auto& [column, text] : texts)
                    if (const std::int32_t kind = label_kind_of(text); kind != 0)
                        kinds[column] = kind;
                // Two labels make a header, and so does one label that is the only text of its
                // row. One label among three texts does not, since an ordinary data row may happen
                // to contain such a word.
                if (kinds.size() >= 2 || (texts.size() == 1 && kinds.size() == 1)) {
                    part.header_row = row;
                    part.column_kinds = std::move(kinds);
                    break;
                }
            }
            if (part.header_row < 0)
                continue;
            for (const sheet_cell& cell : part.cells) {
                // The header itself and the rows above it keep no kind from the columns.
                if (cell.row <= part.header_row)
                    continue;
                const auto kind = part.column_kinds.find(cell.column);
                if (kind == part.column_kinds.end())
                    continue;
                if (cell.type == "s" && cell.has_value) {
                    const std::int32_t n = shared_index(cell);
                    // A string can be used by cells in several columns or sheets but is stored
                    // once. The first kind it receives stays.
                    if (n >= 0 && shared_string_kinds[static_cast<std::size_t>(n)] == 0)
                        shared_string_kinds[static_cast<std::size_t>(n)] = kind->second;
                } else if (cell.paragraph >= 0) {
                    // Inline and formula texts belong to one cell, so their paragraph takes the
                    // kind directly.
                    part.paragraphs[static_cast<std::size_t>(cell.paragraph)].value_kind = kind->second;
                }
            }
        }
        // Runs after all sheets are done, because any of them may refer to a shared string and the
        // strings may come earlier in the list of parts.
        for (ooxml_part& part : parts) {
            if (part.family != "sst")
                continue;
            for (ooxml_paragraph& paragraph : part.paragraphs) {
                if (paragraph.string_index < 0 ||
                    static_cast<std::size_t>(paragraph.string_index) >= shared_string_kinds.size())
                    continue;
                const std::int32_t kind = shared_string_kinds[static_cast<std::size_t>(paragraph.string_index)];
                // A placeholder such as "-" under a labelled column has too few word bytes and
                // takes no kind. URL columns pass no kind on to shared strings.
                if (kind != 0 && kind != KIND_URL && has_word_bytes(paragraph.text))
                    paragraph.value_kind = kind;
            }
        }
    }

    // Works in two steps for each part: first the text of every table cell is collected, then each
    // paragraph looks up its neighbours. One pass would not do, since a cell may consist of
    // several paragraphs.
    void ooxml_anonymizer::find_table_labels(std::vector<ooxml_part>& parts)
    {
        if (restoring || job.detector == nullptr)
            return;
        for (ooxml_part& part : parts) {
            if (part.family != "wml" && part.family != "pml")
                continue;
            std::map<std::array<std::int32_t, 3>, std::string> cells;
            for (const ooxml_paragraph& paragraph : part.paragraphs)
                if (paragraph.is_body && paragraph.table != -1)
                    cells[{paragraph.table, paragraph.row, paragraph.column}] += paragraph.text + " ";
            const auto text_at = [&](std::int32_t table, std::int32_t row, std::int32_t column) -> const std::string* {
                // The returned pointer leads into cells, which is not changed after this point.
                const auto found = cells.find({table, row, column});
                return found == cells.end() || found->second.empty() ? nullptr : &found->second;
            };
            for (ooxml_paragraph& paragraph : part.paragraphs) {
                if (!paragraph.is_body || paragraph.table == -1 || paragraph.value_kind != 0)
                    continue;
                std::int32_t kind = 0;
                // The cell to the left is asked first. The top cell of the column is used only
                // when the left one is no label, so in a form with labels beside the values those
                // win.
                if (paragraph.column > 0)
                    if (const std::string* left = text_at(paragraph.table, paragraph.row, paragraph.column - 1))
                        kind = label_kind_of(*left);
                if (kind == 0 && paragraph.row > 0)
                    if (const std::string* top = text_at(paragraph.table, 0, paragraph.column))
                        kind = label_kind_of(*top);
                // A paragraph that is a label itself gets no kind, so in a row of headings "Phone"
                // is not treated as the value of the label beside it.
                if (kind != 0 && label_kind_of(paragraph.text) == 0)
                    paragraph.label_kind = kind;
            }
        }
    }

    // Moves the date in text by day_shift and returns true, or returns false if the date cannot be
    // moved; the caller then makes no edit.
    bool ooxml_anonymizer::shift_date_value(std::string& text, bool iso)
    {
        const auto shift = [iso](std::string& value, std::int32_t days) {
            return iso ? shift_iso_date_text(value, days) : shift_serial_date_text(value, days);
        };
        std::string probe = text;
        // When restoring, the opposite shift is first tried on a copy. A date near the edge of the
        // writable range that one direction could not move is then left alone in the other as
        // well.
        if ((!restoring || shift(probe, -day_shift)) && shift(text, day_shift))
            return true;
        probe = text;
        // A shift by 0 days succeeds only for text that can be read as a date, so the note is
        // added for real dates and not for other content.
        if (shift(probe, 0))
            report.add_note(unmoved_date_note);
        return false;
    }

    // Records edits against the offsets of the unchanged part. A cell gets at most one edit:
    // either it is replaced whole or its date value is.
    void ooxml_anonymizer::rewrite_sheet_cells(ooxml_part& part)
    {
        for (const sheet_cell& cell : part.cells) {
            if (inside_removed_range(part, cell.begin, cell.end))
                continue;
            // Only plain numbers below the header are considered. A formula would be lost by the
            // replacement, and a value with a sign or fraction is not taken for an identifier.
            if (!restoring && cell.type == "n" && !cell.has_formula && cell.has_value && part.header_row != -1 &&
                cell.row > part.header_row && all_digits(cell.value)) {
                const auto kind = part.column_kinds.find(cell.column);
                if (kind != part.column_kinds.end() && is_identifier_kind(kind->second)) {
                    const std::string replacement = replacement_of(kind->second, cell.value);
                    report.count(static_cast<entity_kind>(kind->second));
                    // A numeric cell cannot hold text, so it is rebuilt as an inline string. The
                    // old type is dropped and the other attributes are kept: a cell with r="B5",
                    // s="3" and t="n" keeps its reference and style and becomes t="inlineStr".
                    std::string text = "<c";
                    for (const auto& [name, value] : cell.attributes)
                        if (name != "t")
                            text += " " + name + "=\"" + value + "\"";
                    text += " t=\"inlineStr\"><is><t>" + xml_escape_text(replacement) + "</t></is></c>";
                    add_edit(part, cell.begin, cell.end, std::move(text));
                    // Skips the date step, whose edit would lie inside the range just replaced.
                    continue;
                }
            }
            if (!shift_dates || !cell.has_value)
                continue;
            // A date in a sheet is usually a plain number that only its style shows as a date. The
            // test for a negative style comes before the cast, which would turn -1 into a huge
            // position.
            const bool serial = cell.type == "n" && cell.style >= 0 &&
                                date_styles.count(static_cast<std::uint32_t>(cell.style)) != 0;
            const bool iso = cell.type == "d";
            if (!serial && !iso)
                continue;
            std::string value = cell.value;
            if (!shift_date_value(value, iso))
                continue;
            // Only the bytes of the value are replaced, so the cell's attributes and any formula
            // stay as they are.
            add_edit(part, cell.value_begin, cell.value_end, xml_escape_text(value));
            ++report.dates_shifted;
        }
    }
}
