#include "clients/common/file_kinds.h"

#include "clients/common/output_names.h"

#include <algorithm>
#include <array>
#include <string>

namespace morvantel
{
    namespace
    {
        constexpr std::array<std::string_view, 28> text_extensions = {
            ".txt", ".text", ".log", ".md", ".markdown", ".rst", ".csv", ".tsv", ".tab", ".json",
            ".jsonl", ".ndjson", ".xml", ".html", ".htm", ".xhtml", ".svg", ".yaml", ".yml", ".toml",
            ".ini", ".cfg", ".conf", ".properties", ".sql", ".tex", ".srt", ".vtt"};
        constexpr std::array<std::string_view, 14> office_extensions = {
            ".docx", ".docm", ".dotx", ".dotm", ".xlsx", ".xlsm", ".xltx",
            ".xltm", ".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"};
        constexpr std::array<std::string_view, 10> picture_extensions = {
            ".png", ".jpg", ".jpeg", ".jpe", ".jfif", ".gif", ".bmp", ".tif", ".tiff", ".webp"};
        constexpr std::array<std::string_view, 4> archive_extensions = {".zip", ".tar", ".tgz", ".tar.gz"};

        template <std::size_t n>
        bool listed(const std::array<std::string_view, n>& table, const std::string& ext)
        {
            return std::find(table.begin(), table.end(), ext) != table.end();
        }
    }

    int file_kind_by_extension(std::string_view name)
    {
        const std::string ext = extension_of(name);
        if (ext == ".pdf")
            return 3;
        if (listed(text_extensions, ext))
            return 1;
        if (listed(office_extensions, ext))
            return 2;
        return 0;
    }

    int file_kind(std::string_view name)
    {
        if (file_kind_by_extension(name) != 0)
            return 1;
        const std::string ext = extension_of(name);
        if (listed(picture_extensions, ext))
            return 2;
        if (listed(archive_extensions, ext))
            return 3;
        return 0;
    }
}
