// Registering the product after its program files are in place: settings,
// certificates, the service and who may control it, the uninstall entry, the
// file-manager verbs, the tray's start at log-on and the menu entry; and the
// records that go with it (the data folder's value, the uninstall entry,
// the menu entries) with the routines that read them back.
#pragma once

#include "foundation/product_publisher.h"
#include "setup/setup_options.h"

#include <cstdint>
#include <string>

namespace morvantel::setup
{
    // Settings of the build written into the uninstall entry.
    inline constexpr const char* product_display_name = "Morvantel Lantern";
    inline constexpr const char* product_publisher = publisher_name;
    inline constexpr const char* product_contact = publisher_contact;
    inline constexpr const char* product_web_page = project_page;
    inline constexpr const char* shortcut_name = "morvantel.desktop";

    bool register_product(const setup_options& options, bool update, const setup_progress& progress,
                          std::string& error);

    bool record_data_folder(const std::string& folder, std::string& error);
    std::string read_data_folder_value();
    void delete_data_folder_key();

    bool write_uninstall_entry(const std::string& programs_folder, std::uint64_t payload_bytes, std::string& error);
    void delete_uninstall_entry();
    // "%04d%02d%02d" of the UTC date of the time (seconds since 1970).
    std::string install_date_text(std::int64_t seconds);

    // The menu entry in the applications folder; there is no desktop shared
    // by all users, so the desktop shortcut has no path (empty).
    std::string start_menu_shortcut_path();
    std::string desktop_shortcut_path();
    bool create_shortcut(const std::string& path, const std::string& target, const std::string& arguments,
                         const std::string& description);
    void create_shortcuts(const std::string& programs_folder, bool desktop);
    void remove_shortcuts();

    // Checks and creates the programs folder; an update goes on over an
    // existing folder only once it passes the checks.
    bool prepare_programs_folder(const std::string& programs_folder, bool update, std::string& error);
}
