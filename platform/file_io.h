// File operations with the outcomes the programs expect of the system:
// renames that are on the disk when they return, and the path an open
// descriptor leads to.
#pragma once

#include <string>

namespace morvantel::platform
{
    // Flushes the folder holding path, so that a rename or creation of
    // path is on the disk. File systems that cannot flush a folder count as
    // flushed.
    bool sync_parent_folder(const std::string& path);

    // Renames from to to, replacing an existing file, then flushes the
    // folders of both; true only when the rename went through and is on the
    // disk.
    bool rename_replacing(const std::string& from, const std::string& to);

    // The path the open descriptor leads to now, as the kernel tells it;
    // empty when it has none (a pipe, a socket, a deleted file).
    std::string descriptor_path(int fd);
}
