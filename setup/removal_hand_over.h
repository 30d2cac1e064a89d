// Finishing the removal of a programs folder that holds the running
// uninstaller: a copy of the installer in a fresh folder of the temporary
// folder, started with an argument vector, waits on the first uninstaller's
// pidfd, removes what is left and deletes itself with its folder.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel::setup
{
    inline constexpr const char* removal_file_name = "removal.json";
    inline constexpr std::uint64_t removal_file_limit = 1048576;
    inline constexpr int parent_wait_ms = 120000;
    inline constexpr int removal_tries = 30;

    // Does nothing unless the uninstallation left a pending removal.
    void hand_over_removal();
    // The "/finish-removal" mode: 0 when it ran, 1 when it refused to run.
    int finish_removal();
    // Deletes the running program's file and its folder now (the system lets
    // a running program's file go), else at the next run of the installer.
    void delete_self_later(const std::string& file, const std::string& folder);
}
