// Reading markup as browsers do: the test that picks the HTML reading, and
// a tokenizer that accepts any bytes (void elements, unquoted and valueless
// attributes, the raw text of script and style elements, unclosed
// constructs) and gives the same token records as xml_tokenize, covering the
// input without gap or overlap, with no two text tokens in a row.
#pragma once

#include "engine/formats/markup/xml_tokenizer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // How far the HTML test looks into a document.
    inline constexpr std::size_t html_test_bytes = 4096;

    // True when the first 4,096 bytes, ASCII lower-cased, hold
    // "<!doctype html", "<html", "<svg" or the XHTML namespace name.
    bool is_html_markup(std::string_view text);

    // A-Z made a-z; no other byte changes.
    std::string lower_ascii(std::string_view text);

    // The tokens of any bytes; never fails on content.
    std::vector<xml_token> html_tokenize(std::string_view text);

    // Adds [a, b) as text: nothing when empty, the last token extended when
    // it is a text token ending at a, else a new text token.
    void append_text_token(std::vector<xml_token>& tokens, std::uint64_t a, std::uint64_t b);
}
