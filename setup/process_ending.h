// Ending the programs of the programs folder before its files are replaced
// or removed: the tray is asked to close, then every process whose program
// file lies in the folder is given a grace period and ended. A process is
// only ever chosen by the program file it runs (/proc/<pid>/exe), never by
// its name, and is signalled through a pidfd so that a reused id is never hit.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace morvantel::setup
{
    inline constexpr int tray_close_wait_ms = 10000;
    inline constexpr int process_end_wait_ms = 5000;

    // Asks every tray program of the folder to close (SIGTERM), waits up to
    // the time-out for each and ends those still there; true when one ran.
    bool close_tray(const std::string& programs_folder, int timeout_ms);
    // True when no matching process remains at the end.
    bool end_folder_processes(const std::string& folder, int timeout_ms, const std::string& program);
    // The processes other than this one that run the named program of the
    // folder, or, with an empty name, any program in or below the folder.
    std::vector<pid_t> processes_in_folder(const std::string& full_folder, const std::string& program);
}
