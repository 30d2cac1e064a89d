// The local-drive test: the kind of drive a file system is, told from its
// statfs magic number. The built-in table can be extended or overridden by
// the file <root>/etc/morvantel/filesystem-types, one "<magic> <kind>" a
// line (magic in hexadecimal, with or without 0x; kind one of local,
// ram-disk, network, optical, unknown; "#" starts a comment).
#pragma once

#include <string>

namespace morvantel::platform
{
    enum class drive_kind { unknown, local, ram_disk, network, optical };

    // The kind of the file system holding the open object (any descriptor,
    // O_PATH ones included); unknown when it cannot be told.
    drive_kind drive_kind_of(int fd);

    // The same for a path (links followed).
    drive_kind drive_kind_of_path(const std::string& path);

    // Removable, fixed and RAM disks count as local; network, optical and
    // unknown file systems do not.
    bool is_local_kind(drive_kind kind);

    // The location of the override table under the current root.
    std::string filesystem_types_path();
}
