/*
 * Builds the record of one XML part and rebuilds its text from it. Text from elements and
 * attribute values becomes pieces, runs join pieces into paragraphs, and changes are collected as
 * byte-range edits that apply_part_edits turns into a new string. Offsets in pieces, edits and
 * removed ranges all refer to the unedited content, so that string and its tokens have to stay as
 * they are until the edits are applied. Pieces are passed around by index, because the vector that
 * holds them grows.
 */
#include "engine/formats/office/ooxml_part.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/interface/text_runs.h"

#include <algorithm>

namespace dlib
{
    // The run's range is the text length before and after the append, so runs follow each other
    // without gaps: "cde" added to "ab" gets begin 2 and end 5. An empty run_text still leaves a
    // run, with begin equal to end.
    void ooxml_paragraph::add_run(std::int32_t piece, std::string_view run_text, std::uint64_t source_begin,
                                  std::uint64_t source_end)
    {
        ooxml_run run;
        run.piece = piece;
        run.begin = text.size();
        text += run_text;
        run.end = text.size();
        run.source_begin = source_begin;
        run.source_end = source_end;
        runs.push_back(run);
    }

    // A stack of open start tags pairs each end tag with the innermost one still open. The tokens
    // of <a><b/></a> give 2, 1, -1; an end tag with nothing open is passed over.
    std::vector<std::int64_t> element_ends(const std::vector<xml_token>& tokens)
    {
        std::vector<std::int64_t> ends(tokens.size(), -1);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            switch (tokens[i].kind) {
            case xml_token_kind::start_tag:
                open.push_back(i);
                break;
            case xml_token_kind::empty_tag:
                ends[i] = static_cast<std::int64_t>(i);
                break;
            case xml_token_kind::end_tag:
                if (!open.empty()) {
                    ends[open.back()] = static_cast<std::int64_t>(i);
                    open.pop_back();
                }
                break;
            default:
                break;
            }
        }
        return ends;
    }

    std::int32_t add_element_text_piece(ooxml_part& part, std::size_t i, std::int64_t e, bool may_preserve_space)
    {
        const xml_token& start = part.tokens[i];
        ooxml_text_piece piece;
        piece.begin = piece.tag_end = start.end;
        // Without a usable end token the piece stays zero bytes long, just behind the start tag.
        piece.end = piece.begin;
        if (e >= 0 && static_cast<std::size_t>(e) < part.tokens.size()) {
            piece.end = part.tokens[static_cast<std::size_t>(e)].begin;
            const std::string_view content = part.content;
            // Text inside nested elements is joined in as well, while the tags between add
            // nothing. CDATA content is taken as it stands, because entities have no meaning
            // there. The raw range from begin to end still spans all of this, markup included.
            for (std::size_t k = i + 1; k < static_cast<std::size_t>(e); ++k) {
                const xml_token& t = part.tokens[k];
                if (t.kind == xml_token_kind::text)
                    piece.text += xml_unescape(content.substr(t.begin, t.end - t.begin));
                else if (t.kind == xml_token_kind::cdata)
                    piece.text += content.substr(t.inner_begin, t.inner_end - t.inner_begin);
            }
        }
        piece.has_space_attribute = std::any_of(start.attributes.begin(), start.attributes.end(),
                                                [](const xml_attribute& a) { return a.name == "xml:space"; });
        piece.may_preserve_space = may_preserve_space;
        part.pieces.push_back(std::move(piece));
        return static_cast<std::int32_t>(part.pieces.size() - 1);
    }

    std::int32_t add_attribute_text_piece(ooxml_part& part, const xml_attribute& attribute, std::uint32_t role)
    {
        ooxml_text_piece piece;
        piece.begin = attribute.value_begin;
        piece.end = attribute.value_end;
        piece.text = xml_unescape(std::string_view(part.content).substr(attribute.value_begin,
                                                                         attribute.value_end - attribute.value_begin));
        piece.is_attribute = true;
        // An attribute value has no start tag of its own to carry xml:space, so it counts as
        // having one already.
        piece.has_space_attribute = true;
        piece.role = role;
        part.pieces.push_back(std::move(piece));
        return static_cast<std::int32_t>(part.pieces.size() - 1);
    }

    namespace
    {
        // The piece is already in the part when this runs; an empty text only keeps it from
        // getting a paragraph. The reference to its text stays valid because nothing below adds a
        // piece.
        void add_single_value(ooxml_part& part, std::int32_t piece, std::int32_t value_kind)
        {
            const std::string& text = part.pieces[static_cast<std::size_t>(piece)].text;
            if (text.empty())
                return;
            ooxml_paragraph paragraph;
            paragraph.value_kind = value_kind;
            paragraph.add_run(piece, text, ooxml_no_offset, ooxml_no_offset);
            part.paragraphs.push_back(std::move(paragraph));
        }
    }

    void add_value_paragraph(ooxml_part& part, std::size_t i, std::int64_t e, std::int32_t value_kind)
    {
        if (e == -1)
            return;
        add_single_value(part, add_element_text_piece(part, i, e, false), value_kind);
    }

    void add_attribute_value_paragraph(ooxml_part& part, const xml_attribute& attribute, std::int32_t value_kind)
    {
        add_single_value(part, add_attribute_text_piece(part, attribute, 0), value_kind);
    }

    // No paragraph is made, so the formula's text stays out of part.paragraphs and only its role
    // tells the piece from others.
    void add_formula_piece(ooxml_part& part, std::size_t i, std::int64_t e)
    {
        if (e == -1)
            return;
        part.pieces[static_cast<std::size_t>(add_element_text_piece(part, i, e, false))].role = 1;
    }

    void add_edit(ooxml_part& part, std::uint64_t begin, std::uint64_t end, std::string text)
    {
        // The order is the number of edits before this one, which lets edits at the same place
        // keep the sequence in which they were added.
        part.edits.push_back({begin, end, std::move(text), part.edits.size()});
    }

    bool inside_removed_range(const ooxml_part& part, std::uint64_t begin, std::uint64_t end)
    {
        // The removed range with the greatest begin not above begin.
        const auto after = std::upper_bound(part.removed_ranges.begin(), part.removed_ranges.end(), begin,
                                            [](std::uint64_t b, const auto& range) { return b < range.first; });
        if (after == part.removed_ranges.begin())
            return false;
        const auto& range = *(after - 1);
        return range.first <= begin && end <= range.second;
    }

    std::string apply_part_edits(const ooxml_part& part)
    {
        std::vector<text_replacement> replacements;
        replacements.reserve(part.edits.size());
        for (const ooxml_edit& edit : part.edits)
            replacements.push_back({edit.begin, edit.end, edit.text, edit.order});
        return apply_span_replacements(replacements, part.content);
    }
}
