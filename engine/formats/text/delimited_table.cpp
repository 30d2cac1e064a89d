/*
 * Replaces the personal values of a delimited table, or restores them, and copies the bytes
 * between changed cells from the input. anonymize_delimited_table picks the delimiter and splits
 * the text, and falls back to a plain text run when either fails. A cell_state stands at the same
 * index as its cell and is filled by find_imposed_header, read_header and set_hints, in that
 * order. The detector learns from the table before the cells are searched one by one; without a
 * header, column votes then fill gaps. Changes are gathered by cell index and reach write_table in
 * ascending order.
 */
#include "engine/formats/text/delimited_table.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/word_set.h"
#include "engine/formats/text/document_spans.h"
#include "engine/formats/text/imposed_cells.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <algorithm>
#include <unordered_set>

namespace
{
    using dlib::csv_cell;

    // How far down the imposed-column header is looked for.
    constexpr std::uint64_t imposed_header_rows = 16;
    // The longest gender word is far shorter: a longer value is not folded.
    constexpr std::size_t max_gender_value_bytes = 32;

    const dlib::word_set& gender_words()
    {
        // Values lose spaces, hyphens and dots before the lookup, so a new word must be listed
        // without them, as "nonbinaire" is.
        static const dlib::word_set words = dlib::make_word_set(
            "m f h x masculin feminin homme femme male female man woman garcon fille boy girl nonbinaire "
            "nonbinary neutre neutral autre other femmina maschio femminile maschile donna uomo mujer hombre "
            "femenino masculino varon weiblich mannlich weibl mannl divers frau mann w d");
        return words;
    }

    bool fits_single_letter_set(const std::unordered_set<std::string>& keys)
    {
        // One set must hold all the letters seen: m with w fits "mwdx", but f with w fits none.
        // The keys must not be empty, since their first character is read.
        for (const std::string_view set : {"mfx", "hfx", "mwdx", "hmx"}) {
            const bool all = std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
                return set.find(key[0]) != std::string_view::npos;
            });
            if (all)
                return true;
        }
        return false;
    }

    std::string_view trimmed(const csv_cell& cell, dlib::blank_range& blank)
    {
        // The returned view points into cell.text, so the cell must outlive it.
        blank = dlib::trim_blank_range(cell.text);
        return std::string_view(cell.text).substr(blank.first, blank.last - blank.first);
    }

    struct cell_state
    {
        // Taken from an imposed column; when anonymizing, such a cell is substituted directly and
        // not searched by the detector.
        entity_kind imposed = KIND_NONE;
        // Set when the cell's own text is a known field label, in whatever row it stands.
        entity_kind label = KIND_NONE;
        // The kind expected of the value, from a label to its left or from its column; handed to
        // the detector as context.
        entity_kind hint = KIND_NONE;
        // Marks the imposed header name itself. Anonymizing leaves it unchanged, so that restoring
        // can find the column again.
        bool names_imposed_column = false;
    };

    // What the table tells about its columns.
    struct table_shape
    {
        // Stays 0 without an imposed header, so read_header then examines the first row.
        std::uint64_t header_row = 0;
        bool imposed_header = false;
        bool has_header = false;
        std::vector<entity_kind> column_kinds;  // header kinds, or GENDER columns without header
    };

    // Rows may differ in length. Vectors of this size can be indexed by the column of any of the
    // cells.
    std::uint64_t column_count(const std::vector<csv_cell>& cells)
    {
        std::uint64_t n = 0;
        for (const csv_cell& cell : cells)
            n = std::max(n, cell.column + 1);
        return n;
    }

    // The imposed header: the first of the rows 0 to 15 holding an imposed
    // column name; its columns' cells below take the column's kind.
    void find_imposed_header(const document_job& job, const std::vector<csv_cell>& cells,
                             std::vector<cell_state>& states, table_shape& shape)
    {
        if (job.imposed_column_names.empty())
            return;
        std::vector<entity_kind> marked(column_count(cells), KIND_NONE);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const csv_cell& cell = cells[i];
            // Cells come in reading order, so nothing eligible follows the break. The rest of the
            // header row is still read, because it may name further imposed columns.
            if (cell.row >= imposed_header_rows || (shape.imposed_header && cell.row != shape.header_row))
                break;
            const std::string folded = fold_text(cell.text);
            for (std::size_t n = 0; n < job.imposed_column_names.size(); ++n) {
                if (job.imposed_column_names[n] != folded)
                    continue;
                // The two job lists run in parallel by index. A name without a kind neither marks
                // a column nor makes its row the header.
                if (job.imposed_columns[n].kind != KIND_NONE) {
                    if (!shape.imposed_header) {
                        shape.imposed_header = true;
                        shape.header_row = cell.row;
                    }
                    marked[cell.column] = job.imposed_columns[n].kind;
                    states[i].names_imposed_column = true;
                }
                break;
            }
        }
        if (!shape.imposed_header)
            return;
        // The header row and the rows above it keep KIND_NONE: with the header in row 2, imposed
        // kinds start at row 3.
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i].row > shape.header_row)
                states[i].imposed = marked[cells[i].column];
    }

    void read_header(const std::vector<csv_cell>& cells, std::vector<cell_state>& states, table_shape& shape)
    {
        // Labels are looked for in all rows, because set_hints also uses a label that stands left
        // of its value.
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (states[i].imposed == KIND_NONE && !cells[i].text.empty())
                states[i].label = field_label_kind(normalize_field_label(cells[i].text));
        std::vector<entity_kind> kinds(column_count(cells), KIND_NONE);
        std::uint64_t labels = 0;
        std::uint64_t non_empty = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].row != shape.header_row || cells[i].text.empty())
                continue;
            ++non_empty;
            if (states[i].label != KIND_NONE) {
                kinds[cells[i].column] = states[i].label;
                ++labels;
            }
        }
        // One label is enough when it is the only filled cell of the row, as in a one-column
        // table; one label among three filled cells is not.
        shape.has_header = shape.imposed_header || labels >= 2 || (non_empty == 1 && labels == 1);
        if (shape.has_header)
            shape.column_kinds = std::move(kinds);
    }
}

