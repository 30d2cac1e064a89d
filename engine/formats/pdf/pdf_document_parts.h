// The document-level parts of a PDF that no page shows (information
// dictionary, XMP metadata, outline, attachments, scripts, forms,
// structure tree, document actions), listed by fixed labels for the
// report, the string values of the information dictionary, and the
// decoding of PDF text strings.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dlib::pdf_impl
{
    class pdf_reader;

    // One string value of the document information dictionary.
    struct info_entry
    {
        std::string key;    // without the slash
        std::string text;   // UTF-8
    };

    // Most information values handed on per document.
    inline constexpr std::size_t info_entries_limit = 64;

    // Appends the labels of the parts the catalog and the trailer's /Info
    // hold to parts and the information values to info. Throws nothing of
    // its own.
    void collect_document_parts(pdf_reader& reader, const object& catalog, std::vector<std::string>& parts,
                                std::vector<info_entry>& info);

    // The UTF-8 text of a PDF text string: UTF-16BE after FE FF, UTF-8
    // after EF BB BF, PDFDocEncoding otherwise.
    std::string decode_text_string(std::string_view bytes);
}
