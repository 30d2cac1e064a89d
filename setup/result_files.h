// The three JSON files the installer leaves: setup-result.json in the data
// folder's logs (the outcome of the last installation or update, read by the
// tray), morvantel-files.json in the programs folder (the files the
// installations put there, read by the uninstallation) and the installer's
// four members of the service's settings.json.
#pragma once

#include "setup/setup_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvantel::setup
{
    inline constexpr const char* setup_result_name = "setup-result.json";
    inline constexpr const char* installed_files_name = "morvantel-files.json";
    inline constexpr std::uint64_t installed_files_read_limit = 16777216;

    // Written at best effort: a missing logs folder or a failed write leaves no trace.
    void setup_result(const std::string& operation, const std::string& previous, bool ok, bool rolled_back,
                      const setup_outcome& outcome);

    struct installed_files_list
    {
        std::vector<std::string> paths;   // relative to the programs folder
        bool found = false;               // the file could be read
    };
    installed_files_list read_installed_files(const std::string& programs_folder);
    // Merges the targets (full paths) into the list; files that are gone drop out.
    void write_installed_files(const std::string& programs_folder, const std::vector<std::string>& targets);
    // A relative path the list may hold: never one that leaves the folder.
    bool acceptable_installed_path(const std::string& path);

    bool write_settings(const setup_options& options, std::string& error);
}