// Guesses gender columns from their values alone. Blank cells are ignored, the others are counted
// for or against, and the distinct words are kept to check that they belong together.
std::vector<entity_kind> gender_column_kinds(const std::vector<csv_cell>& cells)
{
    struct column_votes
    {
        std::uint64_t genders = 0;
        std::uint64_t others = 0;
        std::unordered_set<std::string> keys;
    };
    std::vector<column_votes> votes(column_count(cells));
    for (const csv_cell& cell : cells) {
        dlib::blank_range blank;
        const std::string_view value = trimmed(cell, blank);
        if (value.empty())
            continue;
        column_votes& column = votes[cell.column];
        if (value.size() > max_gender_value_bytes) {
            ++column.others;
            continue;
        }
        std::string key = fold_text(value);
        std::erase_if(key, [](char c) { return c == ' ' || c == '-' || c == '.'; });
        if (gender_words().contains(key)) {
            ++column.genders;
            column.keys.insert(std::move(key));
        } else {
            ++column.others;
        }
    }
    std::vector<entity_kind> kinds(votes.size(), KIND_NONE);
    for (std::size_t c = 0; c < votes.size(); ++c) {
        const column_votes& column = votes[c];
        // Up to one other value per ten gender words is accepted: 20 words outweigh 2 others but
        // not 3. An unrecognized title counts as one of the others, so such a column needs 10
        // words. A column that repeats a single word is refused.
        if (column.genders < 3 || column.genders < 10 * column.others || column.keys.size() < 2)
            continue;
        const bool single_letters = std::all_of(column.keys.begin(), column.keys.end(),
                                                [](const std::string& key) { return key.size() == 1; });
        // Single letters are weak evidence, so they must also come from one common set of codes.
        if (single_letters && !fits_single_letter_set(column.keys))
            continue;
        kinds[c] = KIND_GENDER;
    }
    return kinds;
}

