// Whole-file operations: bounded reads, deletion, renames over a target,
// atomic replacement (a reader or a crash sees the whole old content or the
// whole new one) and random hexadecimal names. All answer with a boolean
// and never throw for file-system failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace morvantel
{
    // Raised by random_hex when the system's random source fails: random
    // texts serve as secrets, so there is no weaker fallback.
    class random_source_error : public std::runtime_error
    {
    public:
        random_source_error() : std::runtime_error("random_hex(): the system random source failed") {}
    };

    // Pieces in which files are read and written.
    inline constexpr std::size_t file_piece_size = 1073741824;

    // n lower-case hexadecimal characters from (n + 1) / 2 bytes of the
    // system's random source, high half first. Throws random_source_error
    // when the source fails.
    std::string random_hex(std::size_t n);

    // True and the whole content when the path is a regular file that opens
    // for reading and is at most limit bytes long. When it does not open,
    // out is untouched; when it is larger or cannot be read whole, out is
    // emptied.
    bool read_file(const std::string& path, std::string& out, std::uint64_t limit);

    // The same for the entry name of the folder open at folder_fd: a link
    // there is not followed and does not open.
    bool read_file_at(int folder_fd, const std::string& name, std::string& out, std::uint64_t limit);

    // Deletes a file (never a folder).
    bool delete_file(const std::string& path);

    // Renames from to to, replacing an existing file; true once the rename
    // is on the disk.
    bool move_file_replacing(const std::string& from, const std::string& to);

    // Writes content to a new sibling named path + ".tmp-" + 8 hexadecimal
    // characters (default permissions), flushes it and moves it over path.
    // On failure the target is as it was and the temporary is removed.
    bool write_file_atomic(const std::string& path, std::string_view content);

    // The same, the temporary carrying its own rule from the moment it
    // exists: mode 0644 (every local user reads) when
    // readable_by_interactive_user is set, else 0600, and no ACL entry.
    bool write_file_atomic_secured(const std::string& path, std::string_view content,
                                   bool readable_by_interactive_user);

    // write_file_atomic_secured for the entry name of the folder open at
    // folder_fd (opened for reading), with the exact mode given: the
    // temporary is made, renamed over name and the folder flushed through
    // that descriptor, so that no path is looked up again.
    bool write_file_atomic_at(int folder_fd, const std::string& name, std::string_view content, mode_t mode);
}
