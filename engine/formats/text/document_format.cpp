/*
 * Names a document's format from its bytes by trying tests in a fixed order, where the first that
 * fits decides. Binary signatures come first, then the PDF header, and only bytes that pass as
 * text are decoded and tried as markup and then as a delimited table. The file's name reaches the
 * delimiter test alone.
 */
#include "engine/formats/text/document_format.h"

#include "engine/formats/text/content_class.h"
#include "engine/formats/text/delimited_records.h"
#include "engine/formats/text/text_decoding.h"

namespace dlib
{
    namespace
    {
        constexpr std::size_t decoded_sample_size = 65536;
        // Counted after leading white space is skipped; looks_like_markup must also find the first
        // tag's ">" within it.
        constexpr std::size_t markup_head_size = 512;
        constexpr std::size_t pdf_header_reach = 1024;

        char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

        // The head begins at pos with the literal (lower case), A to Z folded.
        bool head_has(const char* head, std::size_t length, std::size_t pos, std::string_view literal)
        {
            // The first comparison keeps length - pos from wrapping around.
            if (pos > length || length - pos < literal.size())
                return false;
            for (std::size_t k = 0; k < literal.size(); ++k)
                if (fold_ascii(head[pos + k]) != literal[k])
                    return false;
            return true;
        }
    }

    bool has_markup_prolog(const char* head, std::size_t length)
    {
        if (length < 5)
            return false;
        if (head_has(head, length, 0, "<?xml"))
            return true;
        // Nine bytes is the length of "<!doctype"; a head of 6 to 8 bytes can still be a bare
        // "<html>".
        if (length >= 9) {
            if (head[0] != '<')
                return false;
            if (head_has(head, length, 0, "<!doctype"))
                return true;
        } else if (length < 6 || head[0] != '<') {
            return false;
        }
        // The byte after the name must be ">" or a space, so "<htmlx" does not pass.
        return head_has(head, length, 1, "html>") || head_has(head, length, 1, "html ");
    }

    bool looks_like_markup(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size() &&
               (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
            ++start;
        const std::string_view head = text.substr(start, markup_head_size);
        if (has_markup_prolog(head.data(), head.size()))
            return true;
        if (head.empty() || head.front() != '<' || head.find('>') == std::string_view::npos)
            return false;
        // Catches what the prolog test leaves, such as "<svg" or "<html" followed by a line break.
        // Case counts here.
        return head.starts_with("<svg") || head.starts_with("<html") || head.starts_with("<HTML");
    }

    document_format sniff_document_format(std::string_view bytes, std::string_view name)
    {
        if (bytes.empty())
            return document_format::txt;
        if (bytes.size() >= 8 && bytes.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")
            return document_format::legacy_office;
        // The ZIP signature names only the container, so the answer of ooxml_format_of is final,
        // even when it is unknown.
        if (bytes.size() >= 4 && bytes.substr(0, 4) == "PK\x03\x04")
            return ooxml_format_of(bytes);

        if (bytes.size() >= 5) {
            // A text that merely mentions "%PDF-", say at offset 40, stays text: away from offset
            // 0 the bytes before it must not look like text.
            const std::size_t header = bytes.find("%PDF-");
            if (header == 0)
                return document_format::pdf;
            // A PDF behind a binary preamble, such as a print job's header.
            if (header != std::string_view::npos && header < pdf_header_reach &&
                bytes.find("%%EOF") != std::string_view::npos && !looks_like_text_sample(bytes.substr(0, header)))
                return document_format::pdf;
        }

        // A byte-order mark or a recognised UTF-16 order settles it; the sample test runs only
        // when none of these holds.
        const bool text = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                          bytes.starts_with("\xFE\xFF") || utf16_byte_order(bytes) != 0 ||
                          looks_like_text_sample(bytes);
        if (!text)
            return document_format::unknown;
        int code = 0;
        const std::string decoded = decode_text_to_utf8(bytes.substr(0, decoded_sample_size), code);
        // Markup goes first, so commas or tabs inside it cannot turn it into a table.
        if (looks_like_markup(decoded))
            return document_format::xml;
        if (detect_delimiter(decoded, name) != 0)
            return document_format::csv;
        return document_format::txt;
    }
}
