// Decoding the references of HTML text and attribute values with a table of
// named entities, optionally reporting for every decoded byte the offset in
// the raw text of the item that produced it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    struct html_entity
    {
        std::string_view name;
        std::uint32_t code_point = 0;
    };

    // The 76 named entities that decode, in table order.
    const std::vector<html_entity>& html_entity_table();

    // The code point of an entity name, exactly as written; false when the
    // table has no such name.
    bool find_html_entity(std::string_view name, std::uint32_t& code_point);

    // The text with its character references and table entities decoded.
    // With map, map[i] is the raw offset of the plain byte or whole reference
    // that gave decoded byte i, and its last entry the raw length.
    std::string html_unescape(std::string_view text, std::vector<std::uint64_t>* map = nullptr);
}