namespace
{
    void set_hints(const std::vector<csv_cell>& cells, std::vector<cell_state>& states, const table_shape& shape)
    {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const csv_cell& cell = cells[i];
            cell_state& state = states[i];
            const bool header_cell = shape.has_header && cell.row == shape.header_row;
            // A label to the left goes before the column's kind. Header cells are excluded,
            // because their labels describe the cells below and not the neighbour.
            if (i > 0 && cells[i - 1].row == cell.row && states[i - 1].label != KIND_NONE &&
                state.label == KIND_NONE && !header_cell) {
                state.hint = states[i - 1].label;
            } else if (shape.has_header) {
                if (cell.row > shape.header_row)
                    state.hint = shape.column_kinds[cell.column];
            } else if (!shape.column_kinds.empty() && shape.column_kinds[cell.column] == KIND_GENDER) {
                state.hint = KIND_GENDER;
            }
        }
    }

    void learn_table(document_job& job, const std::vector<csv_cell>& cells, const std::vector<cell_state>& states)
    {
        dlib::pii_detector& detector = *job.detector;
        std::unordered_set<std::string> learned;
        std::string row_text;  // the row's cells without imposed kind, joined with tabs
        bool row_has_cell = false;
        // A row is learned once more as a whole, which shows the detector neighbouring cells in
        // one text.
        const auto flush_row = [&] {
            if (!row_text.empty())
                learn_text(detector, row_text, detect_context());
            row_text.clear();
            row_has_cell = false;
        };
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const csv_cell& cell = cells[i];
            if (i > 0 && cells[i - 1].row != cell.row)
                flush_row();
            const cell_state& state = states[i];
            if (state.imposed != KIND_NONE) {
                dlib::blank_range blank;
                const std::string_view value = trimmed(cell, blank);
                if (value.empty())
                    continue;
                // The key joins kind and value, so a value found under two kinds is learned for
                // both.
                std::string key = entity_kind_name(state.imposed);
                key.push_back('\x1f');
                key.append(value);
                // Once the set is full, the size test skips the insert: memory stays bounded, and
                // further values are learned without a check for repeats.
                if (learned.size() >= max_learned_column_values || learned.insert(std::move(key)).second)
                    learn_column_value(detector, value, state.imposed);
                continue;
            }
            // row_text cannot serve as the test, since it is still empty after an empty first
            // cell: the cells "" and "a" must give a tab followed by a.
            if (row_has_cell)
                row_text.push_back('\t');
            row_text.append(cell.text);
            row_has_cell = true;
            if (!cell.text.empty())
                learn_text(detector, cell.text, detect_context{KIND_NONE, state.hint});
        }
        // The loop flushes when the row changes, which leaves the last row to be learned here.
        flush_row();
    }

    // The content of a table with the changed cells written over the input.
    std::string write_table(std::string_view text, char delimiter, const std::vector<csv_cell>& cells,
                            const std::vector<std::pair<std::size_t, std::string>>& changed)
    {
        std::string out;
        out.reserve(text.size() + text.size() / 8);
        std::uint64_t last = 0;
        // The indices must ascend. A cell lying before last would make the unsigned difference
        // below wrap around.
        for (const auto& [index, fresh] : changed) {
            const csv_cell& cell = cells[index];
            // A quoted cell stays quoted. Other values need quotes if they start with one or hold
            // the delimiter or a line end, or the table would split differently when read again.
            const bool quotes = cell.quoted || fresh.starts_with('"') ||
                                fresh.find_first_of(std::string{delimiter, '\n', '\r'}) != std::string::npos;
            // For a quoted cell this copy includes its opening quote, and the next copy starts
            // with its closing one. Hence quotes are added just for cells that had none.
            out.append(text.substr(last, cell.begin - last));
            if (quotes && !cell.quoted)
                out.push_back('"');
            if (quotes) {
                for (const char c : fresh) {
                    // Quotes within a quoted value are doubled, which split_csv_record undoes.
                    if (c == '"')
                        out.push_back('"');
                    out.push_back(c);
                }
            } else {
                out.append(fresh);
            }
            if (quotes && !cell.quoted)
                out.push_back('"');
            last = cell.end;
        }
        out.append(text.substr(last));
        return out;
    }
}

