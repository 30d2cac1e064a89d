/*
 * Walks the tokens of one part in a single pass, gathers its texts into pieces and paragraphs, and
 * later turns changed pieces into edits. walk_part keeps namespaces, open elements, tables and
 * paragraphs on stacks in ooxml_walk_state; an opening tag goes to the element rules first and,
 * unless they take it, to the gatherer of the part's family. End tags go to the closer of the same
 * family, which pops what the gatherer pushed. write_changed_pieces relies on the pieces and
 * removed ranges that the walk left behind. The content itself is never altered here, only edits
 * against it are recorded.
 */
#include "engine/formats/office/ooxml_part_walk.h"

#include "engine/detect/labels/field_labels.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/office/ooxml_anonymizer.h"
#include "engine/formats/office/ooxml_date_shift.h"
#include "engine/interface/document_report.h"

#include <array>
#include <algorithm>

namespace dlib
{
    namespace
    {
        template <std::size_t N>
        bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept
        {
            return std::find(names.begin(), names.end(), name) != names.end();
        }

        // Elements whose start and end cut a Word paragraph's text for the
        // paragraph rewrite: links, fields, revisions, content controls.
        bool is_word_boundary_element(std::string_view local) noexcept
        {
            static constexpr std::array<std::string_view, 11> names = {
                "hyperlink", "fldSimple", "ins", "del", "moveFrom", "moveTo", "sdt", "smartTag", "customXml", "bdo", "dir"};
            return is_one_of(local, names);
        }

        // An empty tag is its own end token, so it gives its own end; a start tag that is never
        // closed does too, which limits the range to the tag alone.
        std::uint64_t element_end_offset(const ooxml_part& part, std::size_t i, std::int64_t e)
        {
            return e >= 0 ? part.tokens[static_cast<std::size_t>(e)].end : part.tokens[i].end;
        }

        // Row and column start at -1 so that the first row and the first cell count up to 0. The
        // number comes from a counter that does not go down when a table closes, so a nested or
        // later table gets a new one.
        void push_table(ooxml_walk_state& state)
        {
            state.tables.push_back({state.table_counter++, -1, -1});
        }

        // The column goes back to -1 so that the first cell of the new row becomes column 0. Only
        // the innermost table moves, which leaves the position in an outer table untouched while a
        // nested one is read.
        void next_row(ooxml_walk_state& state)
        {
            if (state.tables.empty())
                return;
            ++state.tables.back().row;
            state.tables.back().column = -1;
        }

        void next_cell(ooxml_walk_state& state)
        {
            if (!state.tables.empty())
                ++state.tables.back().column;
        }

        // The position is copied from the innermost open table and stays fixed for this paragraph.
        // Paragraphs form a stack because one can sit inside another, as in a text box; the inner
        // one then gathers its own text and the outer one goes on afterwards.
        void push_paragraph(ooxml_walk_state& state)
        {
            open_paragraph open;
            if (!state.tables.empty()) {
                open.table = state.tables.back().number;
                open.row = state.tables.back().row;
                open.column = state.tables.back().column;
            }
            state.paragraphs.push_back(open);
        }

        // The table and paragraph elements Word and DrawingML share; true
        // when the tag was one of them.
        bool open_table_or_paragraph(ooxml_walk_state& state, bool start, std::string_view local)
        {
            // Tables and paragraphs are pushed for start tags only: an empty tag has no end tag
            // that would pop the entry again. Rows and cells push nothing, so an empty one is
            // counted too and the indexes of those after it stay right.
            if (local == "tbl" && start)
                push_table(state);
            else if (local == "tr")
                next_row(state);
            else if (local == "tc")
                next_cell(state);
            else if (local == "p" && start)
                push_paragraph(state);
            else
                return false;
            return true;
        }

        // Row and cell ends need no work, because the next opening tag moves the position on. An
        // end without a matching entry on the stack leaves the stack alone but still counts as
        // handled.
        bool close_table_or_paragraph(ooxml_walk_state& state, std::string_view local)
        {
            if (local == "p") {
                if (!state.paragraphs.empty())
                    state.paragraphs.pop_back();
            } else if (local == "tbl") {
                if (!state.tables.empty())
                    state.tables.pop_back();
            } else {
                return false;
            }
            return true;
        }

