// Kinds of files, told from their names and, for unknown extensions, from
// the first bytes; the files of the drive; and the renames and copies of
// the entries of a folder run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // At most this much of a file of unknown kind is read to tell its kind.
    inline constexpr std::size_t kind_probe_size = 65536;
    // Bytes looked at to tell UTF-16 without a byte-order mark.
    inline constexpr std::size_t utf16_probe_size = 4096;

    // 0 none, 1 text, 2 Office, 3 PDF.
    int file_kind_by_extension(std::string_view name);
    // 0 other, 1 document, 2 picture, 3 archive.
    int file_kind(std::string_view name);
    // Whether the file is sent to the service; unreadable files are.
    bool is_processable(const std::string& path, std::string_view name);
    bool is_text_content(const unsigned char* bytes, std::size_t count);

    struct drive_information
    {
        std::string letter;
        bool mounted = false;
        std::string folder;
    };
    // Whether the path lies inside the drive's folder (the drive protects
    // those files itself).
    bool is_on_drive(const drive_information& drive, std::string_view path);

    // The counts of a folder run.
    struct folder_tally
    {
        // Files whose outcome succeeded, and the sum of their values.
        std::uint64_t files = 0;
        std::uint64_t values = 0;
        std::uint64_t already = 0;
        std::uint64_t other_kind = 0;
        std::int64_t failures = 0;
        // Files met by the walk, whatever became of them.
        std::uint64_t seen = 0;
        // The first names of other kinds, in the order met.
        std::vector<std::string> other_names;
        std::string first_name;
        std::string first_text;
        bool stopped = false;
        bool too_deep = false;

        void note_failure(const std::string& name, const std::string& text);
    };

    // A single entry name: not empty, no "/", no NUL, not "." or "..".
    bool is_single_name(std::string_view name);
    // Renames an entry to the free form of new_name in its folder, never
    // over another entry; on failure the tally gets the reason and the
    // path is returned unchanged.
    std::string rename_entry(const std::string& path, const std::string& new_name, folder_tally& tally);
    // Copies a file into the folder under a free name, never over a file.
    void copy_into_folder(const std::string& source, const std::string& name, const std::string& folder,
                          folder_tally& tally);
}