void learn_column_value(dlib::pii_detector& detector, std::string_view value, entity_kind kind)
{
    // Values of other imposed kinds are not learned, though their cells are still substituted.
    if (kind != KIND_PERSON && kind != KIND_ORG && kind != KIND_LOCATION && kind != KIND_EMAIL)
        return;
    if (!detector.is_enabled(kind) || value.find("[[") != std::string_view::npos)
        return;
    const decoded_text decoded(value, false);
    const auto is_white = [](std::uint32_t c) {
        // Wider than trim_blank_range: it also covers Unicode spaces such as U+00A0 and U+3000.
        return (c >= '\t' && c <= '\r') || c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
               c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    // These positions count code points of the decoded value, not bytes.
    std::size_t first = 0;
    std::size_t last = decoded.size();
    while (first < last && is_white(decoded.code_points[first]))
        ++first;
    while (last > first && is_white(decoded.code_points[last - 1]))
        --last;
    if (first == last)
        return;
    rule_span span;
    span.begin = first;
    span.end = last;
    span.kind = kind;
    span.priority = dlib::pii_kind_priority(kind) + 200;
    span.score = 1.0;
    span.vouched = true;
    span.known_kind = true;
    dlib::learn_span_values(detector, value, decoded, {span});
}

// The three vectors run in parallel, one entry per cell. Counting is finished before the second
// loop adds spans, so an added span does not vote.
void vote_column_kinds(const std::vector<csv_cell>& cells, const std::vector<bool>& detected,
                       std::vector<std::vector<detected_span>>& spans)
{
    struct column_votes
    {
        std::uint64_t cells = 0;
        std::uint64_t persons = 0;
        std::uint64_t locations = 0;
    };
    std::vector<column_votes> votes(column_count(cells));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!detected[i])
            continue;
        const dlib::blank_range blank = dlib::trim_blank_range(cells[i].text);
        if (blank.first >= blank.last)
            continue;
        column_votes& column = votes[cells[i].column];
        ++column.cells;
        for (const detected_span& span : spans[i]) {
            // A cell votes when a span covers its whole trimmed value; a name inside a longer text
            // does not count.
            if (span.begin <= blank.first && span.end >= blank.last) {
                column.persons += span.kind == KIND_PERSON;
                column.locations += span.kind == KIND_LOCATION;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell with any span, even a partial one, is left as the detector judged it.
        if (!detected[i] || !spans[i].empty())
            continue;
        const dlib::blank_range blank = dlib::trim_blank_range(cells[i].text);
        if (blank.first >= blank.last)
            continue;
        const column_votes& column = votes[cells[i].column];
        entity_kind kind = KIND_NONE;
        // Three hits in 6 filled cells suffice, three in 7 do not. With three persons and three
        // locations in 6 cells, person wins, being tested first.
        if (column.persons >= 3 && 2 * column.persons >= column.cells)
            kind = KIND_PERSON;
        else if (column.locations >= 3 && 2 * column.locations >= column.cells)
            kind = KIND_LOCATION;
        if (kind == KIND_NONE)
            continue;
        const std::string_view value = std::string_view(cells[i].text).substr(blank.first, blank.last - blank.first);
        // The column's vote is not enough by itself: the value must also look like a proper name.
        // The offsets refer to the untrimmed cell text.
        if (dlib::looks_like_proper_name(value))
            spans[i].push_back({blank.first, blank.last, kind, 0.8});
    }
}

std::string anonymize_delimited_table(document_job& job, std::string_view text, document_report& report,
                                      bool restore)
{
    // A nameless text is treated as .csv, which accepts a single record or irregular ones.
    const std::string name = job.name.empty() ? std::string(".csv") : job.name;
    char delimiter = dlib::imposed_columns_delimiter(text, job.imposed_column_names, name);
    if (delimiter == 0)
        delimiter = dlib::detect_delimiter(text, name);
    std::vector<csv_cell> cells;
    // On this path the split cells are ignored and the text is handled as one run, in the same
    // direction.
    if (delimiter == 0 || !dlib::split_csv_record(text, delimiter, cells)) {
        report.add_note(plain_text_table_note);
        report.format = "txt";
        return job.anonymize_text_run(text, report, restore);
    }
    if (!restore && job.detector == nullptr)
        throw dlib::error("anonymize_delimited_table(): a detector is required");

    std::vector<cell_state> states(cells.size());
    table_shape shape;
    // Needed in both directions, since restoring must also know which cells lie in imposed
    // columns.
    find_imposed_header(job, cells, states, shape);
    std::vector<std::pair<std::size_t, std::string>> changed;

    if (restore) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            std::string restored;
            // When restore_imposed_cell returns false, the cell is restored as ordinary text
            // below.
            if (states[i].imposed != KIND_NONE &&
                restore_imposed_cell(job, cells[i].text, states[i].imposed, report, restored)) {
                if (restored != cells[i].text)
                    changed.emplace_back(i, std::move(restored));
                continue;
            }
            if (cells[i].text.empty())
                continue;
            restored = job.anonymize_text_run(cells[i].text, report, true);
            if (restored != cells[i].text)
                changed.emplace_back(i, std::move(restored));
        }
        return write_table(text, delimiter, cells, changed);
    }

    // Runs after find_imposed_header, since it skips cells with an imposed kind, and before
    // set_hints, which reads its labels and column kinds.
    read_header(cells, states, shape);
    if (!shape.has_header)
        shape.column_kinds = gender_column_kinds(cells);
    set_hints(cells, states, shape);
    // The reset must come before learn_table; after it, what the table taught would be lost to the
    // search below.
    job.detector->reset_memory();
    learn_table(job, cells, states);

    // One cache serves the imposed cells of the whole table.
    imposed_substitute_cache cache;
    std::vector<bool> detected(cells.size(), false);
    std::vector<std::vector<detected_span>> spans(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const csv_cell& cell = cells[i];
        const cell_state& state = states[i];
        if (state.names_imposed_column)
            continue;
        if (state.imposed != KIND_NONE) {
            std::string fresh = substitute_imposed_cell(job, cell.text, state.imposed, report, cache);
            if (fresh != cell.text)
                changed.emplace_back(i, std::move(fresh));
            continue;
        }
        // A field label is a value only below the header in a column that
        // has a kind.
        if (state.label != KIND_NONE &&
            !(cell.row > shape.header_row && !shape.column_kinds.empty() &&
              shape.column_kinds[cell.column] != KIND_NONE))
            continue;
        // Marks the cells that may vote and receive spans; header names, labels and imposed cells
        // that were skipped above stay out.
        detected[i] = true;
        if (cell.text.empty())
            continue;
        ++report.text_runs;
        spans[i] = filter_spans(job, cell.text, job.detector->find_spans(cell.text, {KIND_NONE, state.hint}));
    }
    if (!shape.has_header)
        vote_column_kinds(cells, detected, spans);

    // A separate loop, because the votes may add spans once all cells have been searched.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!detected[i] || spans[i].empty())
            continue;
        for (const detected_span& span : spans[i])
            if (is_replaced_kind(job, span.kind))
                report.count(span.kind);
        std::string fresh = job.replace_spans(cells[i].text, spans[i], report);
        if (fresh != cells[i].text)
            changed.emplace_back(i, std::move(fresh));
    }
    // Imposed cells were added in the first loop and searched ones in the second, so the indices
    // may run 1, 4, 0, 3; write_table needs 0, 1, 3, 4.
    std::sort(changed.begin(), changed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return write_table(text, delimiter, cells, changed);
}
