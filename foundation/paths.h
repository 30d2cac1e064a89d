// Path texts and the questions the programs ask the file system about
// paths. Paths are UTF-8. Taking a path apart treats both "/" and "\" as
// separators; putting one together uses "/". None of these throws for a
// missing or unreadable path: each answers false, 0, the empty text or the
// empty list.
#pragma once

#include "platform/file_descriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // An empty folder gives name, an empty name gives folder; a folder that
    // ends in a separator gives folder + name; otherwise folder + "/" + name.
    std::string join_path(std::string_view folder, std::string_view name);

    // The text before the last separator; the separator alone when it is the
    // first byte; the empty text when there is none.
    std::string parent_folder(std::string_view path);

    // The text after the last separator; the whole path when there is none.
    std::string file_name_of(std::string_view path);

    // The path exists (links followed) and is a folder.
    bool is_directory(const std::string& path);

    // The path exists (links followed) and is not a folder.
    bool file_exists(const std::string& path);

    // The size of a regular file (links followed); 0 otherwise.
    std::uint64_t file_size(const std::string& path);

    // Opens an existing file or folder itself, never following a link at
    // its last component (a link is opened as the link). flags are the open
    // flags to use, O_PATH by default; O_NOFOLLOW and O_CLOEXEC are added.
    platform::file_descriptor open_path(const std::string& path, int flags = -1);

    // The absolute path with every link resolved; empty when the path does
    // not exist or cannot be resolved.
    std::string final_path(const std::string& path);

    // The absolute form of the path, made from the current folder for a
    // relative one, with ".", ".." and repeated or trailing "/" removed by
    // their text alone (links are not looked at); "/" stays "/". Empty for
    // the empty path.
    std::string full_long_path(std::string_view path);

    // True when the open descriptor's final path equals full_long_path of
    // path exactly; never true for a file on a network file system.
    bool same_final_path(int fd, const std::string& path);

    // The directory entry of the path (trailing "/" removed down to "/") is
    // a symbolic link.
    bool is_link(const std::string& path);

    // The names of the folder's entries, hidden ones included, in the order
    // the system gives, without "." and "..".
    std::vector<std::string> list_folder(const std::string& folder);

    // The same for the folder open at folder_fd (O_PATH is enough), read
    // through that descriptor; false when it cannot be listed.
    bool list_folder_at(int folder_fd, std::vector<std::string>& names);

    // Creates the folder and its missing parents with default permissions;
    // true for the empty path and when the path is a folder afterwards.
    bool create_folders(const std::string& path);

    // The bytes available to the calling account on the volume of the path,
    // or of its nearest existing ancestor (the system root when none
    // exists). False and 0 when the system cannot tell.
    bool free_disk_space(const std::string& path, std::uint64_t& free_bytes);
}
