/*
 * Prepares a document for rewriting on top of the reader. Construction walks the pages into
 * records and lays out their text; prepare then matches the edits to that data, finds scanned
 * pages, rewrites the text operators and, if asked, describes pictures. Page and run indices from
 * the walk tie these tables together. The index of shown strings points into the records, so their
 * operator lists must not be reallocated while it is in use.
 */
#include "engine/formats/pdf/pdf_rewriter.h"

#include <cstdint>

namespace dlib::pdf_impl
{
    pdf_rewriter::pdf_rewriter(const std::string& bytes, const std::vector<text_edit>& text_edits, rewrite_counters* c,
                               const picture_function& pictures, info_edits edits)
        : pdf_rewriter(bytes)
    {
        prepare(text_edits, c, pictures, std::move(edits));
    }

    pdf_rewriter::pdf_rewriter(const std::string& bytes, const limits::document_caps& c) : pdf_reader(bytes), caps(c)
    {
        walk = document_walk(*this, &records, &page_entries, caps);
        // Needs the finished walk, and fills the glyph maps that line_of_run reads later.
        layout_runs = layout_pages(walk, &run_glyph_maps);
    }

    void pdf_rewriter::prepare(const std::vector<text_edit>& text_edits, rewrite_counters* c, const picture_function& pictures,
                               info_edits edits)
    {
        counters = c;
        info = std::move(edits);
        // Comes before the edits are distributed, so the index is complete by then.
        index_shown_strings();
        distribute_text_edits(text_edits);
        find_scanned_pages();
        rewrite_text_operators();
        if (pictures) describe_pictures(pictures);
    }

    void pdf_rewriter::index_shown_strings()
    {
        shown_string_of_run.assign(walk.pages.size(), {});
        for (std::size_t p = 0; p < walk.pages.size(); ++p) shown_string_of_run[p].assign(walk.pages[p].runs.size(), nullptr);
        for (const text_operator_record& op : records.text_operators) {
            if (op.page_index >= shown_string_of_run.size()) continue;
            auto& slots = shown_string_of_run[op.page_index];
            for (const shown_string_record& shown : op.shown)
                if (shown.run < slots.size() && !slots[shown.run]) slots[shown.run] = &shown;
        }
    }

    void pdf_rewriter::find_scanned_pages()
    {
        scanned_pages.assign(walk.pages.size(), false);
        std::vector<int> state(walk.pages.size(), 0);
        for (const text_operator_record& op : records.text_operators) {
            if (op.page_index >= state.size()) continue;
            int& s = state[op.page_index];
            // State 0 is no text, 1 only text in modes 3 and 7, which paint nothing, and 2 some
            // painted text. State 2 sticks: modes 3, 0, 3 give 1, 2, 2.
            for (const shown_string_record& shown : op.shown)
                s = (s == 2 || (shown.render_mode != 3 && shown.render_mode != 7)) ? 2 : 1;
        }
        for (std::size_t p = 0; p < state.size(); ++p)
            if (state[p] == 1 && walk.pages[p].images != 0) {
                scanned_pages[p] = true;
                if (counters) ++counters->scanned_pages_drawn;
            }
    }

    // Inverts the glyph maps on the first call, from layout runs to the text runs they contain,
    // and answers later calls from the table. The result is -1 for an index out of range or a run
    // in no layout line.
    std::int64_t pdf_rewriter::line_of_run(std::uint64_t page, std::uint64_t run)
    {
        if (run_line.size() != walk.pages.size()) {
            run_line.assign(walk.pages.size(), {});
            for (std::size_t p = 0; p < walk.pages.size(); ++p) {
                run_line[p].assign(walk.pages[p].runs.size(), -1);
                if (p >= run_glyph_maps.size() || p >= layout_runs.size()) continue;
                const auto& map = run_glyph_maps[p].runs;
                for (std::size_t k = 0; k < map.size() && k < layout_runs[p].size(); ++k)
                    for (const auto& [text_run, offset] : map[k])
                        if (text_run < run_line[p].size()) run_line[p][text_run] = static_cast<std::int64_t>(layout_runs[p][k].line);
            }
        }
        if (page >= run_line.size() || run >= run_line[page].size()) return -1;
        return run_line[page][run];
    }
}