        // The piece has to be added first, since the run stores its index. An element with no text
        // still gets a piece and a run of length zero, and it opens the paragraph of its kind if
        // there was none.
        void add_piece_run(ooxml_part& part, open_paragraph& open, paragraph_kind kind, std::size_t i, std::int64_t e,
                           bool may_preserve_space)
        {
            const std::int32_t piece = add_element_text_piece(part, i, e, may_preserve_space);
            const std::string text = part.pieces[static_cast<std::size_t>(piece)].text;
            paragraph_of_kind(part, open, kind).add_run(piece, text, ooxml_no_offset, ooxml_no_offset);
        }

        // Piece -1 marks text that has no raw text to rewrite; begin and end give the element it
        // stands for, in the part's content.
        void add_element_run(ooxml_part& part, open_paragraph& open, std::string_view text, std::uint64_t begin,
                             std::uint64_t end)
        {
            paragraph_of_kind(part, open, paragraph_kind::body).add_run(-1, text, begin, end);
        }

        void gather_word(ooxml_part& part, ooxml_walk_state& state, std::size_t i,
                         const std::vector<std::int64_t>& ends, const std::string& ns, std::string_view local)
        {
            if (!is_wordprocessingml_namespace(ns))
                return;
            const bool start = part.tokens[i].kind == xml_token_kind::start_tag;
            // Table and paragraph tags are dealt with before the check for an open paragraph,
            // because they are what opens one. Any other element outside a paragraph is ignored.
            if (open_table_or_paragraph(state, start, local) || state.paragraphs.empty())
                return;
            // A fldChar counts as a boundary as an empty tag too, since it is a mark between runs
            // and encloses no text. The other boundary elements matter only when they have
            // content, and close_word then records their end.
            if ((start && is_word_boundary_element(local)) || local == "fldChar") {
                add_paragraph_boundary(part, state.paragraphs.back());
            } else if (start && (local == "t" || local == "delText" || local == "instrText" || local == "delInstrText")) {
                const paragraph_kind kind = local == "t"         ? paragraph_kind::body
                                            : local == "delText" ? paragraph_kind::deleted
                                                                 : paragraph_kind::instruction;
                // Deleted text and field instructions go to paragraphs of their own, so the body
                // text reads as if they were not there. Only "t" may later be given xml:space.
                add_piece_run(part, state.paragraphs.back(), kind, i, ends[i], local == "t");
            } else if (!state.open_elements.empty() && state.open_elements.back().second == "r" &&
                       state.open_elements.back().first == ns) {
                const std::uint64_t begin = part.tokens[i].begin;
                const std::uint64_t end = element_end_offset(part, i, ends[i]);
                if (local == "tab")
                    add_element_run(part, state.paragraphs.back(), "\t", begin, end);
                else if (local == "br" || local == "cr")
                    add_element_run(part, state.paragraphs.back(), "\n", begin, end);
                else if (local == "noBreakHyphen")
                    add_element_run(part, state.paragraphs.back(), "-", begin, end);
                else if (local == "sym")
                    add_element_run(part, state.paragraphs.back(), " ", ooxml_no_offset, ooxml_no_offset);
            }
        }

        // The names come from the stack of open elements, not from the end tag. The end of a link,
        // field or revision is recorded while its paragraph is still open, so that the text
        // gathered so far marks the place.
        void close_word(ooxml_part& part, ooxml_walk_state& state, const std::string& ns, std::string_view local)
        {
            if (!is_wordprocessingml_namespace(ns) || close_table_or_paragraph(state, local))
                return;
            if (!state.paragraphs.empty() && is_word_boundary_element(local))
                add_paragraph_boundary(part, state.paragraphs.back());
        }

        void gather_slide(ooxml_part& part, ooxml_walk_state& state, std::size_t i,
                          const std::vector<std::int64_t>& ends, const std::string& ns, std::string_view local)
        {
            if (!is_drawingml_namespace(ns))
                return;
            const bool start = part.tokens[i].kind == xml_token_kind::start_tag;
            if (open_table_or_paragraph(state, start, local) || state.paragraphs.empty())
                return;
            if (local == "fld" && start) {
                add_paragraph_boundary(part, state.paragraphs.back());
            } else if (local == "t" && start) {
                add_piece_run(part, state.paragraphs.back(), paragraph_kind::body, i, ends[i], false);
            } else if (local == "br") {
                add_element_run(part, state.paragraphs.back(), "\n", part.tokens[i].begin,
                                element_end_offset(part, i, ends[i]));
            }
        }

