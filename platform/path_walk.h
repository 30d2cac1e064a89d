// Opens an absolute path one component at a time, from "/", with openat and
// O_NOFOLLOW, so that no link is ever followed behind the caller's back:
// each link met is shown to the caller, which accepts it (the walk then goes
// on through its target) or refuses it. What the walk opens is what was
// checked; nothing is looked up by its name again afterwards.
#pragma once

#include "platform/file_descriptor.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace morvantel::platform
{
    enum class walk_outcome
    {
        opened,        // the last entry exists; object holds it (never a link)
        missing,       // an entry does not exist; parent is the folder it would lie in
        link_refused,  // the filter refused a link; failed_path names it
        folder_refused,  // the folder filter refused a folder on the way; failed_path names it
        not_a_folder,  // an entry before the last is not a folder; failed_path names it
        failed,        // the system refused; error holds errno, failed_path the entry
    };

    struct walk_result
    {
        walk_outcome outcome = walk_outcome::failed;
        file_descriptor object;  // opened: O_PATH descriptor of the entry
        file_descriptor parent;  // opened, missing: O_PATH descriptor of its folder
        std::string name;        // opened, missing: the entry's name in parent
        std::string path;        // opened, missing: the entry's path, every link resolved
        // The entry the walk stopped at, as the caller wrote it while the walk
        // was still in the caller's own components, else as resolved.
        std::string failed_path;
        // The entry is the caller's last component, or lies inside the target
        // of a link that was the caller's last component.
        bool within_last = false;
        // The entry is one of the caller's own components (not part of a
        // link's target).
        bool caller_entry = false;
        int error = 0;
    };

    struct walk_options
    {
        // Asked for each link met, with an O_PATH descriptor of the link
        // itself and its path; no filter accepts every link.
        std::function<bool(int link_fd, const std::string& link_path)> accept_link;
        // Asked for each folder the walk looks into ("/" first), with an
        // O_PATH descriptor of it and its resolved path; no filter accepts
        // every folder.
        std::function<bool(int folder_fd, const std::string& folder_path)> accept_folder;
        // Create the missing folders of the caller's components before the
        // last one, with create_mode less the umask. Links' targets are never
        // created.
        bool create_folders = false;
        mode_t create_mode = 0777;
    };

    // At most this many links are followed in one walk.
    inline constexpr int walk_link_limit = 40;

    walk_result walk_path(const std::string& absolute_path, const walk_options& options = {});

    // Opens the folder an O_PATH descriptor holds for reading (listing,
    // changing its mode or owner) without a new lookup by name; invalid when
    // it is not a folder.
    file_descriptor open_folder_of(int path_fd);
}
