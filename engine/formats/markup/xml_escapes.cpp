/*
 * Converts between the escaped form of markup text and plain UTF-8, in both directions. Reading
 * finds the ";" that closes a reference, decodes the five predefined names or a number, and leaves
 * whatever does not decode as it stands. Writing runs each character through an escape table, one
 * for character data and a wider one for attribute values. Rewriting joins the two: it decodes the
 * raw text with the same reader, compares it with the new text and escapes just the part that
 * differs. A separate step turns UTF-16 input into UTF-8. Nothing is kept between calls.
 */
#include "engine/formats/markup/xml_escapes.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <vector>

namespace dlib
{
    namespace
    {
        // The farthest a ";" may stand after its "&".
        constexpr std::size_t max_reference_reach = 64;
        // Counted after leading zeros are dropped. Eight hexadecimal digits reach at most
        // FFFFFFFF, so the 64-bit sum in decode_character_reference cannot overflow.
        constexpr std::size_t max_reference_digits = 8;

        // Returns -1 for a character that is no digit in the chosen base;
        // decode_character_reference relies on this to refuse a body before it computes anything.
        int digit_value(char c, bool hex) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (hex && c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Matches the name between "&" and ";" exactly, so "AMP" is refused. c is written only
        // when the result is true.
        bool predefined_entity(std::string_view body, char& c) noexcept
        {
            if (body == "amp")
                c = '&';
            else if (body == "lt")
                c = '<';
            else if (body == "gt")
                c = '>';
            else if (body == "quot")
                c = '"';
            else if (body == "apos")
                c = '\'';
            else
                return false;
            return true;
        }

        // escape returns the string to write for a character, or null to copy the character
        // itself. The string must be null-terminated.
        template <typename Escape>
        std::string escape_each(std::string_view text, Escape escape)
        {
            std::string out;
            out.reserve(text.size() + 8);
            for (const char c : text) {
                const char* replacement = escape(c);
                if (replacement != nullptr)
                    out.append(replacement);
                else
                    out.push_back(c);
            }
            return out;
        }
    }

    // body is what stands between "&" and ";", such as "#65" or "#x41", both of which give 65.
    // code_point is set only on success.
    bool decode_character_reference(std::string_view body, std::uint32_t& code_point) noexcept
    {
        if (body.size() < 2 || body[0] != '#')
            return false;
        std::size_t i = 1;
        const bool hex = body[1] == 'x' || body[1] == 'X';
        if (hex)
            ++i;
        // "#x" has passed the size check above but holds no digit.
        if (i >= body.size())
            return false;
        for (std::size_t j = i; j < body.size(); ++j)
            if (digit_value(body[j], hex) < 0)
                return false;
        // Zeros are skipped up to the last digit, so "#0000000065" is still within the digit limit
        // and "#0" keeps one digit, to be refused by the range check.
        while (i + 1 < body.size() && body[i] == '0')
            ++i;
        if (body.size() - i > max_reference_digits)
            return false;
        std::uint64_t value = 0;
        for (; i < body.size(); ++i)
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit_value(body[i], hex));
        // Zero, surrogates and values past 10FFFF are not characters that can be written as UTF-8
        // text.
        if (value < 1 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        code_point = static_cast<std::uint32_t>(value);
        return true;
    }

    // Returns the offset of the ";" that closes the reference at amp, or npos. The ";" may stand
    // at most max_reach bytes after the "&". A second "&" ends the search: in "&a&lt;" the first
    // "&" has no end of its own, and the second is left for the caller to try separately.
    std::size_t reference_end(std::string_view text, std::size_t amp, std::size_t max_reach, bool stop_at_lt) noexcept
    {
        for (std::size_t j = amp + 1; j < text.size() && j - amp <= max_reach; ++j) {
            if (text[j] == ';')
                return j;
            if (text[j] == '&' || (stop_at_lt && text[j] == '<'))
                break;
        }
        return std::string_view::npos;
    }