        void close_slide(ooxml_part& part, ooxml_walk_state& state, const std::string& ns, std::string_view local)
        {
            if (!is_drawingml_namespace(ns) || close_table_or_paragraph(state, local))
                return;
            if (local == "fld" && !state.paragraphs.empty())
                add_paragraph_boundary(part, state.paragraphs.back());
        }
    }

    ooxml_paragraph& paragraph_of_kind(ooxml_part& part, open_paragraph& open, paragraph_kind kind)
    {
        // The reference points into the open paragraph, so the assignment below stores the new
        // index there for later calls. Paragraphs are created in the order in which their first
        // text appears, and a "p" without text or character elements creates none.
        std::int32_t& index = kind == paragraph_kind::body      ? open.body
                              : kind == paragraph_kind::deleted ? open.deleted
                                                                : open.instruction;
        if (index < 0) {
            ooxml_paragraph paragraph;
            paragraph.table = open.table;
            paragraph.row = open.row;
            paragraph.column = open.column;
            paragraph.is_body = kind == paragraph_kind::body;
            part.paragraphs.push_back(std::move(paragraph));
            index = static_cast<std::int32_t>(part.paragraphs.size() - 1);
        }
        // The reference holds only until another paragraph is added to the part, because the
        // vector may then move its elements.
        return part.paragraphs[static_cast<std::size_t>(index)];
    }

    void add_paragraph_boundary(ooxml_part& part, const open_paragraph& open)
    {
        // A kind without a paragraph yet is skipped, so a link that comes before the first text
        // records no start. For "See ", a link "here" and ".", the body gets the boundaries 4 and
        // 8.
        for (const std::int32_t index : {open.body, open.deleted, open.instruction}) {
            if (index < 0)
                continue;
            ooxml_paragraph& paragraph = part.paragraphs[static_cast<std::size_t>(index)];
            const std::uint64_t at = paragraph.text.size();
            // Comparing with the last boundary is enough to avoid duplicates, because the text
            // only grows and the offsets therefore never go down.
            if (paragraph.boundaries.empty() || paragraph.boundaries.back() != at)
                paragraph.boundaries.push_back(at);
        }
    }

    // Meant for an element that walk_part has just pushed on the namespace scope but not yet added
    // to open_elements. The walk jumps over the end tag, which would otherwise have closed the
    // frame, so it is closed here. Since the walk goes on behind the element, ranges are appended
    // in document order, as inside_removed_range needs. Without an end token only the start tag is
    // removed and the walk goes on with the next token.
    std::size_t remove_element(ooxml_part& part, ooxml_walk_state& state, std::size_t i, std::int64_t e,
                               std::string replacement)
    {
        const std::uint64_t begin = part.tokens[i].begin;
        const std::uint64_t end = element_end_offset(part, i, e);
        add_edit(part, begin, end, std::move(replacement));
        part.removed_ranges.emplace_back(begin, end);
        state.scope.pop();
        return e >= 0 ? static_cast<std::size_t>(e) + 1 : i + 1;
    }

    std::int32_t label_kind_of(std::string_view text)
    {
        return field_label_kind(normalize_field_label(text));
    }

