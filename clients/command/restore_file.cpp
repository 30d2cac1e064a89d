/*
 * Sends a protected file's bytes to the service and writes back what it returns, either the
 * original or a text with its tags restored. The response headers decide the rest: the kind of
 * restoration, the name and the counts for the message. A file on the drive without an output
 * folder goes where the user chooses in a dialog; every other file goes through write_output,
 * which relies on the identity process_file recorded in the session.
 */
#include "clients/command/shell_session.h"

#include "clients/common/output_names.h"
#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {

        std::uint64_t count_of(const json& value)
        {
            // Negative counts become 0 before the cast, so a bad number in the report cannot wrap
            // into a huge one.
            const std::int64_t n = value.integer_or(0);
            return n > 0 ? static_cast<std::uint64_t>(n) : 0;
        }
    }

    // Builds the message for a restoration of kind "tags". The report's "original_forgotten"
    // object selects the sentence that carries a date, left empty when it is not a string; a
    // positive "pictures_removed" adds a second sentence after a space.
    std::u16string restore_details(const json& report, std::uint64_t count, const std::string& display_name)
    {
        std::u16string text;
        const json& forgotten = report.member("original_forgotten");
        if (forgotten.is_object())
            text = lookup_text_count(
                "shell_restored_forgotten", count,
                {{"f", display_name}, {"date", forgotten.member("date").is_string() ? forgotten.member("date").text : ""}});
        else
            text = lookup_text_count("shell_restored_tags", count, {{"f", display_name}});
        const json& removed = report.member("pictures_removed");
        if (removed.is_number() && removed.integer_or(0) > 0)
            text += u" " + lookup_text_count("shell_pictures_removed", count_of(removed), {});
        return text;
    }

    file_outcome restore_file(shell_session& state, const std::string& path, const std::string& name,
                              const std::string& bytes, bool on_drive, const std::string& output_folder)
    {
        // A file on the drive is sent with an empty object id; for the others the id is taken from
        // the path before anything is written there.
        const std::string object_id = on_drive ? std::string() : file_object_id(path);
        file_response response;
        std::string error;
        if (!state.client.post_file("/v1/restore?name=" + percent_encode(name) + "&object_id=" + object_id, bytes,
                                    response, error, file_timeout))
            return file_outcome::failure(name, service_error_text(service_error(json(), error)), "");
        if (response.status != 200)
            return error_status_outcome(name, response);

        const std::string restored = response_header(response, "x-morvantel-restored");
        const std::string new_name = response_header(response, "x-morvantel-name");
        const json report = json::parse_or_null(response_header(response, "x-morvantel-report"));
        // Both kinds of replacement add up to one number: 3 tags and 2 substitutes give 5, and a
        // negative count adds nothing.
        const std::uint64_t count =
            count_of(report.member("tags_restored")) + count_of(report.member("substitutes_restored"));
        // Only a restored original with a name from the service keeps that name untouched. In the
        // other cases the copy suffix is stripped from the service's name, or from the current
        // name when the service gave none.
        const std::string target_name = restored == "original" && !new_name.empty()
                                            ? new_name
                                            : strip_copy_suffix(new_name.empty() ? name : new_name);
        // The service's name becomes a file name: one component only.
        if (!is_single_name(target_name))
            return file_outcome::failure(
                name, lookup_text_filled("shell_cannot_write", {{"f", name}, {"e", "the service gave no single name"}}),
                "");

        // This branch returns without write_output, so neither the copy choice nor the identity
        // check applies. With an output folder, a drive file takes the ordinary path below, where
        // in_place is false and the source stays.
        if (on_drive && output_folder.empty()) {
            const std::string chosen =
                choose_output(lookup_text_filled("shell_save_title", {{"f", target_name}}), target_name);
            // A dialog closed without a choice is not a failure. The empty text makes
            // run_command_program show nothing.
            if (chosen.empty())
                return file_outcome::success(u"", name);
            const std::string leaf = leaf_name(chosen);
            struct stat info{};
            // Only the result of lstat counts, not info. As lstat does not follow links, even a
            // link with a missing target counts as existing and goes to replace_safely.
            int code = 0;
            // The user confirmed the overwrite in the dialog.
            const bool written = ::lstat(chosen.c_str(), &info) == 0 ? replace_safely(chosen, response.body, code)
                                                                     : write_new_file(chosen, response.body, false, code);
            if (!written) {
                return file_outcome::failure(leaf, cannot_write_text(leaf, code), "");
            }
            return file_outcome::success(lookup_text_filled("shell_restored_copy", {{"f", leaf}}), leaf);
        }

        const bool in_place = output_folder.empty() && !state.copy;
        const std::string output_name = output_folder.empty() && state.copy
                                            ? suffixed_name(target_name, target_name, lookup_text("suffix_restored"))
                                            : target_name;
        std::string output;
        // If a.txt is restored as a.txt, it is overwritten; if it is restored as b.txt in place,
        // the new file is written first and a.txt is deleted afterwards.
        if (std::optional<file_outcome> failed =
                write_output(state, path, name, response.body, in_place, in_place && target_name == name,
                             output_folder.empty() ? parent_folder(path) : output_folder, output_name, output))
            return std::move(*failed);

        const std::string display = leaf_name(output);
        // The kind "tags" alone gets the detailed message; any other value, an empty one included,
        // gets the plain sentence for its placement.
        const std::u16string text = restored == "tags" ? restore_details(report, count, display)
                                                       : lookup_text_filled(in_place ? "shell_restored"
                                                                                     : "shell_restored_copy",
                                                                            {{"f", display}});
        file_outcome outcome = file_outcome::success(text, display);
        outcome.values = count;
        return outcome;
    }
}
