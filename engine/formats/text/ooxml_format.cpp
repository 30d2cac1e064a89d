/*
 * Tells which Office document a ZIP package is without extracting all of it. ooxml_format_of opens
 * the archive under size limits and hands two lookups to ooxml_format_of_package, which decides by
 * member names first and reads the content-types part when those settle nothing.
 */
#include "engine/formats/text/ooxml_format.h"

#include "engine/formats/archive/zip_reader.h"

#include <algorithm>
#include <exception>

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
        // Reached when the main part does not have its usual name. The content types can still
        // reveal the family; if several families appear, the order of the tests decides, so word
        // processing wins over spreadsheets.
        const std::string types = read_member("[Content_Types].xml");
        if (types.find("wordprocessingml") != std::string::npos)
            return document_format::docx;
        if (types.find("spreadsheetml") != std::string::npos)
            return document_format::xlsx;
        if (types.find("presentationml") != std::string::npos)
            return document_format::pptx;
        return document_format::unknown;
    }

    document_format ooxml_format_of(std::string_view bytes)
    {
        try {
            zip_limits limits;
            limits.largest_member = 536870912;
            limits.total = 2147483648;
            limits.member_count = 20000;
            limits.ratio = 1100;
            zip_archive_reader reader(bytes, limits);
            // The member list comes from the central directory, so that is read first. The lambdas
            // below borrow reader and members, which outlive the call.
            reader.read_central_directory();
            const auto& members = reader.members();
            return ooxml_format_of_package(
                [&](std::string_view name) {
                    return std::any_of(members.begin(), members.end(),
                                       [&](const zip_member& m) { return m.name == name; });
                },
                [&](std::string_view name) { return reader.extract(reader.index_of(name)); });
        } catch (const std::exception&) {
            // A damaged archive, a limit passed or a member that cannot be
            // read (allocation failures included): not an Office package.
            return document_format::unknown;
        }
    }
}
