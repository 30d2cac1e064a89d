// Removing the product: the service, the running programs, the tray's start
// at log-on, the menu entry, the verbs, the local authority and the
// certificates, the drive icons, the program files, the uninstall entry and
// either the token and the downloads (the data kept) or the whole data
// folder. Nothing is rolled back: each step removes what it can.
#pragma once

#include "setup/setup_options.h"

#include <string>
#include <vector>

namespace morvantel::setup
{
    // What is left for the hand-over when the running uninstaller lies in the
    // programs folder that could not be removed.
    struct pending_removal
    {
        std::string programs_folder;
        std::string uninstaller;
        bool all = false;
        std::vector<std::string> kept;
        bool pending = false;
    };
    pending_removal& the_pending_removal();

    // False only when no installation is recorded.
    bool uninstall_product(bool keep_data, const setup_progress& progress, setup_outcome& outcome);
    // True when nothing that must stay remains in the programs folder.
    bool remove_program_files(const std::string& programs_folder, const std::vector<std::string>& kept_folders);
}
