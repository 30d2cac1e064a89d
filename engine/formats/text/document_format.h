// Which kind of document a file's bytes hold, decided from the bytes alone
// and, for delimited tables, from the end of the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dlib
{
    enum class document_format : std::int32_t
    {
        unknown = 0,
        txt = 1,
        csv = 2,
        xml = 3,
        docx = 4,
        xlsx = 5,
        pptx = 6,
        pdf = 7,
        legacy_office = 8,
    };

    // Never fails: "unknown" when nothing fits. Only the last four
    // characters of the name are read, by the delimiter test.
    document_format sniff_document_format(std::string_view bytes, std::string_view name);

    // docx, xlsx, pptx or unknown for bytes that begin with a ZIP local
    // header; a damaged or oversized archive gives unknown.
    document_format ooxml_format_of(std::string_view bytes);

    // The markup test on decoded UTF-8 text: an XML declaration, a document
    // type, or an html or svg element at its start.
    bool looks_like_markup(std::string_view text);

    // The prolog test on the first bytes of a markup text, ASCII case aside.
    bool has_markup_prolog(const char* head, std::size_t length);
}
