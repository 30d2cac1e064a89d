// The checks of the programs folder and the data folder before either is
// used: a local drive, no system folder, no overlap with the other folder,
// no link of another account on the way, no parent another account may
// replace, and empty or already this product's. Each check gives a code
// (empty when the folder is accepted) that folder_message turns into a text.
#pragma once

#include <string>

namespace morvantel::setup
{
    std::string validate_programs_folder(const std::string& folder);
    // An empty programs folder skips the overlap check.
    std::string validate_data_folder(const std::string& data, const std::string& programs);

    // Renames aside a data folder another account made, then creates or
    // repairs the data folder with its logs and certificates folders and
    // switches the installer log to it.
    bool check_data_folder_owner(std::string& error);

    std::string default_data_folder();
    // The absolute, lexically normal form without trailing slashes.
    std::string full_folder_path(const std::string& path);
    bool is_same_or_inside(const std::string& path, const std::string& base);
    bool is_system_folder(const std::string& full_path);
    bool in_windows_or_users(const std::string& full_path);
    bool folder_acl_unsafe(const std::string& folder);
    bool parent_chain_unsafe(const std::string& full_path);
    bool is_own_folder(const std::string& folder);
    bool create_parent_folders(const std::string& path, std::string& error);
}
