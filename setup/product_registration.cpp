/*
 * Enters the installed product into the system and takes parts of that back: the data folder's
 * registry value, the uninstall entry and the menu's desktop entry. register_product runs its
 * steps in a fixed order and stops at the first required one that fails; steps already done are
 * not undone here. An update skips the settings, the autostart and the menu entry, so those stay
 * as they are. prepare_programs_folder checks or repairs the folder and registers nothing.
 */
#include "setup/product_registration.h"

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "foundation/time_stamps.h"
#include "platform/registry.h"
#include "platform/sandbox_root.h"
#include "setup/certificate_cleanup.h"
#include "setup/folder_validation.h"
#include "setup/payload_staging.h"
#include "setup/result_files.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "setup/shell_verbs.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        namespace reg = platform::registry;
        constexpr reg::hive hklm = reg::hive::local_machine;

        // Texts with a line break would add keys of their own to a desktop entry.
        bool fits_one_line(const std::string& text)
        {
            return text.find_first_of("\r\n") == std::string::npos;
        }
    }

    bool record_data_folder(const std::string& folder, std::string& error)
    {
        std::string full = full_folder_path(folder);
        if (!reg::create_key(hklm, data_folder_key) ||
            !reg::write_value(hklm, data_folder_key, data_folder_value, reg::value::text(full)))
        {
            error = with_last_error("cannot record the data folder in the registry");
            return false;
        }
        return true;
    }

    std::string read_data_folder_value()
    {
        reg::value v;
        // A missing value, one of another type and one longer than install_location_limit all come
        // back as an empty string, so a caller cannot tell them apart. A length of exactly the
        // limit is still accepted.
        if (!reg::read_value(hklm, data_folder_key, data_folder_value, v)) return {};
        if (v.type != reg::value_type::sz || v.data.size() > install_location_limit) return {};
        return v.data;
    }

    void delete_data_folder_key()
    {
        // A key with sub-keys stays, as the system's deletion of a key does.
        if (reg::subkey_names(hklm, data_folder_key).empty()) reg::delete_key(hklm, data_folder_key);
    }

    std::string install_date_text(std::int64_t seconds)
    {
        // Seconds 0 gives 19700101: tm_year counts from 1900 (70 + 1900) and tm_mon from 0 (0 +
        // 1). A time whose year does not fit the tm structure makes gmtime_r fail, and the text is
        // then empty.
        std::time_t t = std::time_t(seconds);
        std::tm utc{};
        if (!::gmtime_r(&t, &utc)) return {};
        // At most 15 characters, as the entry keeps it.
        char text[40];
        std::snprintf(text, sizeof text, "%04d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
        return std::string(text).substr(0, 15);
    }

    bool write_uninstall_entry(const std::string& programs_folder, std::uint64_t payload_bytes, std::string& error)
    {
        // Only this step can make the call fail, so true means that the key exists; the results of
        // the value writes below do not count.
        if (!reg::create_key(hklm, uninstall_key))
        {
            error = "cannot write the registry";
            return false;
        }
        // The quotes keep a folder name with a space in one piece when the command line is split;
        // the switches are appended outside them.
        std::string setup = "\"" + join_path(programs_folder, uninstaller_name) + "\"";
        // EstimatedSize is in units of 1024 bytes, rounded down: a payload of 5000000 bytes is
        // entered as 4882.
        const std::pair<const char*, reg::value> values[] = {
            {"DisplayName", reg::value::text(product_display_name)},
            {"DisplayVersion", reg::value::text(installer_version)},
            {"Publisher", reg::value::text(product_publisher)},
            {"DisplayIcon", reg::value::text(join_path(programs_folder, tray_program) + ",0")},
            {"InstallLocation", reg::value::text(programs_folder)},
            {"UninstallString", reg::value::text(setup + " /uninstall")},
            {"QuietUninstallString", reg::value::text(setup + " /uninstall /silent")},
            {"URLInfoAbout", reg::value::text(product_web_page)},
            {"HelpLink", reg::value::text(product_web_page)},
            {"Comments", reg::value::text(std::string("Protection of the personal data of documents, written by ") +
                                          product_publisher + ", based on the open source Larkspire library")},
            {"Contact", reg::value::text(product_contact)},
            {"InstallDate", reg::value::text(install_date_text(now_seconds()))},
            {"EstimatedSize", reg::value::dword(std::uint32_t(payload_bytes >> 10))},
            {"NoModify", reg::value::dword(1)},
            {"NoRepair", reg::value::dword(1)},
            {"VersionMajor", reg::value::dword(1)},
            {"VersionMinor", reg::value::dword(0)},
            {"DataFolderChecked", reg::value::dword(1)},
        };
        reg::lazy_writes lazy;
        for (const auto& [name, v] : values) reg::write_value(hklm, uninstall_key, name, v);
        return true;
    }

    void delete_uninstall_entry()
    {
        reg::delete_key(hklm, uninstall_key);
    }

    std::string start_menu_shortcut_path()
    {
        return platform::system_path(std::string("usr/share/applications/") + shortcut_name);
    }

    // remove_shortcuts skips this path and create_shortcut refuses it, so both depend on their
    // check for an empty path.
    std::string desktop_shortcut_path()
    {
        return {};
    }

    // description serves as both Name and Comment. target goes through desktop_exec_quote, but
    // arguments is appended as it stands, so a caller must pass it already written in the syntax
    // of an Exec line.
    bool create_shortcut(const std::string& path, const std::string& target, const std::string& arguments,
                         const std::string& description)
    {
        if (path.empty() || !fits_one_line(target) || !fits_one_line(arguments) || !fits_one_line(description))
            return false;
        // For /opt/m/morvantel-tray the folder is /opt/m; a target without a slash is used whole.
        std::size_t slash = target.find_last_of('/');
        std::string folder = slash == std::string::npos ? target : target.substr(0, slash);
        std::string text = "[Desktop Entry]\nType=Application\nName=" + description + "\nComment=" + description +
                           "\nExec=" + desktop_exec_quote(target) + (arguments.empty() ? "" : " " + arguments) +
                           "\nPath=" + folder + "\nCategories=Utility;\n";
        if (!create_folders(parent_folder(path)) || !write_file_atomic(path, text)) return false;
        // 0644 lets every account read the entry. A failure here returns false although the file
        // is already written.
        return ::chmod(path.c_str(), 0644) == 0;
    }

    void create_shortcuts(const std::string& programs_folder, bool desktop)
    {
        std::string target = join_path(programs_folder, tray_program);
        create_shortcut(start_menu_shortcut_path(), target, "--open", "Morvantel");
        if (desktop) setup_log("no desktop is shared by all users: the desktop shortcut is not written");
    }

    void remove_shortcuts()
    {
        for (const std::string& path : {start_menu_shortcut_path(), desktop_shortcut_path()})
            if (!path.empty()) delete_file(path);
    }

    bool prepare_programs_folder(const std::string& programs_folder, bool update, std::string& error)
    {
        std::string code = validate_programs_folder(programs_folder);
        if (update)
        {
            // The programs of the service must not be replaced in a folder that
            // another account may change: the folder is repaired first, and
            // the update goes on only when it then passes the checks.
            std::string reason;
            // The repair runs even when the first check found nothing. Its result is judged only
            // after the second check, so a folder that still fails is reported with the message of
            // the check, not the reason of the repair.
            bool repaired = prepare_data_folder(programs_folder, reason, true);
            if (!code.empty()) code = validate_programs_folder(programs_folder);
            if (!code.empty())
            {
                error = folder_message(code, programs_folder);
                setup_log("the folder of the programs is not safe: " + error);
                return false;
            }
            if (!repaired)
            {
                error = reason;
                setup_log("the folder of the programs cannot be made safe: " + error);
                return false;
            }
            return true;
        }
        if (!code.empty())
        {
            error = folder_message(code, programs_folder);
            return false;
        }
        // A first installation has refused a failing folder above, without trying a repair. The
        // folder itself is prepared only when creating its parents succeeded.
        return create_parent_folders(programs_folder, error) && prepare_data_folder(programs_folder, error, false);
    }

    bool register_product(const setup_options& options, bool update, const setup_progress& progress,
                          std::string& error)
    {
        if (!update && !write_settings(options, error)) return false;
        progress(850, lookup_text("step_certificates"), false);
        if (!replace_certificates(!update, error)) return false;
        if (!update && !options.trust_authority) untrust_authority();
        progress(900, lookup_text("step_service"), false);
        if (!register_service(options.programs_folder, update, error)) return false;
        std::string reason;
        // A failure here is only logged: the service is registered at this point, and the
        // registration goes on.
        if (!set_service_permissions(reason)) setup_log("the users cannot restart the service: " + reason);
        // This is the last step that can fail the registration; the verbs, the autostart and the
        // shortcuts that follow leave the result true.
        if (!write_uninstall_entry(options.programs_folder, payload_size(), error)) return false;
        // With the context menu switched off, an update removes verbs that an earlier run may have
        // registered, while a first installation does nothing.
        if (options.context_menu)
            register_shell_verbs(options.programs_folder, labels_from_text_table(), options.language == "auto");
        else if (update)
            remove_shell_verbs(options.programs_folder);
        if (!update)
        {
            progress(930, lookup_text("step_shortcuts"), false);
            set_tray_autostart(options.programs_folder, options.autostart);
            create_shortcuts(options.programs_folder, options.desktop_shortcut);
        }
        return true;
    }
}
