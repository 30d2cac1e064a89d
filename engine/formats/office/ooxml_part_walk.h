// What one walk over the tokens of an XML part keeps while it runs: the
// namespaces in force, the open elements, paragraphs and tables, and the
// state of the spreadsheet, comment and generic rules; with the operations
// the rules share to open paragraphs and to take elements out.
#pragma once

#include "engine/formats/markup/xml_namespace_scope.h"
#include "engine/formats/office/ooxml_part.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    struct open_paragraph
    {
        std::int32_t body = -1;  // indexes in the part's paragraphs, -1 until the first text of the kind
        std::int32_t deleted = -1;
        std::int32_t instruction = -1;
        std::int32_t table = -1;
        std::int32_t row = -1;
        std::int32_t column = -1;
    };

    struct open_table
    {
        std::int32_t number = 0;
        std::int32_t row = -1;
        std::int32_t column = -1;
    };

    enum class paragraph_kind : std::int32_t
    {
        body = 0,
        deleted = 1,
        instruction = 2,
    };

    struct ooxml_walk_state
    {
        xml_namespace_scope scope;
        std::vector<std::pair<std::string, std::string>> open_elements;  // namespace and local name
        std::vector<open_paragraph> paragraphs;
        std::vector<open_table> tables;
        std::int32_t table_counter = 0;
        // Spreadsheet, comment and generic rules.
        std::int32_t item_paragraph = -1;
        std::int32_t phonetic_paragraph = -1;
        std::int32_t item_counter = 0;
        bool in_phonetic_run = false;
        std::int32_t comment_paragraph = -1;
        bool element_seen = false;
    };

    // The open paragraph's paragraph of the kind, made on first use.
    ooxml_paragraph& paragraph_of_kind(ooxml_part& part, open_paragraph& open, paragraph_kind kind);

    // The current length of each of the open paragraph's texts recorded as a
    // boundary, once.
    void add_paragraph_boundary(ooxml_part& part, const open_paragraph& open);

    // The element from token i to its end token e replaced by the text and
    // recorded as removed; its namespace frame is closed. Gives the index to
    // go on with.
    std::size_t remove_element(ooxml_part& part, ooxml_walk_state& state, std::size_t i, std::int64_t e,
                               std::string replacement);

    // The entity kind announced by a field label.
    std::int32_t label_kind_of(std::string_view text);
}
