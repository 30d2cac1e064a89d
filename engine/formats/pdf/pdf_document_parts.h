// The document-level parts of a PDF (outlines, attachments, scripts,
// forms…) and the string values of its information dictionary.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <string>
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

    // Adds the labels of the parts found to parts and the information
    // values to info. For now it finds none.
    void collect_document_parts(pdf_reader& reader, const object& catalog, std::vector<std::string>& parts,
                                std::vector<info_entry>& info);
}
