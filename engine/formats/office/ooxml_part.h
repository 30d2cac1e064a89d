// The driver's record of one XML part of an Office package while it is
// protected or restored: its text and tokens, the stretches of raw text that
// may be rewritten (pieces), the texts that detection reads as one unit
// (paragraphs, made of runs that point back at pieces or at elements that
// stand for one character), and the byte-range edits that rebuild it.
#pragma once

#include "engine/formats/markup/xml_tokenizer.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    inline constexpr std::uint64_t ooxml_no_offset = static_cast<std::uint64_t>(-1);

    struct ooxml_text_piece
    {
        std::uint64_t begin = 0;  // raw text in the part's content, end exclusive
        std::uint64_t end = 0;
        std::uint64_t tag_end = ooxml_no_offset;  // just past the start tag's ">"; none for an attribute
        std::string text;                          // decoded
        bool is_attribute = false;
        bool may_preserve_space = false;  // a WordprocessingML "t"
        bool has_space_attribute = false;
        bool changed = false;
        std::string replacement;  // decoded
        std::uint32_t role = 0;   // 0 text, 1 formula or defined name, others set by attribute rules
    };

    struct ooxml_run
    {
        std::int32_t piece = -1;  // -1 for an element standing for a character
        std::uint64_t begin = 0;  // in the paragraph's text
        std::uint64_t end = 0;
        std::uint64_t source_begin = ooxml_no_offset;  // the element a tab, break or hyphen run stands for
        std::uint64_t source_end = ooxml_no_offset;
    };

    struct ooxml_paragraph
    {
        std::string text;
        std::vector<ooxml_run> runs;
        std::int32_t value_kind = 0;
        std::int32_t label_kind = 0;
        std::int32_t table = -1;
        std::int32_t row = -1;
        std::int32_t column = -1;
        bool is_body = true;  // false for deleted text and field instructions
        std::int32_t string_index = -1;
        std::vector<std::uint64_t> boundaries;  // offsets in text where a hyperlink, field, revision ... begins or ends

        void add_run(std::int32_t piece, std::string_view run_text, std::uint64_t source_begin,
                     std::uint64_t source_end);
    };

    struct ooxml_edit
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::string text;  // already escaped
        std::uint64_t order = 0;
    };

    // One cell of a worksheet or chart sheet as the walk read it.
    struct sheet_cell
    {
        std::int32_t row = 0;      // from the reference, from 1; 0 without a row
        std::int32_t column = -1;  // from the reference, "A" 0; -1 without letters or with more than three
        std::string type = "n";    // the raw "t" attribute
        std::int32_t style = 0;    // leading digits of "s"; -1 when it begins with no digit
        bool has_formula = false;
        std::uint64_t begin = 0;  // the whole "c" element
        std::uint64_t end = 0;
        std::uint64_t value_begin = 0;  // the raw text of "v"
        std::uint64_t value_end = 0;
        bool has_value = false;
        std::string value;               // decoded
        std::int32_t paragraph = -1;     // the paragraph of an inline string or a string result
        std::vector<std::pair<std::string, std::string>> attributes;  // name and raw value, in order
    };

    struct ooxml_part
    {
        std::string name;
        std::string content;
        std::vector<xml_token> tokens;
        std::vector<ooxml_text_piece> pieces;
        std::vector<ooxml_paragraph> paragraphs;
        std::vector<ooxml_edit> edits;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> removed_ranges;  // in document order
        std::string family;
        std::vector<sheet_cell> cells;
        std::map<std::int32_t, std::int32_t> column_kinds;
        std::int32_t header_row = -1;
        std::set<std::string> removed_shape_ids;
        std::map<std::string, std::uint64_t> counts;  // values this part added to the report, by kind name
    };

    // For each token: the closing end tag of a start tag (matched by nesting
    // alone), an empty tag's own index, -1 otherwise and for a start tag
    // never closed.
    std::vector<std::int64_t> element_ends(const std::vector<xml_token>& tokens);

    // The piece of an element's text between token i and its end token e
    // (-1: no end, an empty piece).
    std::int32_t add_element_text_piece(ooxml_part& part, std::size_t i, std::int64_t e, bool may_preserve_space);
    std::int32_t add_attribute_text_piece(ooxml_part& part, const xml_attribute& attribute, std::uint32_t role);

    // A paragraph holding one value: the element's text (nothing without an
    // end token or with an empty text) or an attribute's.
    void add_value_paragraph(ooxml_part& part, std::size_t i, std::int64_t e, std::int32_t value_kind);
    void add_attribute_value_paragraph(ooxml_part& part, const xml_attribute& attribute, std::int32_t value_kind);
    void add_formula_piece(ooxml_part& part, std::size_t i, std::int64_t e);

    void add_edit(ooxml_part& part, std::uint64_t begin, std::uint64_t end, std::string text);

    // True when a removed range covers [begin, end).
    bool inside_removed_range(const ooxml_part& part, std::uint64_t begin, std::uint64_t end);

    // The content with its edits applied: sorted by begin, an insertion
    // before a replacement at one place, then the larger end, then the
    // earlier edit; one that begins inside an applied one or reaches out of
    // the content is dropped.
    std::string apply_part_edits(const ooxml_part& part);
}
