// The small functions every XML writer of the engine shares: decoding of
// references, escaping for character data and attribute values, conversion
// of a UTF-16 part to UTF-8 and the local part of a qualified name. They
// look at ASCII bytes only and never fail on content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // The five predefined entities and character references decoded in one
    // pass; nothing else (no other named entity) is expanded. A reference
    // that does not decode stays as written.
    std::string xml_unescape(std::string_view text);

    // The code point of a character reference body ("#65", "#x41"): leading
    // zeros skipped, at most 8 significant digits, a Unicode scalar value
    // from 1. False for anything else.
    bool decode_character_reference(std::string_view body, std::uint32_t& code_point) noexcept;

    // The offset of the ";" that ends the reference whose "&" stands at amp,
    // no further than max_reach bytes past it; npos when the end of the
    // text, another "&" or, with stop_at_lt, a "<" comes first.
    std::size_t reference_end(std::string_view text, std::size_t amp, std::size_t max_reach, bool stop_at_lt) noexcept;

    // The raw character data or attribute value raw rewritten so that it
    // decodes to replacement: the bytes before and after what changed stay
    // as written (references included), only the changed middle is escaped
    // anew (as an attribute value when attribute; as character data with
    // quotes and apostrophes as references where raw writes them so). Raw
    // text holding markup (a comment, CDATA) is escaped anew as a whole.
    std::string xml_rewrite_escaped(std::string_view raw, std::string_view replacement, bool attribute);

    // & < > escaped, everything else copied.
    std::string xml_escape_text(std::string_view text);

    // & < > " ' tab, line feed and carriage return escaped.
    std::string xml_escape_attribute(std::string_view text);

    // A UTF-16 part (with its byte-order mark, or starting with "<" and a
    // zero byte) in UTF-8, its XML declaration then naming "UTF-8"; any other
    // input unchanged. An unpaired surrogate becomes U+FFFD, an odd final
    // byte is dropped.
    std::string xml_to_utf8(std::string_view bytes);

    // The part after the first colon, or the whole name.
    std::string_view xml_local_name(std::string_view name) noexcept;
}
