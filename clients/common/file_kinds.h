// Kinds of files, told from their names.
#pragma once

#include <string_view>

namespace morvantel
{
    // 0 none, 1 text, 2 Office, 3 PDF.
    int file_kind_by_extension(std::string_view name);
    // 0 other, 1 document, 2 picture, 3 archive.
    int file_kind(std::string_view name);
}
