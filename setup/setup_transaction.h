// The install and update transaction: one call that checks the folders,
// stops the running programs, stages and replaces the program files,
// registers the product and starts the new service, and that puts the
// previous state back when a step after the stop fails.
#pragma once

#include "foundation/program_version.h"
#include "setup/registration_snapshot.h"
#include "setup/setup_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvantel::setup
{
    inline constexpr std::uint64_t space_margin = 67108864;

    bool run_setup_transaction(const setup_options& options, bool update, bool close_tray,
                               const setup_progress& progress, setup_outcome& outcome);
    bool install_steps(const setup_options& options, bool update, bool close_tray, const setup_progress& progress,
                       setup_outcome& outcome);

    bool settle_data_folder(const setup_options& options, bool update, setup_outcome& outcome);
    bool check_program_versions(const std::string& programs_folder, std::string& error);
    using morvantel::program_version;
    std::uint64_t free_space_of(const std::string& programs_folder);
    bool path_is_within(const std::string& path, const std::string& folder);

    // What a fresh installation may have to undo in a folder tree.
    struct folder_snapshot
    {
        struct created_folder
        {
            std::string path;
            bool is_target = false;
        };
        std::vector<created_folder> created;
        std::vector<std::string> empty;

        void record(const std::string& path);
        void roll_back() const;
    };

    // The uninstall entry as it is: its key and values.
    registration_snapshot snapshot_uninstall_entry();
}
