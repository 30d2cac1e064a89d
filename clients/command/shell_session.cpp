/*
 * Runs the command program from its arguments to its exit code. run_command_program reads the verb
 * and options, waits for a turn, builds one session and passes each path to process_argument,
 * which routes it to the folder or the file processing. process_file reads the bytes and records
 * the file's identity in the session, and write_output compares that identity before it changes
 * anything in place. The session holds a single identity, so a file must be read and written
 * before the next one is read. Each outcome then goes to the console, the tray or a message box.
 */
#include "clients/command/shell_session.h"

#include "clients/common/output_names.h"
#include "clients/common/text_table.h"
#include "clients/common/tray_message.h"
#include "clients/common/ui_routines.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "platform/user_runtime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    // Asks the service for its information once, for all paths of the run. A failed request does
    // not throw: it is kept in service_answered and service_error, and process_argument reports it
    // for each path.
    shell_session::shell_session(bool copy_choice, bool tags_choice) : copy(copy_choice), tags(tags_choice)
    {
        json answer;
        std::string error;
        service_answered = client.get("/v1/info", answer, error, info_timeout);
        if (!service_answered)
            service_error = error;
        drive = read_drive_info(answer.member("drive"));
    }

    drive_info read_drive_info(const json& drive)
    {
        // Each member is checked for its type before it is used, so a missing or mistyped one
        // leaves an empty string or false.
        drive_info info;
        info.letter = drive.member("letter").is_string() ? drive.member("letter").text : "";
        info.mounted = drive.member("mounted").is_boolean() && drive.member("mounted").flag;
        info.folder = drive.member("folder").is_string() ? drive.member("folder").text : "";
        return info;
    }

    file_outcome process_argument(shell_session& state, bool protect, const std::string& path)
    {
        const std::string full = full_path(path);
        const std::string name = leaf_name(full);
        if (!state.service_answered)
            return file_outcome::failure(name, service_error_text(service_error(json(), state.service_error)), "");
        // stat follows links, so a link to a folder named on the command line is processed as a
        // folder. When stat fails, the path still goes on to the is_processable test.
        struct stat info{};
        if (::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return process_folder(state, protect, full, name);
        if (is_processable(full, name))
            return process_file(state, protect, full, name, "");
        return file_outcome::failure(name, lookup_text_filled("shell_unsupported", {{"f", name}}), "");
    }

    file_outcome process_file(shell_session& state, bool protect, const std::string& full_path,
                              const std::string& name, const std::string& output_folder)
    {
        std::string content;
        int error = 0;
        // Also fills state.identity, which write_output needs later to tell whether the file has
        // changed since this read.
        if (!read_input_file(full_path, content, state.identity, error)) {
            // No sharing modes here: a file busy elsewhere reads as EBUSY at most.
            if (error == EBUSY || error == ETXTBSY)
                return file_outcome::failure(name, lookup_text_filled("shell_in_use", {{"f", name}}), "");
            return file_outcome::failure(
                name, lookup_text_filled("shell_cannot_read", {{"f", name}, {"e", system_error_text(error)}}), "");
        }
        const bool on_drive = is_on_drive(state.drive, full_path);
        if (!protect)
            return restore_file(state, full_path, name, content, on_drive, output_folder);
        // Protecting leaves a file on the drive as it is: nothing is uploaded or written, and the
        // outcome is a success whose text names the drive's letter.
        if (on_drive)
            return file_outcome::success(lookup_text_filled("shell_on_drive", {{"l", state.drive.letter}}), name);
        return protect_file(state, full_path, name, content, output_folder);
    }

    std::u16string cannot_write_text(const std::string& name, int error)
    {
        return lookup_text_filled("shell_cannot_write", {{"f", name}, {"e", system_error_text(error)}});
    }

    // Callers set replace only together with in_place. In place without replace means that the
    // name changes, so a new file takes over from the old one. An empty optional means success,
    // and output then holds the path written.
    std::optional<file_outcome> write_output(const shell_session& state, const std::string& path,
                                             const std::string& name, const std::string& body, bool in_place,
                                             bool replace, const std::string& folder, const std::string& output_name,
                                             std::string& output)
    {
        // The upload may take up to 600 seconds, and the user can edit the file meanwhile. Without
        // this check the overwrite or the deletion below would lose those edits.
        if (in_place && !same_identity(path, state.identity))
            return file_outcome::failure(name, lookup_text_filled("shell_changed", {{"f", name}}), "");
        int code = 0;
        if (replace) {
            if (!replace_safely(path, body, code)) {
                if (code == EBUSY || code == ETXTBSY)
                    return file_outcome::failure(name, lookup_text_filled("shell_in_use", {{"f", name}}), "");
                return file_outcome::failure(name, cannot_write_text(name, code), "");
            }
            output = path;
            return std::nullopt;
        }
        // The free name is chosen here, so callers must take the final name from output and not
        // from output_name.
        output = join_path(folder, free_name_in_folder(folder, output_name));
        if (!write_new_file(output, body, false, code))
            return file_outcome::failure(name, cannot_write_text(leaf_name(output), code), "");
        // Deleted only after the new file is written, so a failed write leaves the source in
        // place. If the deletion fails, both files remain and the outcome is a failure about the
        // source.
        if (in_place && ::unlink(path.c_str()) != 0)
            return file_outcome::failure(name, cannot_write_text(name, errno), "");
        return std::nullopt;
    }

    void write_console(const std::u16string& text)
    {
        const std::string line = to_utf8(text) + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
            // write may take only part of the line: if 60 of 100 bytes go out, the next round
            // starts at offset 60 with 40 left. An interrupted call is repeated; any other error,
            // or a result of 0, drops the rest silently.
            const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    std::u16string usage_text()
    {
        return u"Morvantel 1.0.11\n"
               u"  morvantel protect [--copy] [--no-tags] <file or folder>...   anonymize each one, in its place or as "
               u"a copy, with or without tags\n"
               u"  morvantel restore [--copy] <file or folder>...   restore the original, in its place or as a copy";
    }

    bool started_from_console()
    {
        if (::isatty(STDOUT_FILENO))
            return true;
        // Reached when the output is redirected, as in a run whose output goes to a log file.
        // Opening /dev/tty succeeds only for a process with a controlling terminal; the descriptor
        // serves as a probe and is closed at once.
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0)
            return false;
        ::close(tty);
        return true;
    }

    int run_command_program(const std::vector<std::string>& arguments)
    {
        const bool console = started_from_console();
        // Comes before any text is looked up, so that all messages of the run use the chosen
        // language.
        choose_language(read_language_setting());
        bool copy = false;
        bool tags = true;
        std::vector<std::string> paths;
        // Starts at 1 because the verb is at 0. Options may stand anywhere after it and hold for
        // all paths: "protect a.txt --copy b.txt" copies both files. An unknown option is taken as
        // a path.
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == "--copy")
                copy = true;
            else if (arguments[i] == "--no-tags")
                tags = false;
            else
                paths.push_back(arguments[i]);
        }
        const bool protect = !arguments.empty() && arguments[0] == "protect";
        const bool restore = !arguments.empty() && arguments[0] == "restore";
        // Returns before a turn is taken, so a wrong command line never waits for other runs.
        if ((!protect && !restore) || paths.empty()) {
            if (console)
                write_console(usage_text());
            else
                show_message(usage_text(), ui::message_icon::information);
            return 2;
        }
        // At most two runs work at once; a run that waited 30 minutes works
        // anyway.
        platform::turn turn;
        turn.take(shell_turn_name, shell_turn_count, shell_turn_wait);
        int code = 0;
        {
            // The inner block ends the session, and with it the service client, before the turn is
            // released to a waiting run.
            shell_session state(copy, tags);
            for (const std::string& path : paths) {
                const file_outcome outcome = process_argument(state, protect, path);
                if (!outcome.text.empty()) {
                    // Without a console the tray is tried first, and the message box appears only
                    // when notify_tray returns false.
                    if (console)
                        write_console(outcome.text);
                    else if (!notify_tray(outcome))
                        show_message(outcome.text,
                                     outcome.ok ? ui::message_icon::information : ui::message_icon::warning);
                }
                // A failure does not stop the loop, and a later success does not reset the code:
                // one failed path among three still gives 1.
                if (!outcome.ok)
                    code = 1;
            }
        }
        turn.release();
        return code;
    }
}
