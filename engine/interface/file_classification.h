// What a file is, from its name and its bytes: the extension lists of the
// documents, pictures and archives the engine reads, the path helpers the
// file operations share, and the classification that decides which road a
// file takes.
#pragma once

#include "engine/formats/text/document_format.h"

#include <string>
#include <string_view>

namespace morvantel
{
    // File classes.
    constexpr int file_class_none = 0;
    constexpr int file_class_document = 1;
    constexpr int file_class_picture = 2;
    constexpr int file_class_archive = 3;

    // Document families.
    constexpr int document_family_none = 0;
    constexpr int document_family_text = 1;
    constexpr int document_family_office = 2;
    constexpr int document_family_pdf = 3;

    // "txt", "csv", "xml", "docx", "xlsx", "pptx", "pdf", "legacy-office", or
    // "unknown".
    const char* document_format_name(dlib::document_format format) noexcept;

    int document_family(dlib::document_format format) noexcept;

    // The family the extension of a file name announces (0 for none).
    int document_family_of_name(std::string_view base_name);

    // The class the extension alone announces.
    int kind_of_file_name(std::string_view base_name);

    // The lower-case extension with its dot (".tar.gz" whole), or empty when
    // the name has none: no dot, a leading or trailing dot, more than 16
    // bytes after it, or a byte other than a letter, a digit, '-' or '_'.
    std::string file_extension(std::string_view name);

    // What follows the last '/' or '\', and what precedes it separator
    // included.
    std::string_view file_name_of_path(std::string_view name) noexcept;
    std::string_view directory_of_path(std::string_view name) noexcept;

    std::string to_lower_ascii(std::string_view text);

    // The class of a file; verdict receives the content verdict when the
    // bytes had to be classified as content (2, not text, otherwise).
    int classify_file(std::string_view data, std::string_view base_name, int& verdict);
}
