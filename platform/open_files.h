// Whether some process holds a file open for writing: the stand-in for the
// sharing violation that an exclusive open meets on a file being written.
// The open descriptors of every process are looked at in /proc (their link
// modes tell the open mode); a sweep is kept for a short while so that many
// questions cost one sweep. Processes of other accounts are seen only by
// root, the account the service runs as.
#pragma once

#include <sys/types.h>

namespace morvantel::platform
{
    // A sweep is reused for this long.
    inline constexpr int open_files_sweep_ms = 300;

    bool is_open_for_writing(dev_t device, ino_t inode);
}
