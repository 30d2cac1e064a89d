/*
 * Splits markup into tokens that hold byte offsets into the input, without rejecting anything. The
 * main loop looks at the byte at p, picks the construct that starts there, pushes its token and
 * moves p to the token's end, so the tokens follow each other without gaps. Constructs left open
 * run to the end of the input, and a "<" that starts nothing becomes text. Tags are finished by
 * read_attributes; after a script or style start tag the content is taken as one text token up to
 * the matching end tag.
 */
#include "engine/formats/markup/html_tokenizer.h"

#include <array>

namespace dlib
{
    namespace
    {
        bool is_white(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

        bool is_name_byte(char c) noexcept
        {
            // The cast matters where char is signed: without it bytes from 0x80 up would be
            // negative and names in UTF-8 would be cut at their first non-ASCII letter.
            return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':' ||
                   static_cast<unsigned char>(c) >= 0x80;
        }

        // Compares exactly, so the caller passes the name already lower-cased.
        bool is_void_element(std::string_view lower) noexcept
        {
            static constexpr std::array<std::string_view, 14> names = {
                "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                "track", "wbr"};
            for (const std::string_view name : names)
                if (lower == name)
                    return true;
            return false;
        }

        // The end just past the terminator searched from start, or the end of
        // the input.
        std::size_t past_or_end(std::string_view text, std::string_view terminator, std::size_t start)
        {
            const std::size_t at = start <= text.size() ? text.find(terminator, start) : std::string_view::npos;
            return at == std::string_view::npos ? text.size() : at + terminator.size();
        }

        // Reads the attributes and the end of a tag whose name ends at i.
        std::size_t read_attributes(std::string_view text, std::size_t i, bool end_tag, xml_token& token,
                                    bool& self_closing)
        {
            const std::size_t n = text.size();
            // Each pass either returns or moves i forward. Even a stray "=" makes progress: it
            // gives an empty name, but the "=" and what follows are consumed as a value.
            for (;;) {
                while (i < n && is_white(text[i]))
                    ++i;
                if (i >= n)
                    return n;
                if (text[i] == '>')
                    return i + 1;
                // A slash ends the tag only directly before ">"; elsewhere between attributes it
                // is skipped.
                if (text[i] == '/') {
                    if (i + 1 < n && text[i + 1] == '>') {
                        self_closing = true;
                        return i + 2;
                    }
                    ++i;
                    continue;
                }
                const std::size_t name_begin = i;
                // A slash inside a name belongs to it unless ">" follows, so "a/b" is one name.
                while (i < n && !is_white(text[i]) && text[i] != '=' && text[i] != '>' &&
                       !(text[i] == '/' && i + 1 < n && text[i + 1] == '>'))
                    ++i;
                xml_attribute attribute;
                attribute.name.assign(text.substr(name_begin, i - name_begin));
                // An attribute without a value keeps this empty range at the end of its name.
                attribute.value_begin = attribute.value_end = i;
                // j looks ahead over white space for "=" while i stays at the end of the name. In
                // "checked name=x" no "=" follows the first word, so i does not move and "name" is
                // read as the next attribute.
                std::size_t j = i;
                while (j < n && is_white(text[j]))
                    ++j;
                if (j < n && text[j] == '=') {
                    ++j;
                    while (j < n && is_white(text[j]))
                        ++j;
                    if (j >= n) {
                        attribute.value_begin = attribute.value_end = n;
                        i = n;
                    } else if (text[j] == '"' || text[j] == '\'') {
                        // The value range leaves out the quotes. Without a closing quote the
                        // value, and with it the tag, runs to the end of the input.
                        const std::size_t close = text.find(text[j], j + 1);
                        attribute.value_begin = j + 1;
                        attribute.value_end = close == std::string_view::npos ? n : close;
                        i = close == std::string_view::npos ? n : close + 1;
                    } else {
                        std::size_t k = j;
                        // Only white space or ">" ends an unquoted value, so in "<a href=x/>" the
                        // value is "x/" and the tag does not count as self-closing.
                        while (k < n && !is_white(text[k]) && text[k] != '>')
                            ++k;
                        attribute.value_begin = j;
                        attribute.value_end = k;
                        i = k;
                    }
                }
                // End tags go through the same reading, so that a ">" inside a quoted value does
                // not end them early, but their attributes are dropped.
                if (!attribute.name.empty() && !end_tag)
                    token.attributes.push_back(std::move(attribute));
                if (i >= n)
                    return n;
            }
        }
    }

    bool is_html_markup(std::string_view text)
    {
        // A marker that is cut by the limit is not found, since only the prefix is searched.
        const std::string head = lower_ascii(text.substr(0, std::min(text.size(), html_test_bytes)));
        return head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos ||
               head.find("<svg") != std::string::npos ||
               head.find("http://www.w3.org/1999/xhtml") != std::string::npos;
    }

    std::string lower_ascii(std::string_view text)
    {
        std::string out(text);
        // Length and byte positions stay the same, so offsets found in the result also hold in the
        // input.
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }

    void append_text_token(std::vector<xml_token>& tokens, std::uint64_t a, std::uint64_t b)
    {
        if (a >= b)
            return;
        // Joins adjoining pieces. For "a < b" the tokenizer adds [0, 2), [2, 3) and [3, 5), which
        // end up as the single token [0, 5).
        if (!tokens.empty() && tokens.back().kind == xml_token_kind::text && tokens.back().end == a) {
            tokens.back().end = tokens.back().inner_end = b;
            return;
        }
        xml_token token;
        token.kind = xml_token_kind::text;
        token.begin = token.inner_begin = a;
        token.end = token.inner_end = b;
        tokens.push_back(std::move(token));
    }

    std::vector<xml_token> html_tokenize(std::string_view text)
    {
        std::vector<xml_token> tokens;
        const std::size_t n = text.size();
        std::size_t p = 0;
        // Makes the inner range equal to the whole token; the CDATA case narrows it afterwards.
        const auto push = [&](xml_token_kind kind, std::size_t begin, std::size_t end) {
            xml_token token;
            token.kind = kind;
            token.begin = token.inner_begin = begin;
            token.end = token.inner_end = end;
            tokens.push_back(std::move(token));
        };
        while (p < n) {
            if (text[p] != '<') {
                std::size_t next = text.find('<', p);
                if (next == std::string_view::npos)
                    next = n;
                append_text_token(tokens, p, next);
                p = next;
                continue;
            }
            const std::string_view rest = text.substr(p);
            if (rest.starts_with("<!--")) {
                // The search starts behind the opening four bytes, so their dashes cannot also
                // serve as the end: "<!-->" is still open.
                const std::size_t end = past_or_end(text, "-->", p + 4);
                push(xml_token_kind::comment, p, end);
                p = end;
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t close = text.find("]]>", p + 9);
                push(xml_token_kind::cdata, p, close == std::string_view::npos ? n : close + 3);
                // The inner range leaves out the nine bytes of the opening and, when present, the
                // three of the close.
                tokens.back().inner_begin = p + 9;
                tokens.back().inner_end = close == std::string_view::npos ? n : close;
                p = tokens.back().end;
                continue;
            }
            // Has to follow the comment and CDATA tests, since both of those also begin with "<!".
            if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
                const std::size_t end = past_or_end(text, ">", p + 2);
                push(rest[1] == '!' ? xml_token_kind::declaration : xml_token_kind::processing_instruction, p, end);
                p = end;
                continue;
            }

            const bool end_tag = p + 1 < n && text[p + 1] == '/';
            std::size_t i = p + (end_tag ? 2 : 1);
            // Only a letter after "<" or "</" starts a tag. Otherwise just the "<" is taken as
            // text and reading resumes at the next byte, so "1 < 2" stays one text token.
            if (i >= n || !is_ascii_letter(text[i])) {
                append_text_token(tokens, p, p + 1);
                ++p;
                continue;
            }
            const std::size_t name_begin = i;
            while (i < n && is_name_byte(text[i]))
                ++i;
            xml_token token;
            token.name.assign(text.substr(name_begin, i - name_begin));
            bool self_closing = false;
            const std::size_t end = read_attributes(text, i, end_tag, token, self_closing);
            const std::string lower = lower_ascii(token.name);
            // The end tag test comes first, so "</br>" is an end tag although br is a void
            // element, while "<br>" is an empty tag even without a slash.
            if (end_tag)
                token.kind = xml_token_kind::end_tag;
            else if (self_closing || is_void_element(lower))
                token.kind = xml_token_kind::empty_tag;
            else
                token.kind = xml_token_kind::start_tag;
            token.begin = token.inner_begin = p;
            token.end = token.inner_end = end;
            // Only a real start tag opens raw text; a self-closed "<script/>" is followed by
            // ordinary markup.
            const bool raw_text = token.kind == xml_token_kind::start_tag && (lower == "script" || lower == "style");
            tokens.push_back(std::move(token));
            p = end;
            if (!raw_text)
                continue;

            // The raw text runs to the first "</" followed by the element's
            // name in any case.
            std::size_t close = p;
            for (;;) {
                close = text.find("</", close);
                if (close == std::string_view::npos) {
                    close = n;
                    break;
                }
                // A match of find has at least two bytes, so close + 2 is at most the input's
                // length and substr cannot throw; near the end it gives a shorter string that does
                // not match.
                if (lower_ascii(text.substr(close + 2, lower.size())) == lower)
                    break;
                close += 2;
            }
            // Empty content gives no token. The token before this one is the start tag, so there
            // is no text to extend.
            if (close > p) {
                xml_token raw;
                raw.kind = xml_token_kind::text;
                raw.begin = raw.inner_begin = p;
                raw.end = raw.inner_end = close;
                tokens.push_back(std::move(raw));
            }
            // The end tag itself is left for the next pass of the main loop.
            p = close;
        }
        return tokens;
    }
}
