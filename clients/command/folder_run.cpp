/*
 * Anonymizes or restores a whole folder, either in place or into a new folder beside it or at a
 * place that is asked for. The folder's own name goes through the service first, then its tree is
 * walked with the files of each level before its subfolders, and the outcome is put into one
 * message. A single tally is passed down the walk, so the file limit and the counts hold for the
 * whole tree. An empty output folder stands for work in place throughout; there a folder is
 * renamed only after its contents are done, because the paths below it would no longer be valid
 * otherwise.
 */
#include "clients/command/shell_session.h"

#include "clients/common/output_names.h"
#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <algorithm>
#include <cerrno>
#include <strings.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        // Counts every such file but keeps only the first names, so the message stays short in a
        // large folder. folder_summary() compares the two numbers to see whether names were left
        // out.
        void note_other_kind(folder_tally& tally, const std::string& name)
        {
            ++tally.other_kind;
            if (tally.other_names.size() < other_names_kept)
                tally.other_names.push_back(name);
        }

        // Changes ASCII letters only, so the bytes of accented UTF-8 characters stay intact and
        // the locale plays no part.
        std::string lower_ascii(std::string text)
        {
            for (char& c : text)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return text;
        }

        // The output lies in the folder itself or below it.
        bool inside(const std::string& output, const std::string& folder)
        {
            // Equal beginnings are not enough: "/a/docs2" starts with "/a/docs" but has "2" where
            // a slash is needed, while "/a/docs/x" lies inside. The comparison is made on the text
            // of the paths, without asking the file system.
            return output.compare(0, folder.size(), folder) == 0 &&
                   (output.size() == folder.size() || output[folder.size()] == '/');
        }
    }

    // Asks the service for the new form of a folder name. new_name starts as the old name and
    // keeps it when the call fails or the answer has no name, so callers can use it in each case.
    // False means that the call failed or that the name given was unusable.
    bool rename_names(shell_session& state, bool anonymize, const std::string& name, std::string& new_name,
                      std::string& error)
    {
        new_name = name;
        json body = json::empty_object();
        body["name"] = name;
        json answer;
        std::string call_error;
        if (state.client.send_json("POST", anonymize ? "/v1/names/anonymize" : "/v1/names/restore", body, answer,
                                   call_error, names_timeout)) {
            if (answer.member("name").is_string() && !answer.member("name").text.empty()) {
                // The answer becomes an entry name: one component only.
                if (!is_single_name(answer.member("name").text)) {
                    error = "the service gave no single name";
                    return false;
                }
                new_name = answer.member("name").text;
            }
            return true;
        }
        error = to_utf8(service_error_text(service_error(answer, call_error)));
        return false;
    }

    bool is_skipped_entry(const std::string& name)
    {
        // Compared in lower case, so "Thumbs.db" and "THUMBS.DB" are both met. Entries skipped
        // here never reach the tally, and they are not copied to an output folder either.
        const std::string lower = lower_ascii(name);
        return lower == "desktop.ini" || lower == "thumbs.db" || lower == "ehthumbs.db" || lower == ".ds_store" ||
               lower.starts_with("~$") || lower.starts_with("~morvantel-");
    }

    // Lists the regular files and folders in a fixed order. On failure entries is left empty and
    // error_out holds the errno value; a listing that broke off halfway is not handed out.
    bool list_folder_entries(const std::string& folder, std::vector<folder_entry>& entries, int& error_out)
    {
        entries.clear();
        // O_NOFOLLOW refuses a link as the last part of the path and O_DIRECTORY refuses anything
        // but a folder, so a folder swapped for a link after its parent was listed is not entered.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            error_out = errno;
            return false;
        }
        // On success the descriptor belongs to dir and closedir() closes it; on failure it is
        // still ours to close. errno is saved before that, since close() may change it.
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            error_out = errno;
            ::close(fd);
            return false;
        }
        std::vector<folder_entry> found;
        for (;;) {
            // readdir() returns null both at the end and on an error, and only errno tells them
            // apart. It is cleared at each turn because the calls in between may have set it.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) {
                    error_out = errno;
                    ::closedir(dir);
                    return false;
                }
                break;
            }
            // Copied at once, since the next readdir() may reuse the entry's memory.
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || is_skipped_entry(name))
                continue;
            struct stat info{};
            // An entry that disappeared since it was read is passed over without failing the
            // listing.
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Links are never followed, and only files and folders are met.
            if (S_ISDIR(info.st_mode))
                found.push_back({name, true});
            else if (S_ISREG(info.st_mode))
                found.push_back({name, false});
        }
        ::closedir(dir);
        // The order of readdir() is arbitrary. Names that differ only in case are settled by their
        // bytes, so "A.txt" comes before "a.txt". The order also decides which files are reached
        // before the file limit.
        std::sort(found.begin(), found.end(), [](const folder_entry& a, const folder_entry& b) {
            const int by_case = ::strcasecmp(a.name.c_str(), b.name.c_str());
            return by_case != 0 ? by_case < 0 : a.name < b.name;
        });
        entries = std::move(found);
        return true;
    }

    // The entries are listed in full before any of them is touched, so a file renamed or created
    // on the way is not met again at this level. A failure is noted and the walk goes on; only the
    // file limit stops it.
    void process_folder_entries(shell_session& state, bool protect, const std::string& folder,
                                const std::string& output_folder, int depth, folder_tally& tally)
    {
        std::vector<folder_entry> entries;
        int error = 0;
        if (!list_folder_entries(folder, entries, error)) {
            tally.note_failure(leaf_name(folder), system_error_text(error));
            return;
        }
        for (const folder_entry& entry : entries) {
            if (entry.folder)
                continue;
            // Files of other kinds count as well. The file that goes over the limit is not
            // processed.
            if (++tally.seen > folder_file_limit) {
                tally.stopped = true;
                return;
            }
            const std::string path = join_path(folder, entry.name);
            // When protecting, a file that cannot be processed is only noted and stays out of the
            // copy. When restoring into a copy it is taken over unchanged, so that the copy is
            // complete.
            if (!is_processable(path, entry.name)) {
                if (protect)
                    note_other_kind(tally, entry.name);
                else if (!output_folder.empty())
                    copy_into_folder(path, entry.name, output_folder, tally);
                continue;
            }
            const file_outcome outcome = process_file(state, protect, path, entry.name, output_folder);
            if (outcome.ok) {
                ++tally.files;
                tally.values += outcome.values;
            } else if (outcome.already) {
                // Already in the wanted state: counted apart from the processed files and still
                // brought into the copy.
                ++tally.already;
                if (!output_folder.empty())
                    copy_into_folder(path, entry.name, output_folder, tally);
            } else if (outcome.code == "unsupported" || outcome.code == "kind_mismatch" ||
                       outcome.code == "encoded_content") {
                // These codes come back only once the file has been tried, and get the same
                // treatment as a file turned away beforehand.
                if (protect)
                    note_other_kind(tally, entry.name);
                else if (!output_folder.empty())
                    copy_into_folder(path, entry.name, output_folder, tally);
            } else if (outcome.code == "not_protected" && !protect) {
                // A file without protection is no failure for a restore: it is copied as it is and
                // counted nowhere but in seen. When protecting, the same code falls through to the
                // failures.
                if (!output_folder.empty())
                    copy_into_folder(path, entry.name, output_folder, tally);
            } else {
                tally.note_failure(entry.name, outcome.error);
            }
        }
        for (const folder_entry& entry : entries) {
            if (!entry.folder)
                continue;
            // A deeper level may have reached the file limit; checking here ends each level above
            // it in turn, before another name is sent to the service.
            if (tally.stopped)
                return;
            // The chosen folder has depth 0. At the limit the files of a folder are still handled,
            // but its subfolders are left alone and the summary says so.
            if (depth >= folder_depth_limit) {
                tally.too_deep = true;
                continue;
            }
            const std::string sub = join_path(folder, entry.name);
            std::string new_name;
            std::string rename_error;
            const bool name_ok = rename_names(state, protect, entry.name, new_name, rename_error);
            if (!output_folder.empty()) {
                // The original name would show in the anonymized copy, so the whole subfolder is
                // left out. A restore goes on under the unchanged name.
                if (protect && !name_ok) {
                    tally.note_failure(entry.name, rename_error);
                    continue;
                }
                // Two subfolders can be given the same new name, so a free one is looked for in
                // the output.
                const std::string target = join_path(output_folder, free_name_in_folder(output_folder, new_name));
                if (::mkdir(target.c_str(), 0777) != 0) {
                    tally.note_failure(entry.name, system_error_text(errno));
                    continue;
                }
                process_folder_entries(state, protect, sub, target, depth + 1, tally);
            } else {
                // Contents first: sub has to stay valid until they are done. A name that could not
                // be changed is noted afterwards and does not keep the contents from being
                // processed.
                process_folder_entries(state, protect, sub, "", depth + 1, tally);
                if (name_ok && new_name != entry.name)
                    rename_entry(sub, new_name, tally);
                if (!name_ok)
                    tally.note_failure(entry.name, rename_error);
            }
        }
    }

    file_outcome process_folder(shell_session& state, bool protect, const std::string& folder,
                                const std::string& name)
    {
        if (name.empty())
            return file_outcome::failure(folder, lookup_text_filled("shell_unsupported", {{"f", folder}}), "");
        const bool on_drive = is_on_drive(state.drive, folder);
        // Nothing on the drive is anonymized; the message says so and the outcome still counts as
        // a success.
        if (protect && on_drive)
            return file_outcome::success(lookup_text_filled("shell_on_drive", {{"l", state.drive.letter}}), name);
        std::string new_name;
        std::string rename_error;
        const bool name_ok = rename_names(state, protect, name, new_name, rename_error);
        if (!protect)
            new_name = strip_copy_suffix(new_name);
        folder_tally tally;
        std::string output = folder;
        // In place, a failed name is one noted failure among others and the contents are processed
        // all the same.
        if (!state.copy && !on_drive) {
            process_folder_entries(state, protect, folder, "", 0, tally);
            if (name_ok && new_name != name)
                output = rename_entry(folder, new_name, tally);
            if (!name_ok)
                tally.note_failure(name, rename_error);
            return folder_summary(state, protect, false, output, tally);
        }
        // For a copy the name is needed before anything is created, so a failure ends the run here
        // with nothing written.
        if (protect && !name_ok)
            return file_outcome::failure(name, to_wide(rename_error), "");
        std::string parent = parent_folder(folder);
        if (on_drive) {
            parent = choose_output(lookup_text_filled("shell_save_folder_title", {{"f", name}}), "");
            // No folder chosen: the run ends as a success with an empty text.
            if (parent.empty())
                return file_outcome::success(u"", name);
        }
        const std::string copy_name =
            state.copy ? new_name + " (" + lookup_text(protect ? "suffix_anonymized" : "suffix_restored") + ")"
                       : new_name;
        output = join_path(parent, free_name_in_folder(parent, copy_name));
        // Checked before anything is created. An output inside the source would be met by the walk
        // as one more subfolder and copied into itself.
        if (inside(output, folder))
            return file_outcome::failure(
                name, lookup_text_filled("shell_cannot_write", {{"f", leaf_name(output)}, {"e", system_error_text(EINVAL)}}),
                "");
        if (::mkdir(output.c_str(), 0777) != 0)
            return file_outcome::failure(
                name, lookup_text_filled("shell_cannot_write", {{"f", leaf_name(output)}, {"e", system_error_text(errno)}}),
                "");
        process_folder_entries(state, protect, folder, output, 0, tally);
        return folder_summary(state, protect, true, output, tally);
    }

    // Builds the message from the tally: the main sentence always, each further sentence only when
    // its count or flag is set.
    file_outcome folder_summary(const shell_session& state, bool protect, bool copy, const std::string& output,
                                const folder_tally& tally)
    {
        const std::string f = leaf_name(output);
        const char* main_key = protect ? (copy ? "shell_folder_protected_copy" : "shell_folder_protected")
                                       : (copy ? "shell_folder_restored_copy" : "shell_folder_restored");
        // The wording with or without tags matters only when protecting.
        const char* count_key = protect ? (state.tags ? "count_files_anonymized" : "count_files_anonymized_untagged")
                                        : "count_files_restored";
        const std::string files = to_utf8(lookup_text_count(count_key, tally.files, {}));
        const std::string values = to_utf8(lookup_text_count("count_values_replaced", tally.values, {}));
        std::u16string text = lookup_text_filled(main_key, {{"f", f}, {"files", files}, {"values", values}});
        if (tally.already > 0)
            text += u" " + lookup_text_count("shell_folder_already", tally.already, {});
        if (tally.other_kind > 0) {
            std::string list;
            for (const std::string& other : tally.other_names)
                list += (list.empty() ? "" : ", ") + other;
            // More files were counted than names kept, so the list ends in dots: with 5 files and
            // 3 names kept it reads "a, b, c...".
            if (tally.other_kind > tally.other_names.size())
                list += "...";
            text += u" " + lookup_text_count(copy ? "shell_folder_other_out" : "shell_folder_other_kept",
                                             tally.other_kind, {{"l", list}});
        }
        // Gives the number of failures but details the first one only.
        if (tally.failures > 0)
            text += u" " + lookup_text_count("shell_folder_failed", static_cast<std::uint64_t>(tally.failures),
                                             {{"f", tally.first_name}, {"e", tally.first_text}});
        if (tally.too_deep)
            text += u" " + lookup_text_filled("shell_folder_too_deep", {{"n", std::to_string(folder_depth_limit)}});
        if (tally.stopped)
            text += u" " + lookup_text_filled("shell_folder_stopped", {{"n", std::to_string(folder_file_limit)}});
        file_outcome outcome;
        // Files already done or of another kind do not spoil the success; a failure or a walk cut
        // short by either limit does.
        outcome.ok = tally.failures == 0 && !tally.stopped && !tally.too_deep;
        outcome.text = text;
        outcome.name = f;
        outcome.error = tally.first_text;
        return outcome;
    }
}