    namespace
    {
        // Decodes the reference whose "&" stands at i into out; the offset
        // past its ";", or npos (nothing written) when it does not decode.
        std::size_t decode_reference_at(std::string_view text, std::size_t i, std::string& out)
        {
            // "<" need not stop the search here, since a body that contains one matches no name
            // and no number.
            const std::size_t semicolon = reference_end(text, i, max_reference_reach, false);
            if (semicolon == std::string_view::npos)
                return std::string_view::npos;
            const std::string_view body = text.substr(i + 1, semicolon - i - 1);
            char c = 0;
            std::uint32_t code_point = 0;
            if (predefined_entity(body, c))
                out.push_back(c);
            else if (decode_character_reference(body, code_point))
                append_utf8(out, code_point);
            else
                return std::string_view::npos;
            return semicolon + 1;
        }
    }

    // Decodes in one pass and never reads its own output again, so "&amp;lt;" becomes "&lt;" and
    // not "<".
    std::string xml_unescape(std::string_view text)
    {
        if (text.find('&') == std::string_view::npos)
            return std::string(text);
        std::string out;
        out.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '&') {
                const std::size_t next = decode_reference_at(text, i, out);
                if (next != std::string_view::npos) {
                    i = next;
                    continue;
                }
            }
            // An "&" that starts no decodable reference is copied like any other byte, and reading
            // goes on right after it: "a & b" stays the same.
            out.push_back(text[i++]);
        }
        return out;
    }

    // Returns raw changed so that it decodes to replacement, while the units at both ends that
    // decode to the same text keep their own spelling. With raw "A&amp;B x" and replacement "A&B
    // y", the first four decoded bytes agree, so "A&amp;B " is copied from raw and only "y" is
    // escaped and added.
    std::string xml_rewrite_escaped(std::string_view raw, std::string_view replacement, bool attribute)
    {
        // Character data writes quotes as references where the raw text
        // does and holds none written plainly.
        const bool quote = raw.find("&quot;") != std::string_view::npos && raw.find('"') == std::string_view::npos;
        const bool apostrophe = raw.find("&apos;") != std::string_view::npos && raw.find('\'') == std::string_view::npos;
        const auto escape = [&](std::string_view t) {
            if (attribute)
                return xml_escape_attribute(t);
            return escape_each(t, [&](char c) -> const char* {
                switch (c) {
                case '&': return "&amp;";
                case '<': return "&lt;";
                case '>': return "&gt;";
                case '"': return quote ? "&quot;" : nullptr;
                case '\'': return apostrophe ? "&apos;" : nullptr;
                default: return nullptr;
                }
            });
        };
        // A plain "<" is not allowed in character data or attribute values, so none of these raw
        // bytes are reused and the whole replacement is escaped.
        if (raw.find('<') != std::string_view::npos)
            return escape(replacement);
        // The boundaries between the raw text's units (a byte, or a reference
        // that decodes), in the decoded text and in the raw bytes.
        std::string text;
        text.reserve(raw.size());
        // Both lists grow together: entry k of each is the same boundary, and both begin with 0
        // and end with the full size. For "A&amp;B" they are 0, 1, 2, 3 and 0, 1, 6, 7.
        std::vector<std::size_t> text_at = {0};
        std::vector<std::size_t> raw_at = {0};
        for (std::size_t i = 0; i < raw.size();) {
            std::size_t next = raw[i] == '&' ? decode_reference_at(raw, i, text) : std::string_view::npos;
            if (next == std::string_view::npos) {
                text.push_back(raw[i]);
                next = i + 1;
            }
            i = next;
            text_at.push_back(text.size());
            raw_at.push_back(i);
        }
        const std::size_t shorter = std::min(text.size(), replacement.size());
        std::size_t prefix = 0;
        while (prefix < shorter && text[prefix] == replacement[prefix])
            ++prefix;
        std::size_t suffix = 0;
        // The suffix may use only what the prefix has left, or the two would overlap. From "aa" to
        // "aaa" the prefix takes 2 and the suffix 0, so one "a" is inserted at the end.
        while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == replacement[replacement.size() - 1 - suffix])
            ++suffix;
        // The last boundary within the common prefix, the first one whose
        // rest lies within the common suffix.
        std::size_t first = 0;
        // The common prefix can end inside a reference that decodes to several bytes. "&#233;"
        // decodes to C3 A9; against C3 A8 the prefix is 1, but the boundaries are 0 and 2, so
        // first stays 0 and the whole reference is replaced.
        while (first + 1 < text_at.size() && text_at[first + 1] <= prefix)
            ++first;
        // Starting at first keeps the replaced range from running backwards. The loop ends at the
        // final boundary at the latest, where no text is left.
        std::size_t last = first;
        while (text.size() - text_at[last] > suffix)
            ++last;
        const std::size_t kept_end = text.size() - text_at[last];
        std::string out(raw.substr(0, raw_at[first]));
        // The length cannot wrap below zero: text_at[first] is at most prefix, kept_end at most
        // suffix, and together those fit within the replacement.
        out += escape(replacement.substr(text_at[first], replacement.size() - text_at[first] - kept_end));
        out += raw.substr(raw_at[last]);
        return out;
    }

    // Quotes stay plain, so the result fits between tags but not inside a quoted attribute value.
    // Escaping ">" also keeps "]]>" from appearing in the text.
    std::string xml_escape_text(std::string_view text)
    {
        return escape_each(text, [](char c) -> const char* {
            switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            default: return nullptr;
            }
        });
    }

    // Both quotes are escaped, so the result fits whichever quote encloses the value. Tab, line
    // feed and carriage return become references because an XML parser turns plain ones in an
    // attribute value into blanks.
    std::string xml_escape_attribute(std::string_view text)
    {
        return escape_each(text, [](char c) -> const char* {
            switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '"': return "&quot;";
            case '\'': return "&apos;";
            case '\t': return "&#9;";
            case '\n': return "&#10;";
            case '\r': return "&#13;";
            default: return nullptr;
            }
        });
    }

    // UTF-16 is recognised by its byte order mark or, without one, by a "<" with a zero byte
    // beside it as the first unit. Other input, UTF-8 included, is returned byte for byte.
    std::string xml_to_utf8(std::string_view bytes)
    {
        if (bytes.size() < 2)
            return std::string(bytes);
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        bool little;
        std::size_t start = 0;
        if (b0 == 0xFF && b1 == 0xFE) {
            little = true;
            // The mark is skipped and does not reach the output; without one, decoding starts at
            // the "<" itself.
            start = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            little = false;
            start = 2;
        } else if (b0 == '<' && b1 == 0) {
            little = true;
        } else if (b0 == 0 && b1 == '<') {
            little = false;
        } else {
            return std::string(bytes);
        }

        std::string out;
        out.reserve(bytes.size() / 2 + 16);
        const auto unit_at = [&](std::size_t i) -> std::uint32_t {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            return little ? (static_cast<std::uint32_t>(b) << 8 | a) : (static_cast<std::uint32_t>(a) << 8 | b);
        };
        std::size_t i = start;
        // unit_at reads two bytes, so both must be there; a single byte left at the end is
        // dropped.
        while (i + 1 < bytes.size()) {
            const std::uint32_t unit = unit_at(i);
            i += 2;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 < bytes.size()) {
                    const std::uint32_t low = unit_at(i);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        i += 2;
                        // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600.
                        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        continue;
                    }
                }
                // A high surrogate without its partner becomes the replacement character. Only its
                // own two bytes are consumed, so the unit after it is still decoded by itself.
                append_utf8(out, 0xFFFD);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                append_utf8(out, 0xFFFD);
            } else {
                append_utf8(out, unit);
            }
        }

        // The declaration names the encoding the text now has.
        if (out.starts_with("<?xml") && out.size() >= 13) {
            // Comparing each position with the end of the declaration keeps the change inside it,
            // so the word "encoding" further down is not touched. A declaration that names no
            // encoding stays as it is.
            const std::size_t q = out.find("?>");
            const std::size_t e = out.find("encoding", 5);
            if (q != std::string::npos && e != std::string::npos && e < q) {
                const std::size_t open = out.find_first_of("\"'", e);
                if (open != std::string::npos && open < q) {
                    // The value ends at the same kind of quote that opened it, and both quotes are
                    // kept.
                    const std::size_t close = out.find(out[open], open + 1);
                    if (close != std::string::npos && close < q)
                        out.replace(open + 1, close - open - 1, "UTF-8");
                }
            }
        }
        return out;
    }

    // Cuts at the first colon: "svg:a" gives "a", and a name without a colon comes back whole. The
    // result points into name's own characters and must not outlive them.
    std::string_view xml_local_name(std::string_view name) noexcept
    {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
}
