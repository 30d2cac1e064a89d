// A flat XML tokenizer for writers that rewrite documents in place: the
// tokens cover the input from its first byte to its last without gap or
// overlap and hold byte offsets, not copies, so a writer copies the bytes of
// every token it leaves alone and splices new text only where it changes
// something. Strict where a writer could corrupt the document (names,
// quotes, terminators), lenient elsewhere: nesting, duplicate attributes
// and the characters of names are not checked.
//
// Nothing is expanded: a document type declaration is one opaque token, so
// no entity it declares is ever defined, expanded or fetched.
#pragma once

#include "engine/interface/engine_errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    enum class xml_token_kind : std::int32_t
    {
        start_tag = 0,
        end_tag = 1,
        empty_tag = 2,  // closed by "/>"
        text = 3,
        cdata = 4,
        comment = 5,
        processing_instruction = 6,
        declaration = 7,  // any other "<!" construct, a document type declaration say
    };

    struct xml_attribute
    {
        std::string name;             // as written, prefix included
        std::uint64_t value_begin = 0;  // just past the opening quote
        std::uint64_t value_end = 0;    // at the closing quote; the raw value is not decoded
    };

    struct xml_token
    {
        xml_token_kind kind = xml_token_kind::text;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;  // the next token begins here
        // The content between "<![CDATA[" and "]]>" of a cdata token; for
        // every other kind the same as begin and end.
        std::uint64_t inner_begin = 0;
        std::uint64_t inner_end = 0;
        std::string name;  // of a tag, as written (an end tag's without its "/")
        std::vector<xml_attribute> attributes;  // of start and empty tags
    };

    // The tokens of the document in order; none for an empty input. Raises
    // xml_error "xml_tokenize(): ..." naming what is unterminated or
    // malformed.
    std::vector<xml_token> xml_tokenize(std::string_view text);
}
