// Stand-in for removals delayed until the next restart (MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT and no new name): the paths are kept in the
// list <root>/var/lib/morvantel/pending-removals, one a line, and the next
// installer run carries them out. Only the account that runs the installer
// (root) keeps the list: a list of another owner or that others may write is
// never read.
#pragma once

#include <string>
#include <vector>

namespace morvantel::platform
{
    std::string pending_removals_path();
    // Appends the path; false when it cannot (a path holding a line break is refused).
    bool schedule_removal(const std::string& path);
    // The paths waiting, in the order they were scheduled.
    std::vector<std::string> pending_removals();
    // Removes each waiting file, link or empty folder (a link is removed as a
    // link) and empties the list; answers how many were removed.
    int carry_out_pending_removals();
}
