// What every part of the installer shares: the options of one installation,
// the outcome and progress it reports through, the installer's own version
// and file, the drive letters offered and the folder-check messages.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace morvantel::setup
{
    inline constexpr const char* installer_version = "1.0.11";
    inline constexpr int default_port = 8444;
    inline constexpr std::uint64_t settings_read_limit = 1048576;
    inline constexpr const char* uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morvantel";
    inline constexpr const char* context_menu_key = "Software\\Classes\\SystemFileAssociations\\.pdf\\shell\\Morvantel";
    inline constexpr std::size_t install_location_limit = 4096;

    struct setup_options
    {
        std::string programs_folder;
        std::string data_folder;
        std::string drive_letter = "A";
        std::string language = "auto";
        bool autostart = true;
        bool desktop_shortcut = false;
        bool context_menu = true;
        bool trust_authority = true;
        int port = default_port;
    };

    struct setup_outcome
    {
        std::string error;
        std::string notes;
        bool tray_closed = false;
        bool rolled_back = false;
    };

    // Per-mille value, text, detail flag.
    using setup_progress = std::function<void(int per_mille, const std::string& text, bool detail)>;

    setup_options installer_options();

    std::set<char> used_drive_letters();
    std::vector<std::string> free_drive_letters(const std::string& current);
    bool valid_drive_letter(const std::string& letter);

    // Holds the installer's own file open once it is known to be the image that runs.
    void check_installer_image();
    // The held file's descriptor, -1 when it is not held; the reason then.
    int held_installer_file();
    std::string held_installer_error();

    std::string folder_message(const std::string& code, const std::string& folder);
    std::string decimal_text(std::uint64_t n);
}
