// The steps the entry calls that belong to the transaction, the
// uninstallation, the removal hand-over, and the wizard.
// Until they exist each answers that it is not available in this build, so
// that every mode ends with a clear failure and changes nothing.
#pragma once

#include "setup/setup_options.h"

#include <string>

namespace morvantel::setup
{
    bool run_setup_transaction(const setup_options& options, bool update, bool close_tray,
                               const setup_progress& progress, setup_outcome& outcome);
    bool uninstall_product(bool keep_data, const setup_progress& progress, setup_outcome& outcome);
    int finish_removal();
    void hand_over_removal();
    int run_wizard(bool uninstall);
    void start_tray(const std::string& programs_folder, const std::string& argument);
    void init_ui();
    void show_message(const std::string& text);
}
