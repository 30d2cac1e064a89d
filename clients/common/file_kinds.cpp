/*
 * Sorts files by extension, and by content where the extension says nothing, and puts renamed or
 * copied entries into a folder without covering others. The extension tables are asked first;
 * is_processable opens a file only when its extension is present but in no table, and passes the
 * first bytes to is_text_content. The rename and copy functions check the name, pick a free form
 * of it and report failures to the folder_tally their caller shares across a run.
 */
#include "clients/common/file_kinds.h"

#include "clients/common/file_identity.h"
#include "clients/common/output_names.h"
#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

        // The tables hold lower-case extensions with their dot, the form extension_of returns, so
        // a plain comparison is enough.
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

    bool is_processable(const std::string& path, std::string_view name)
    {
        // A name without an extension is accepted here without opening the file.
        if (file_kind(name) != 0 || extension_of(name).empty())
            return true;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return true;
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        std::vector<unsigned char> bytes(kind_probe_size);
        ssize_t got;
        do
            got = ::read(fd, bytes.data(), bytes.size());
        while (got < 0 && errno == EINTR);
        ::close(fd);
        // A path that opens but cannot be read, such as a directory, counts as processable, like
        // one that cannot be opened. An empty file gives got 0 and passes as text.
        if (got < 0)
            return true;
        return is_text_content(bytes.data(), static_cast<std::size_t>(got));
    }

    // Settles the encoding first, by byte-order mark or by where the zero bytes fall, then refuses
    // content with control characters. Empty content is text.
    bool is_text_content(const unsigned char* bytes, std::size_t count)
    {
        int order = 0; // 1 little-endian, 2 big-endian
        std::size_t start = 0;
        if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            order = 1;
            start = 2;
        } else if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            order = 2;
            start = 2;
        } else {
            // Western text in UTF-16 has a zero in nearly every pair: the second byte when
            // little-endian, the first when big-endian.
            const std::size_t pairs = std::min(count, utf16_probe_size) / 2;
            std::size_t even_zeros = 0;
            std::size_t odd_zeros = 0;
            for (std::size_t i = 0; i < pairs; ++i) {
                even_zeros += bytes[2 * i] == 0;
                odd_zeros += bytes[2 * i + 1] == 0;
            }
            if (pairs >= 4) {
                // One side needs at least 40% zeros and the other fewer than 5%. "Hi there" in
                // little-endian has 8 pairs with 8 odd and 0 even zeros: 80 >= 32 and 0 < 8, so
                // order is 1.
                if (odd_zeros * 10 >= pairs * 4 && even_zeros * 20 < pairs)
                    order = 1;
                else if (even_zeros * 10 >= pairs * 4 && odd_zeros * 20 < pairs)
                    order = 2;
            }
        }
        if (order == 0) {
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char c = bytes[i];
                // Tab, line feed, form feed and carriage return are the only control bytes
                // allowed. Bytes from 128 up pass, so UTF-8 and single-byte encodings count as
                // text, while a zero byte does not.
                if ((c < 32 && c != 9 && c != 10 && c != 12 && c != 13) || c == 127)
                    return false;
            }
            return true;
        }
        bool after_high = false;
        // An odd last byte is left out, since the probe may end inside a unit.
        for (std::size_t i = start; i + 1 < count; i += 2) {
            const unsigned unit = order == 1 ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            // A low surrogate must follow a high one and nothing else may: D83D DE00 passes, D83D
            // 0041 and a lone DE00 fail. A high surrogate at the very end passes, because the
            // probe can cut a pair in two.
            if (low != after_high)
                return false;
            after_high = high;
            if ((unit < 32 && unit != 9 && unit != 10 && unit != 12 && unit != 13) || (unit >= 127 && unit <= 159) ||
                unit == 0xFFFE || unit == 0xFFFF)
                return false;
        }
        return true;
    }

    bool is_on_drive(const drive_information& drive, std::string_view path)
    {
        if (drive.letter.empty() || drive.folder.empty())
            return false;
        // The slash test keeps siblings out: with folder "/mnt/d", "/mnt/d/a" is inside, but
        // "/mnt/data/a" and "/mnt/d" itself are not.
        return path.size() > drive.folder.size() && path[drive.folder.size()] == '/' && path.starts_with(drive.folder);
    }

    void folder_tally::note_failure(const std::string& name, const std::string& text)
    {
        // Only the first failure keeps its name and text; later ones just raise the count.
        if (failures <= 0) {
            first_name = name;
            first_text = text;
        }
        ++failures;
    }

    bool is_single_name(std::string_view name)
    {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
               name.find('\0') == std::string_view::npos;
    }

    std::string rename_entry(const std::string& path, const std::string& new_name, folder_tally& tally)
    {
        // Every failure goes through here, so it is counted once and the caller gets back a path
        // that is still valid.
        const auto kept = [&](const std::string& reason) {
            placeholder_list pairs = {{"e", reason}};
            tally.note_failure(leaf_name(path), to_utf8(lookup_text_filled("shell_folder_kept_name", pairs)));
            return path;
        };
        // The new name comes from the service: it must stay inside the folder.
        if (!is_single_name(new_name))
            return kept("the new name is not a single name: " + new_name);
        const std::size_t slash = path.rfind('/');
        // An entry directly under the root keeps "/" as its folder; cutting at the slash would
        // leave an empty string.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        const std::string target = join_path(folder, free_name_in_folder(folder, new_name));
        // Another process can take the free name after it was chosen; RENAME_NOREPLACE then fails
        // with EEXIST instead of replacing that entry.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
            return kept(system_error_text(errno));
        return target;
    }

    void copy_into_folder(const std::string& source, const std::string& name, const std::string& folder,
                          folder_tally& tally)
    {
        if (!is_single_name(name)) {
            tally.note_failure(name, "the name is not a single name");
            return;
        }
        // The name is checked before it is joined, so a "/" or ".." in it cannot lead the copy out
        // of the folder.
        const std::string target = join_path(folder, free_name_in_folder(folder, name));
        // Without overwrite the target is created exclusively.
        std::error_code error;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error);
        if (error)
            tally.note_failure(name, system_error_text(error.value()));
    }
}
