/*
 * Turns the command line into a single run and its exit code. run_setup deals with /finish-removal
 * first, then carries out the pending removals and lets chosen_mode pick one mode; the log is
 * written out once that mode has returned. The choice follows a fixed order: /service, /update,
 * /uninstall, the program's own role as uninstaller, then installation. update_mode and
 * silent_install start from installer_options and hand the result to run_setup_transaction, while
 * installing or uninstalling without /silent goes through run_wizard.
 */
#include "setup/setup_entry.h"

#include "clients/common/text_table.h"
#include "clients/common/ui_routines.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/version_compare.h"
#include "platform/pending_removals.h"
#include "setup/admin_rights.h"
#include "setup/folder_validation.h"
#include "setup/installed_product.h"
#include "setup/payload_staging.h"
#include "setup/removal_hand_over.h"
#include "setup/result_files.h"
#include "setup/service_control.h"
#include "setup/set_aside.h"
#include "setup/setup_log.h"
#include "setup/setup_options.h"
#include "setup/setup_transaction.h"
#include "setup/tray_start.h"
#include "setup/uninstallation.h"
#include "setup/wizard.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        // Counts the one-second waits of update_mode, so an update stays about two minutes longer
        // at most, besides the time the clean-ups take.
        constexpr int leftover_rounds = 120;

        // The size test comes first because the loop indexes b with a's positions. The casts
        // matter too: std::tolower is undefined for a negative char, which a byte above 127 can
        // be.
        bool same_text_without_case(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                    return false;
            return true;
        }

        const setup_progress no_progress = [](int, const std::string&, bool) {};

        int service_mode(const std::string& value)
        {
            std::string error;
            if (value == "stop") return stop_service_and_wait(stop_wait_ms, error) ? 0 : 1;
            if (value == "start") return start_service_now(error) ? 0 : 1;
            if (value == "restart")
            {
                // The start is tried even when the stop failed, and both results count: a failed
                // stop followed by a good start still answers 1.
                bool stopped = stop_service_and_wait(stop_wait_ms, error);
                bool started = start_service_now(error);
                return stopped && started ? 0 : 1;
            }
            // Any other value, "status" for example, does nothing and answers 0; chosen_mode asks
            // no administrator rights for it.
            return 0;
        }

        // Updates an installed product without a window and never makes a first installation. Once
        // the product is found, the paths that give up still ask for the service to be started, so
        // that a refused or failed update does not end with the service left stopped.
        int update_mode()
        {
            std::string version, folder, error;
            if (!find_installed_product(version, folder))
            {
                setup_log("update: Morvantel is not installed in place: nothing done");
                return 1;
            }
            check_data_folder_owner(error);
            // Only a strictly newer installed version is refused: with 1.0.11 on both sides the
            // transaction runs again.
            if (compare_versions(version, installer_version) > 0)
            {
                setup_log("update: Morvantel " + version + " is installed, newer than " + installer_version +
                          ": nothing done");
                start_service_now(error);
                return 1;
            }
            setup_options options = installer_options();
            setup_outcome outcome;
            if (!run_setup_transaction(options, true, false, no_progress, outcome))
            {
                start_service_now(error);
                return 1;
            }
            // Files set aside can still be in use just after the transaction, so the clean-up is
            // repeated until none is left or the rounds run out. Files that remain do not make the
            // update fail; they are only logged.
            int left = clean_leftovers(options.programs_folder, true);
            for (int round = 0; left > 0 && round < leftover_rounds; ++round)
            {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                left = clean_leftovers(options.programs_folder, true);
            }
            if (left > 0)
                setup_log(std::to_string(left) + " files set aside stay in use, they go at the next restart of Windows");
            return 0;
        }

        int uninstall_mode(const argument_list& args, bool silent)
        {
            int code;
            if (silent)
            {
                setup_outcome outcome;
                // The switch is passed inverted: the first argument is true when /purge is absent.
                // In the windowed branch below /purge is not read.
                if (uninstall_product(!has_switch(args, "/purge"), no_progress, outcome))
                {
                    code = 0;
                }
                else
                {
                    setup_log("uninstallation: " + outcome.error);
                    code = 1;
                }
            }
            else
            {
                code = run_wizard(true);
            }
            // The hand-over, when the removal left one, finishes after this process.
            hand_over_removal();
            return code;
        }

        // Installs, or updates an existing installation, from the switches alone. The folders of
        // an installed product stay where they are: /dir and /data-dir count only for a first
        // installation. Bad switch values are refused before the transaction starts.
        int silent_install(const argument_list& args)
        {
            std::string version, folder, error;
            bool installed = find_installed_product(version, folder);
            std::string data_choice = switch_value(args, "/data-dir");
            if (installed) check_data_folder_owner(error);
            setup_options options = installer_options();
            if (!installed && !data_choice.empty()) options.data_folder = data_choice;
            // A newer installed version counts as success here and answers 0, whereas update_mode
            // answers 1 in the same case.
            if (installed && compare_versions(version, installer_version) > 0)
            {
                setup_log("Morvantel " + version + " is installed, newer than " + installer_version + ": nothing done");
                return 0;
            }
            std::string dir = switch_value(args, "/dir");
            if (!installed && !dir.empty()) options.programs_folder = dir;
            bool settings_changed = false;
            std::string drive = switch_value(args, "/drive");
            if (!drive.empty())
            {
                // "none" must be tested before the first letter is taken, or it would select drive
                // N. An empty drive_letter stands for no drive.
                if (same_text_without_case(drive, "none"))
                {
                    options.drive_letter.clear();
                }
                else
                {
                    // Only the first character counts, so "d:" gives "D". The value is known not
                    // to be empty here, which makes drive[0] valid.
                    std::string letter(1, char(std::toupper(static_cast<unsigned char>(drive[0]))));
                    if (!valid_drive_letter(letter))
                    {
                        setup_log("invalid drive letter: " + drive);
                        return 1;
                    }
                    options.drive_letter = letter;
                }
                settings_changed = true;
            }
            // Does not raise settings_changed: installer_options takes this option from the
            // registry, not from settings.json.
            if (has_switch(args, "/no-context-menu")) options.context_menu = false;
            std::string port = switch_value(args, "/port");
            if (!port.empty())
            {
                // The range is checked on the long, before the narrowing to int. Text without
                // digits reads as 0 and a huge number saturates, so both fall outside 1024 to
                // 65535.
                long n = read_decimal(port);
                if (n < 1024 || n > 65535)
                {
                    setup_log("invalid port: " + port);
                    return 1;
                }
                options.port = int(n);
                settings_changed = true;
            }
            if (!installed)
            {
                // An empty code means the folder is accepted. The data folder is checked only
                // after the programs folder has passed, because its check takes that folder as
                // well; refused follows along so that the message names the right one.
                std::string code = validate_programs_folder(options.programs_folder);
                std::string refused = options.programs_folder;
                if (code.empty())
                {
                    code = validate_data_folder(options.data_folder, options.programs_folder);
                    refused = options.data_folder;
                }
                if (!code.empty())
                {
                    setup_log("failed: " + folder_message(code, refused));
                    return 1;
                }
            }
            // Only an existing installation has its settings written here, and only when /drive or
            // /port was given. A first installation carries them to the transaction in options.
            if (installed && settings_changed && !write_settings(options, error))
            {
                setup_log("failed: " + error);
                return 1;
            }
            setup_outcome outcome;
            bool ok = run_setup_transaction(options, installed, true, no_progress, outcome);
            // A tray program that was closed is started again after a failure too, then with
            // --setup-result. The file is looked for first, since a failed run may leave no such
            // program in the folder.
            if (outcome.tray_closed && ::access(join_path(options.programs_folder, tray_program).c_str(), F_OK) == 0)
                start_tray(join_path(options.programs_folder, tray_program),
                           ok ? std::vector<std::string>() : std::vector<std::string>{"--setup-result"});
            return ok ? 0 : 1;
        }

        int chosen_mode(const argument_list& args)
        {
            bool carries_payload = payload_bytes().bytes != nullptr;
            if (carries_payload) check_installer_image();
            std::string language = switch_value(args, "/lang");
            // The language is set before the first message or refusal can be shown.
            choose_language(language.empty() ? "auto" : language);
            const bool desktop = init_ui();
            bool silent = has_switch(args, "/silent");
            // Every mode below that changes the system needs administrator rights.
            const bool rights = has_admin_rights();
            const auto refused = [&](bool quiet) { return refuse_without_admin_rights(args, quiet, desktop); };

            std::string service = switch_value(args, "/service");
            if (!service.empty())
            {
                // Rights are asked only for the three values service_mode acts on.
                const bool acts = service == "stop" || service == "start" || service == "restart";
                if (acts && !rights) return refused(silent);
                return service_mode(service);
            }
            // An update runs without window, whatever the switches say.
            if (has_switch(args, "/update")) return rights ? update_mode() : refused(true);

            std::string location = installed_location();
            // The program acts as uninstaller when it carries no payload, or when it is the file
            // named uninstaller_name in the installed location. The empty test keeps a missing
            // installation from being compared as a path.
            bool uninstaller = !carries_payload ||
                               (!location.empty() && module_path() == join_path(location, uninstaller_name));
            if (has_switch(args, "/uninstall")) return rights ? uninstall_mode(args, silent) : refused(silent);
            if (uninstaller)
            {
                // Started with no arguments, or with just "/lang fr", the uninstaller goes
                // straight to uninstalling. Any other arguments ask for an installation it does
                // not perform, so it answers 1.
                bool language_only = args.size() == 2 && same_text_without_case(args[0], "/lang") && !args[1].empty();
                if (args.empty() || language_only) return rights ? uninstall_mode(args, silent) : refused(silent);
                if (!silent) show_message(lookup_text_wide("no_payload"), ui::message_icon::information);
                return 1;
            }
            if (!rights) return refused(silent);
            return silent ? silent_install(args) : run_wizard(false);
        }
    }

    // The loop stops one short of the end so that args[i + 1] exists: with {"/silent", "/port"},
    // "/port" has no value and the answer is empty.
    std::string switch_value(const argument_list& args, std::string_view name)
    {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (same_text_without_case(args[i], name)) return args[i + 1];
        return {};
    }

    bool has_switch(const argument_list& args, std::string_view name)
    {
        for (const auto& a : args)
            if (same_text_without_case(a, name)) return true;
        return false;
    }

    // The sign is applied only at the end, so the digits build up a positive value: " -42x" gives
    // -42.
    long read_decimal(std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        long n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        {
            int d = text[i] - '0';
            // Tests before multiplying, as signed overflow is undefined. With a 64-bit long,
            // 922337203685477580 followed by 7 still fits and gives LONG_MAX, while followed by 8
            // it saturates.
            if (n > (LONG_MAX - d) / 10) return negative ? LONG_MIN : LONG_MAX;
            n = n * 10 + d;
        }
        return negative ? -n : n;
    }

    int run_setup(const argument_list& args)
    {
        // Nothing is looked for in the folder the installer was started from.
        if (::chdir("/") != 0) setup_log("cannot change to the root folder");
        // Returns before the pending removals and before the temporary log is written, so this
        // mode gets neither from run_setup.
        if (has_switch(args, "/finish-removal")) return finish_removal();
        // Removals that could not be made while their files were in use.
        platform::carry_out_pending_removals();
        int code = chosen_mode(args);
        write_temp_setup_log();
        return code;
    }
}
