// The command program of the file-manager verbs: one run's state, the
// processing of each command-line path, of each file and of whole folders,
// protecting and restoring one file, and the program's entry.
#pragma once

#include "clients/common/file_identity.h"
#include "clients/common/file_kinds.h"
#include "clients/common/file_outcome.h"
#include "clients/common/service_client.h"
#include "foundation/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvantel
{
    // Time-outs of the command program's requests, in seconds.
    inline constexpr int info_timeout = 10;
    inline constexpr int lookup_timeout = 10;
    inline constexpr int file_timeout = 600;
    inline constexpr int location_timeout = 30;
    inline constexpr int names_timeout = 30;
    // The two turns of the runs, and how long a run waits for one.
    inline constexpr int shell_turn_count = 2;
    inline constexpr const char* shell_turn_name = "MorvantelShellTurn";
    inline constexpr std::chrono::milliseconds shell_turn_wait{1800000};
    // Limits of a folder run.
    inline constexpr int folder_depth_limit = 64;
    inline constexpr std::uint64_t folder_file_limit = 100000;
    inline constexpr std::size_t other_names_kept = 3;

    using drive_info = drive_information;

    struct shell_session
    {
        shell_session(bool copy, bool tags);

        bool copy = false;
        bool tags = true;
        file_identity identity;
        service_client client;
        bool service_answered = false;
        std::string service_error;
        drive_info drive;
    };

    drive_info read_drive_info(const json& drive);
    file_outcome process_argument(shell_session& state, bool protect, const std::string& path);
    // output_folder empty: the file's own folder.
    file_outcome process_file(shell_session& state, bool protect, const std::string& full_path,
                              const std::string& name, const std::string& output_folder);
    file_outcome protect_file(shell_session& state, const std::string& path, const std::string& name,
                              const std::string& bytes, const std::string& output_folder);
    file_outcome restore_file(shell_session& state, const std::string& path, const std::string& name,
                              const std::string& bytes, bool on_drive, const std::string& output_folder);
    // Writes the output of the file at path: over the file itself when
    // replacing, else as a new file under the free form of output_name in
    // folder, the file deleted afterwards when in place. In-place writes
    // first check that the file is still the one read. The failure's
    // outcome, or nothing with the output's path.
    std::optional<file_outcome> write_output(const shell_session& state, const std::string& path,
                                             const std::string& name, const std::string& body, bool in_place,
                                             bool replace, const std::string& folder, const std::string& output_name,
                                             std::string& output);
    // "shell_cannot_write" about name with the system's text of the error.
    std::u16string cannot_write_text(const std::string& name, int error);
    std::u16string restore_details(const json& report, std::uint64_t count, const std::string& display_name);

    // The name the service gives a file or folder name (anonymize) or gives
    // back (restore); false with the reason when it cannot.
    bool rename_names(shell_session& state, bool anonymize, const std::string& name, std::string& new_name,
                      std::string& error);

    struct folder_entry
    {
        std::string name;
        bool folder = false;
    };
    file_outcome process_folder(shell_session& state, bool protect, const std::string& folder,
                                const std::string& name);
    void process_folder_entries(shell_session& state, bool protect, const std::string& folder,
                                const std::string& output_folder, int depth, folder_tally& tally);
    // The entries, links and litter left out, sorted; false with errno.
    bool list_folder_entries(const std::string& folder, std::vector<folder_entry>& entries, int& error_out);
    bool is_skipped_entry(const std::string& name);
    file_outcome folder_summary(const shell_session& state, bool protect, bool copy, const std::string& output,
                                const folder_tally& tally);

    // Writes one line to the standard output.
    void write_console(const std::u16string& text);
    // The usage text, its lines ended by "\r\n".
    std::u16string usage_text();
    // The whole run of the program over its arguments (after the program
    // path); the exit code: 0 all succeeded, 1 one failed, 2 unusable.
    int run_command_program(const std::vector<std::string>& arguments);
    // Started from a console: a terminal on the standard output, or a
    // controlling terminal of the process.
    bool started_from_console();
}