    // The ends must come from element_ends over the same tokens, as they are looked up by token
    // index. The content must not change during the walk, because a view of it is used throughout.
    void ooxml_anonymizer::walk_part(ooxml_part& part, const std::vector<std::int64_t>& ends)
    {
        ooxml_walk_state state;
        const std::string_view content = part.content;
        const bool word = part.family == "wml";
        const bool slide = part.family == "pml";
        for (std::size_t i = 0; i < part.tokens.size(); ++i) {
            const xml_token& token = part.tokens[i];
            switch (token.kind) {
            case xml_token_kind::start_tag:
            case xml_token_kind::empty_tag: {
                // The frame is pushed before the name is resolved, since a namespace declared on a
                // tag already applies to that tag.
                state.scope.push(content, token);
                const std::string ns = state.scope.namespace_of(token.name, false);
                const std::string_view local = xml_local_name(token.name);
                std::size_t next = i + 1;
                // When a rule takes the element, nothing is gathered from it and it is not added
                // to open_elements, so the rule must leave the namespace scope balanced, as
                // remove_element does. The loop adds one to i, hence next - 1: to go on with token
                // 8, i is set to 7.
                if (apply_element_rules(part, state, i, ends, ns, local, next)) {
                    i = next - 1;
                    break;
                }
                gather_attribute_values(part, i, ns, local);
                if (word) {
                    gather_word(part, state, i, ends, ns, local);
                } else if (slide) {
                    gather_slide(part, state, i, ends, ns, local);
                } else {
                    gather_workbook_values(part, state, i, ends, ns, local);
                }
                // The family rules may also take the element and move the walk on, under the same
                // terms as the element rules above.
                if (!word && !slide && gather_family_values(part, state, i, ends, ns, local, next)) {
                    i = next - 1;
                    break;
                }
                // An empty tag gets no end tag token, so its frame is closed at once. A start tag
                // is remembered with its resolved namespace, which its end tag reads back later.
                if (token.kind == xml_token_kind::empty_tag)
                    state.scope.pop();
                else
                    state.open_elements.emplace_back(ns, std::string(local));
                break;
            }
            case xml_token_kind::end_tag:
                if (!state.open_elements.empty()) {
                    // The pair is moved out before pop_back destroys the entry; the closers need
                    // both names after that.
                    const auto [ns, local] = std::move(state.open_elements.back());
                    state.open_elements.pop_back();
                    if (word)
                        close_word(part, state, ns, local);
                    else if (slide)
                        close_slide(part, state, ns, local);
                    else {
                        close_workbook_element(part, state, local);
                        close_family_element(part, state, ns, local);
                    }
                }
                state.scope.pop();
                break;
            case xml_token_kind::text:
                gather_family_text(part, state, i, ends);
                break;
            default:
                break;
            }
        }
    }

    void ooxml_anonymizer::write_changed_pieces(ooxml_part& part)
    {
        // A piece inside a removed element is skipped, because the edit that removes the element
        // already replaces those bytes.
        for (const ooxml_text_piece& piece : part.pieces) {
            if (!piece.changed || inside_removed_range(part, piece.begin, piece.end))
                continue;
            // What the change leaves alone keeps its bytes (a "&quot;" stays
            // one), so that restoration gives the part back as it was.
            const bool in_content = piece.begin <= piece.end && piece.end <= part.content.size();
            const std::string_view raw =
                in_content ? std::string_view(part.content).substr(piece.begin, piece.end - piece.begin) : std::string_view();
            add_edit(part, piece.begin, piece.end, xml_rewrite_escaped(raw, piece.replacement, piece.is_attribute));
            if (piece.is_attribute)
                continue;
            const std::string& r = piece.replacement;
            // XML readers such as Word may drop spaces at the ends of a "t" without
            // xml:space="preserve". The attribute goes in as an edit of length zero just before
            // the ">": for a start tag <w:t> at 100 to 105, tag_end is 105 and the insertion is at
            // 104, outside the range of the text edit. A tag_end of 0 is ruled out because
            // subtracting 1 would wrap around.
            if (!r.empty() && (r.front() == ' ' || r.back() == ' ') && piece.may_preserve_space &&
                !piece.has_space_attribute && piece.tag_end != 0 && piece.tag_end != ooxml_no_offset)
                add_edit(part, piece.tag_end - 1, piece.tag_end - 1, " xml:space=\"preserve\"");
        }
    }

    // The value is decoded, shifted in place and escaped again, as an edit of its own without a
    // piece. A value that shift_date_value turns down keeps its bytes and is not counted in the
    // report.
    void ooxml_anonymizer::shift_date_attribute(ooxml_part& part, const xml_attribute& attribute)
    {
        if (!shift_dates)
            return;
        std::string value = xml_unescape(
            std::string_view(part.content).substr(attribute.value_begin, attribute.value_end - attribute.value_begin));
        if (!shift_date_value(value, true))
            return;
        add_edit(part, attribute.value_begin, attribute.value_end, xml_escape_attribute(value));
        ++report.dates_shifted;
    }
}
