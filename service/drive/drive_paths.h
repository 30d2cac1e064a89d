// Paths of the drive: relative paths below the drop folder ("/" between
// components, "" for the folder itself), their upper-case keys, the names
// the drive leaves alone, numbered names and the listing of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // Entries listed by one walk of the tree at most.
    inline constexpr std::size_t most_listed_entries = 500000;
    // Windows file times count 100 ns from 1601-01-01; this is 1970-01-01.
    inline constexpr std::int64_t file_time_of_1970 = 116444736000000000;

    // The invariant upper-case form of a relative path: the key of every
    // map of the drive.
    std::string path_key(std::string_view path);
    std::string last_component(std::string_view path);
    std::string parent_relative(std::string_view path);
    std::string join_relative(std::string_view folder, std::string_view name);
    // The absolute path of a relative path below folder.
    std::string full_drive_path(const std::string& folder, std::string_view path);
    // Files of the drive's own, of editors and of file managers.
    bool is_ignored_name(std::string_view name);
    // The drive's temporary output: ".morvantel-", 8 random lower-case
    // hexadecimal characters and ".part"; is_own_temporary_name answers
    // whether a name has exactly that form.
    std::string own_temporary_name();
    bool is_own_temporary_name(std::string_view name);
    // name with " (n)" before its extension; a picture's description
    // (photo.jpg.txt) keeps both extensions together.
    std::string numbered_name(std::string_view name, int n);
    // Seconds and nanoseconds since 1970 as a Windows file time.
    std::int64_t windows_file_time(std::int64_t seconds, std::int64_t nanoseconds);

    struct list_entry
    {
        std::string path;
        bool is_folder = false;
        std::uint64_t size = 0;
        std::int64_t written = 0;
    };

    // Every file and folder below folder, depth first, the last folder found
    // explored first; links are left out, and so are the ignored file names.
    // The relative paths of the regular files named as the drive's
    // temporary outputs go to own_temporaries when it is given.
    std::vector<list_entry> list_tree(const std::string& folder, std::vector<std::string>* own_temporaries = nullptr);
}
