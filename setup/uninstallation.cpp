#include "setup/uninstallation.h"

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/pending_removals.h"
#include "setup/certificate_cleanup.h"
#include "setup/folder_validation.h"
#include "setup/installed_product.h"
#include "setup/process_ending.h"
#include "setup/product_files.h"
#include "setup/product_registration.h"
#include "setup/result_files.h"
#include "setup/service_control.h"
#include "setup/set_aside.h"
#include "setup/setup_log.h"
#include "setup/shell_verbs.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    pending_removal& the_pending_removal()
    {
        static pending_removal p;
        return p;
    }

    bool remove_program_files(const std::string& programs_folder, const std::vector<std::string>& kept_folders)
    {
        installed_files_list listed = read_installed_files(programs_folder);
        std::vector<std::string> list = listed.found ? listed.paths : list_product_files(programs_folder);
        list.push_back(installed_files_name);
        std::string full = full_folder_path(programs_folder);
        bool all = is_own_folder(programs_folder);
        if (!all) setup_log("the folder " + programs_folder + " is a folder of the system: only the files of Morvantel go");
        std::vector<std::string> kept;
        for (const auto& k : kept_folders)
        {
            if (k.empty()) continue;
            std::string kf = full_folder_path(k);
            if (kf == full) all = false;
            else if (is_same_or_inside(kf, full)) kept.push_back(kf);
        }
        std::string self = full_folder_path(module_path());
        bool inside = is_same_or_inside(self, full) && self != full;
        setup_log("removal of " + programs_folder);
        for (const auto& relative : list)
        {
            if (!acceptable_installed_path(relative)) continue;
            std::string path = join_path(programs_folder, relative);
            if (full_folder_path(path) == self) continue;
            if (is_link(path)) delete_entry(path);
            else if (file_exists(path) && !is_directory(path)) remove_or_set_aside(path);
        }
        remove_folder_entries(programs_folder, all, true, kept, self, !inside);
        bool gone = false, stays = false;
        if (::rmdir(full.c_str()) == 0 || !is_directory(full)) gone = true;
        else stays = folder_holds(programs_folder, all, kept, true);
        if (stays) setup_log("the folder " + programs_folder + " stays with the folders kept, or with other files");
        if (!gone)
        {
            if (inside)
            {
                the_pending_removal() = {programs_folder, self, all, kept, true};
            }
            else
            {
                platform::schedule_removal(full);
            }
        }
        return !stays;
    }

    bool uninstall_product(bool keep_data, const setup_progress& progress, setup_outcome& outcome)
    {
        std::string programs = installed_location();
        if (programs.empty())
        {
            outcome.error = lookup_text("not_installed");
            return false;
        }
        std::string data = data_folder();
        std::string ignored;
        if (is_directory(data)) check_data_folder_owner(ignored);
        setup_log("uninstallation from " + programs + (keep_data ? ", the data kept in " : ", with the data of ") + data);
        progress(100, lookup_text("step_stop"), false);
        delete_service(ignored);
        close_tray(programs, tray_close_wait_ms);
        end_folder_processes(programs, process_end_wait_ms, "");
        progress(400, lookup_text("uninstall_progress"), false);
        set_tray_autostart(programs, false);
        remove_shortcuts();
        remove_shell_verbs(programs);
        untrust_authority();
        delete_certificates();
        remove_drive_icon(programs);
        std::vector<std::string> kept;
        if (keep_data) kept.push_back(data);
        if (!remove_program_files(programs, kept))
        {
            std::string note = lookup_text("uninstall_kept");
            fill_placeholders(note, "d", programs);
            outcome.notes = outcome.notes.empty() ? note : note + "\n\n" + outcome.notes;
        }
        progress(800, lookup_text("uninstall_progress"), false);
        if (keep_data)
        {
            delete_file(join_path(data, "admin.token"));
            remove_tree(join_path(data, "updates"));
        }
        else
        {
            if (is_own_folder(data))
            {
                setup_log("removal of the data folder " + data);
                take_back_setup_log();
                remove_tree(data);
            }
            else
            {
                setup_log("the data folder " + data + " is a folder of the system: it stays");
            }
            delete_data_folder_key();
        }
        delete_uninstall_entry();
        progress(1000, lookup_text("step_done"), false);
        return true;
    }
}
