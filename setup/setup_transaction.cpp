/*
 * Carries out one install or update and undoes it on failure at two levels. run_setup_transaction
 * notes the installed version, the recorded data folder and, for a first installation, the state
 * of both target folders, then hands over to install_steps. Once install_steps has begun to stop
 * the service, a failure there puts back files, registration and service from the staged files and
 * two registration snapshots. The outer level afterwards undoes folders and the data folder's
 * value. Each snapshot has to be taken before the step it covers, and the set-aside files must
 * last until the new service has started.
 */
#include "setup/setup_transaction.h"

#include "clients/common/text_table.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/file_descriptor.h"
#include "setup/folder_validation.h"
#include "setup/installed_product.h"
#include "setup/payload_staging.h"
#include "setup/process_ending.h"
#include "setup/product_files.h"
#include "setup/product_registration.h"
#include "setup/result_files.h"
#include "setup/service_control.h"
#include "setup/service_start_check.h"
#include "setup/set_aside.h"
#include "setup/setup_log.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        // lstat looks at the entry itself, so a link to a folder answers false, as does a missing
        // path. The roll-back relies on this to avoid deleting through a link.
        bool is_folder_not_link(const std::string& path)
        {
            struct stat st{};
            return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }

        bool stage_programs(const std::string& programs_folder, staged_files& staged, const setup_progress& progress,
                            std::string& error)
        {
            // Staging gets the first 700 of 1000 progress points: its 500 is shown as 350 and its
            // 1000 as 700. The later steps report 950 and 1000.
            setup_progress scaled = [&](int v, const std::string& text, bool detail) {
                progress(v * 700 / 1000, text, detail);
            };
            return stage_payload(programs_folder, staged, scaled, error);
        }

        // The data folder's value as it was before the run.
        void restore_data_folder_value(const std::string& before)
        {
            if (read_data_folder_value() == before) return;
            std::string ignored;
            // An empty earlier value means there was nothing to return to, so the key is deleted
            // instead of being written with an empty path.
            if (before.empty()) delete_data_folder_key();
            else record_data_folder(before, ignored);
        }
    }

    bool check_program_versions(const std::string& programs_folder, std::string& error)
    {
        for (const char* name : {service_program, tray_program, "morvantel"})
        {
            std::string version = program_version(join_path(programs_folder, name));
            // A program that yields no version is accepted; only a version that can be read and
            // differs stops the run.
            if (version.empty() || version == installer_version) continue;
            error = std::string(name) + " of this installer is version " + version + ", not " + installer_version +
                    ": the installer was built from other sources";
            return false;
        }
        return true;
    }

    // A failed query counts as 0 bytes, so install_steps refuses the run for lack of space instead
    // of going on without knowing.
    std::uint64_t free_space_of(const std::string& programs_folder)
    {
        std::uint64_t bytes = 0;
        return free_disk_space(programs_folder, bytes) ? bytes : 0;
    }

    // Compares resolved paths; a folder counts as within itself. The character after the prefix
    // must be a slash: "/opt/application" begins with "/opt/app", but its next character is "l",
    // so it is outside.
    bool path_is_within(const std::string& path, const std::string& folder)
    {
        std::string p = final_path(path);
        if (p.empty())
        {
            // A path that does not resolve, such as a file still to be created, is judged by its
            // resolved parent plus its own name.
            std::string parent = final_path(parent_folder(path));
            if (parent.empty()) return false;
            p = parent.back() == '/' ? parent + file_name_of(path) : parent + "/" + file_name_of(path);
        }
        std::string f = final_path(folder);
        if (f.empty() || p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
        return p.size() == f.size() || f.back() == '/' || p[f.size()] == '/';
    }

    // Must run before the folders are made. With only "/opt" present, "/opt/a/b" is recorded as
    // "/opt/a/b" (the target) and then "/opt/a", deepest first. An existing folder is noted only
    // if it is empty and no link; one with content is never touched by the roll-back.
    void folder_snapshot::record(const std::string& folder)
    {
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.size() <= 1) return;
        if (is_directory(path))
        {
            if (!is_link(path) && list_folder(path).empty()) empty.push_back(path);
            return;
        }
        bool first = true;
        while (path.size() > 1 && !is_directory(path))
        {
            created.push_back({path, first});
            first = false;
            path = parent_folder(path);
        }
    }

    void folder_snapshot::roll_back() const
    {
        for (const auto& path : empty)
        {
            if (!is_folder_not_link(path)) continue;
            setup_log("the folder " + path + " is emptied");
            for (const auto& name : list_folder(path))
            {
                std::string entry = join_path(path, name);
                if (is_folder_not_link(entry)) remove_tree(entry);
                else delete_entry(entry);
            }
        }
        // Targets go with their content, parents only by rmdir, which fails on a folder that still
        // holds something. If two targets share a new parent, it is listed twice: the first rmdir
        // fails while the second target is there, the later one succeeds.
        for (const auto& c : created)
        {
            if (!is_folder_not_link(c.path)) continue;
            if (!c.is_target)
            {
                ::rmdir(c.path.c_str());
                continue;
            }
            setup_log("the folder " + c.path + " is removed");
            remove_tree(c.path);
        }
    }

    registration_snapshot snapshot_uninstall_entry()
    {
        registration_snapshot s;
        s.add_key(uninstall_key);
        return s;
    }

    bool settle_data_folder(const setup_options& options, bool update, setup_outcome& outcome)
    {
        if (update)
        {
            // An update keeps the folder already recorded and validates nothing anew; the folder
            // option is not read.
            if (!read_data_folder_value().empty()) return true;
            return record_data_folder(data_folder(), outcome.error);
        }
        std::string folder = options.data_folder.empty() ? default_data_folder() : options.data_folder;
        std::string code = validate_data_folder(folder, options.programs_folder);
        if (!code.empty())
        {
            outcome.error = folder_message(code, folder);
            return false;
        }
        return record_data_folder(folder, outcome.error);
    }

    bool install_steps(const setup_options& options, bool update, bool close_tray_flag,
                       const setup_progress& progress, setup_outcome& outcome)
    {
        const std::string& programs = options.programs_folder;
        if (!settle_data_folder(options, update, outcome)) return false;
        if (!check_data_folder_owner(outcome.error)) return false;
        setup_log(std::string(update ? "update" : "installation") + " of " + installer_version + " in " + programs +
                  ", data in " + data_folder() + ", port " + std::to_string(options.port) + ", drive " +
                  (options.drive_letter.empty() ? std::string("none") : options.drive_letter + ":"));
        if (!prepare_programs_folder(programs, update, outcome.error)) return false;

        std::uint64_t need = file_size(module_path()) + space_margin + payload_size();
        std::uint64_t free = free_space_of(programs);
        if (free < need)
        {
            outcome.error = "not enough free space for " + programs + ": " + decimal_text(need / 1048576) +
                            " MB needed, " + decimal_text(free / 1048576) + " MB available";
            return false;
        }
        // The last exit that needs no put-back: from here on a failure has to reach the block at
        // the end of the function.
        if (service_marked_for_deletion(outcome.error)) return false;
        progress(0, lookup_text("step_stop"), false);

        // Both answers are taken before the stop and the registration change them; the put-back
        // uses them to decide whether to delete, restore or restart the service.
        bool was_running = service_is_running();
        bool existed = service_exists();
        registration_snapshot entry = snapshot_uninstall_entry();
        // What the registration may change besides the entry, so that a
        // failed run puts back what was there, not less.
        registration_snapshot before = registration_snapshot::take(programs);
        clear_failure_actions();
        stop_service_and_wait(stop_wait_ms, outcome.error);
        // A failed stop does not end the run, so its message must not remain as the error of a
        // later step.
        outcome.error.clear();
        if (close_tray_flag) outcome.tray_closed = close_tray(programs, tray_close_wait_ms);
        end_folder_processes(programs, process_end_wait_ms, service_program);

        staged_files staged;
        clean_leftovers(programs, false);
        progress(0, lookup_text("progress_title"), false);

        bool ok = stage_programs(programs, staged, progress, outcome.error) &&
                  write_uninstaller(programs, staged, outcome.error);
        if (ok)
        {
            set_aside_removed_files(programs, staged);
            // The order matters: the version check reads the files now in place, and a mismatch
            // ends the chain before anything is registered.
            ok = staged.replace(outcome.error) && check_program_versions(programs, outcome.error) &&
                 register_product(options, update, progress, outcome.error);
        }
        if (ok)
        {
            progress(950, lookup_text("step_start"), false);
            ok = start_new_service(programs, outcome.error);
        }
        if (ok)
        {
            // Only now may the set-aside files go, since put_back could still have needed them
            // while the service start was open.
            staged.discard_set_aside();
            remove_empty_product_folders(programs);
            write_installed_files(programs, staged.installed_targets());
            progress(1000, lookup_text("step_done"), false);
            setup_log("done");
            return true;
        }

        setup_log("the previous programs are put back: " + outcome.error);
        std::string list;
        outcome.rolled_back = staged.put_back(list);
        if (!outcome.rolled_back)
        {
            outcome.error += "; the previous files could not all be put back: " + list;
            setup_log("the previous files could not all be put back: " + list);
        }
        // Errors from here on are dropped, so that the outcome keeps the reason for which the run
        // failed.
        std::string ignored;
        if (!existed) delete_service(ignored);
        entry.write_back();
        before.write_back();
        if (existed)
        {
            restore_failure_actions();
            before.write_back_service();
        }
        if (was_running) start_service_now(ignored);
        return false;
    }

    bool run_setup_transaction(const setup_options& options, bool update, bool close_tray_flag,
                               const setup_progress& progress, setup_outcome& outcome)
    {
        std::string previous = installed_version();
        std::string data_value = read_data_folder_value();
        bool fresh = !update && previous.empty();
        folder_snapshot folders;
        if (fresh)
        {
            folders.record(options.programs_folder);
            folders.record(options.data_folder.empty() ? default_data_folder() : options.data_folder);
        }
        bool ok = install_steps(options, update, close_tray_flag, progress, outcome);
        std::string operation = update ? "update" : "installation";
        if (!ok)
        {
            setup_log(operation + " failed: " + outcome.error);
            if (outcome.rolled_back)
                setup_log(update ? "version " + previous + " is in place again" : "the files copied are removed");
        }
        setup_result(operation, previous, ok, outcome.rolled_back, outcome);
        if (!ok)
        {
            // Folders are undone only when no version is registered after the failure; otherwise
            // they may belong to an installed product.
            if (fresh && installed_version().empty())
            {
                // Asked while this run's data folder is still recorded. If the logs lie in a
                // folder about to be deleted, the log is taken back before the roll-back.
                std::string logs = join_path(data_folder(), "logs");
                bool takes_logs = false;
                for (const auto& c : folders.created) takes_logs = takes_logs || path_is_within(logs, c.path);
                for (const auto& e : folders.empty) takes_logs = takes_logs || path_is_within(logs, e);
                if (takes_logs) take_back_setup_log();
                folders.roll_back();
            }
            // The data folder's value as it was, for every failed run.
            restore_data_folder_value(data_value);
        }
        return ok;
    }
}
