/*
 * Cuts a document into consecutive tokens by looking at the characters after each "<" and
 * searching for the terminator that fits. The main loop carries one offset, p: each branch finds
 * the offset just past its construct, which closes the token and becomes the next p. Only tags are
 * looked into further, for their name and the offsets of their attribute values. Malformed input
 * throws through fail, so a caller gets the complete list or none.
 */
#include "engine/formats/markup/xml_tokenizer.h"

namespace dlib
{
    namespace
    {
        bool is_white(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        [[noreturn]] void fail(const std::string& what) { throw xml_error("xml_tokenize(): " + what); }

        // The offset just past the terminator searched from start.
        std::size_t past(std::string_view text, std::string_view terminator, std::size_t start, const char* what)
        {
            const std::size_t at = text.find(terminator, start);
            if (at == std::string_view::npos)
                fail(what);
            return at + terminator.size();
        }

        // A "<!" construct that is neither a comment nor a CDATA section: a
        // ">" outside quotes ends it unless it stands inside an internal
        // subset.
        std::size_t declaration_end(std::string_view text, std::size_t p)
        {
            char quote = 0;
            // The depth is 1 inside the brackets of an internal subset, so the ">" of an entity
            // declaration in there is passed over and the one after the "]" ends the construct.
            std::int64_t depth = 0;
            for (std::size_t i = p + 2; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    return i + 1;
                }
            }
            fail("unterminated declaration");
        }

        std::size_t read_tag(std::string_view text, std::size_t p, xml_token& token)
        {
            const bool end_tag = p + 1 < text.size() && text[p + 1] == '/';
            std::size_t i = p + (end_tag ? 2 : 1);
            const std::size_t name_begin = i;
            // A "/" ends the name as well, so an empty tag written without a space before its "/>"
            // does not take the slash into its name.
            while (i < text.size() && !is_white(text[i]) && text[i] != '>' && text[i] != '/')
                ++i;
            if (i == name_begin)
                fail("tag without a name");
            token.name.assign(text.substr(name_begin, i - name_begin));
            for (;;) {
                while (i < text.size() && is_white(text[i]))
                    ++i;
                if (i >= text.size())
                    fail("unterminated tag " + token.name);
                if (text[i] == '>') {
                    token.kind = end_tag ? xml_token_kind::end_tag : xml_token_kind::start_tag;
                    return i + 1;
                }
                // A "/" without a ">" right after it falls through and raises an error below: in
                // an end tag as an attribute, in a start tag because no "=" follows.
                if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
                    token.kind = end_tag ? xml_token_kind::end_tag : xml_token_kind::empty_tag;
                    return i + 2;
                }
                if (end_tag)
                    fail("attributes on an end tag");
                const std::size_t attribute_begin = i;
                while (i < text.size() && !is_white(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
                    ++i;
                xml_attribute attribute;
                attribute.name.assign(text.substr(attribute_begin, i - attribute_begin));
                while (i < text.size() && is_white(text[i]))
                    ++i;
                if (i >= text.size() || text[i] != '=')
                    fail("attribute without a value in " + token.name);
                ++i;
                while (i < text.size() && is_white(text[i]))
                    ++i;
                if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                    fail("unquoted attribute in " + token.name);
                const char quote = text[i];
                // Only the quote character that opened the value closes it, so the value may hold
                // the other quote, ">" and "/".
                const std::size_t close = text.find(quote, i + 1);
                if (close == std::string_view::npos)
                    fail("unterminated attribute in " + token.name);
                // For the tag <a b="c"> at offset 0 the quote is at 5, so the value runs from 6 to
                // 7 and the scan goes on at 8, the ">".
                attribute.value_begin = i + 1;
                attribute.value_end = close;
                token.attributes.push_back(std::move(attribute));
                i = close + 1;
            }
        }
    }

    std::vector<xml_token> xml_tokenize(std::string_view text)
    {
        std::vector<xml_token> tokens;
        std::size_t p = 0;
        while (p < text.size()) {
            xml_token token;
            token.begin = p;
            std::size_t end;
            const std::string_view rest = text.substr(p);
            if (text[p] != '<') {
                token.kind = xml_token_kind::text;
                end = text.find('<', p);
                if (end == std::string_view::npos)
                    end = text.size();
            } else if (rest.starts_with("<!--")) {
                token.kind = xml_token_kind::comment;
                // Searched from past the opening, so that its own dashes cannot count as part of
                // the terminator.
                end = past(text, "-->", p + 4, "unterminated comment");
            } else if (rest.starts_with("<![CDATA[")) {
                token.kind = xml_token_kind::cdata;
                end = past(text, "]]>", p + 9, "unterminated CDATA section");
                token.inner_begin = p + 9;
                // For a section at offset 0 holding just "x", the inner range is 9 to 10 and end
                // is 13.
                token.inner_end = end - 3;
            } else if (rest.starts_with("<?")) {
                token.kind = xml_token_kind::processing_instruction;
                end = past(text, "?>", p + 2, "unterminated processing instruction");
            } else if (rest.starts_with("<!")) {
                // Tested after comments and CDATA sections, which begin with the same two
                // characters and would otherwise be taken for declarations.
                token.kind = xml_token_kind::declaration;
                end = declaration_end(text, p);
            } else {
                end = read_tag(text, p, token);
            }
            token.end = end;
            if (token.kind != xml_token_kind::cdata) {
                token.inner_begin = token.begin;
                token.inner_end = token.end;
            }
            tokens.push_back(std::move(token));
            // Each branch ends past p, since text runs stop at a later "<" and the others consume
            // at least their opening, so the loop always advances.
            p = end;
        }
        return tokens;
    }
}
