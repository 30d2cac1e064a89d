#include "engine/formats/text/ooxml_format.h"

namespace dlib
{
    document_format ooxml_format_of_package(const std::function<bool(std::string_view)>& has_member,
                                            const std::function<std::string(std::string_view)>& read_member)
    {
        if (!has_member("[Content_Types].xml"))
            return document_format::unknown;
        if (has_member("word/document.xml"))
            return document_format::docx;
        if (has_member("xl/workbook.xml"))
            return document_format::xlsx;
        if (has_member("ppt/presentation.xml"))
            return document_format::pptx;
        const std::string types = read_member("[Content_Types].xml");
        if (types.find("wordprocessingml") != std::string::npos)
            return document_format::docx;
        if (types.find("spreadsheetml") != std::string::npos)
            return document_format::xlsx;
        if (types.find("presentationml") != std::string::npos)
            return document_format::pptx;
        return document_format::unknown;
    }

    // Until the engine's ZIP reader is built, no package can be opened, so
    // every ZIP answers "unknown" (never "txt": the Office test decides alone).
    document_format ooxml_format_of(std::string_view)
    {
        return document_format::unknown;
    }
}
