// The road of ZIP, TAR and TAR.GZ archives: each member is protected or
// restored through the file road one level deeper, its path folder by
// folder, and the archive is written again in its own kind.
#include "engine/interface/archive_processing.h"

#include "engine/formats/archive/archive.h"
#include "engine/interface/engine_impl.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/pictures.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/crypto/sha256.h"

#include <new>
#include <stdexcept>

namespace morvantel
{
    namespace
    {
        // process_archive lowers this limit and the next to what is left of the budget, so with
        // 100 MiB left no member above 100 MiB is accepted.
        constexpr std::uint64_t member_max_bytes = 536870912;   // 512 MiB
        constexpr std::uint64_t archive_max_bytes = 2147483648;  // 2 GiB
        constexpr std::uint64_t archive_max_members = 20000;
        // A member that only stood for a picture is shorter than this.
        constexpr std::size_t placeholder_member_max_bytes = 65540;
        // Measured after the byte-order mark and blanks are gone. The member limit above is
        // compared with "<", so it lets through 65539 bytes: this text plus a 3-byte mark.
        constexpr std::size_t placeholder_text_max_bytes = 65536;

        // merge_member_report sums these names and the kinds under "values"; a counter under
        // another name does not reach the archive's report.
        const char* const report_counters[] = {"total",           "tags_restored",        "tags_rejected",
                                               "dates_shifted",   "substitutes",          "substitutes_restored",
                                               "pictures_removed"};
        const char* const report_lines[] = {"removed", "notes", "dropped"};

        bool ends_with_folded(std::string_view name, std::string_view end)
        {
            // The end must be given in lower case, since only the name is folded. The size test
            // comes first because the subtraction would wrap for a name shorter than the end.
            return name.size() >= end.size() && to_lower_ascii(name.substr(name.size() - end.size())) == end;
        }

        std::int64_t integer_of(const json& value) { return value.is_number() ? value.integer_or(0) : 0; }

        // The message of a member's failure told under the member's output
        // name: a refusal that begins with the member's own name gets the
        // name the report shows.
        std::string failure_line(std::string_view path, std::string_view original_base,
                                 std::string_view shown_base, std::string_view message)
        {
            std::string line(path);
            line += ": ";
            // The size test keeps the index of the colon inside the message, and the colon keeps
            // "a.txt" from matching a message about "a.txt.bak". With path "d/b.txt", original
            // "a.txt" and shown "b.txt", "a.txt: bad" becomes "d/b.txt: b.txt: bad".
            if (!original_base.empty() && message.size() > original_base.size() &&
                message.substr(0, original_base.size()) == original_base && message[original_base.size()] == ':') {
                line += shown_base;
                line += message.substr(original_base.size());
            } else {
                line += message;
            }
            return line;
        }

        // Every member path an archive may write is a safe member name: a
        // restored or protected name that is not keeps the path it came with.
        bool keep_safe_path(std::string& path, const std::string& old_path, json& report)
        {
            // After either result the path can be written: on false it is the old path again. The
            // old path is already among the taken names, so callers change that set only on true.
            if (is_safe_entry_name(path))
                return true;
            append_report_line(report, "notes",
                               old_path + ": its new name is not a safe member name, the member keeps its name");
            path = old_path;
            return false;
        }
    }

    int archive_kind_of_name(std::string_view name)
    {
        if (ends_with_folded(name, ".zip"))
            return archive_zip;
        if (ends_with_folded(name, ".tar.gz") || ends_with_folded(name, ".tgz"))
            return archive_tar_gz;
        if (ends_with_folded(name, ".tar"))
            return archive_tar;
        return archive_none;
    }

    // The result differs from the taken paths even when case is ignored. A caller that renames a
    // member must first erase the member's old path, or the member collides with itself: "A.txt"
    // renamed to "a.txt" would come out as "a (2).txt".
    std::string unique_member_name(std::string_view wanted, member_names& names)
    {
        std::string candidate(wanted);
        const std::string key = to_lower_ascii(wanted);
        // A new key starts at 0, which the next line raises to 2, the first number used. The
        // stored number spares later calls for the same path from trying the lower ones again.
        std::uint64_t& counter = names.counters[key];
        std::uint64_t n = std::max<std::uint64_t>(counter, 2);
        // The number goes before the extension of the file name, never into a
        // folder's name.
        const std::size_t slash = wanted.rfind('/');
        const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
        std::size_t dot = wanted.rfind('.');
        // A dot in a folder's name or at the start of the file name begins no extension, so the
        // number goes to the end: "v1.2/readme" gives "v1.2/readme (2)" and ".profile" gives
        // ".profile (2)".
        if (dot == std::string_view::npos || dot <= base)
            dot = wanted.size();
        // With "d/a.txt" taken, the first call gives "d/a (2).txt" and stores 3; the next call for
        // the same path starts at "d/a (3).txt". Each candidate is built from the wanted path, so
        // numbers do not pile up.
        while (names.taken.count(to_lower_ascii(candidate)) != 0) {
            candidate = std::string(wanted.substr(0, dot)) + " (" + std::to_string(n) + ")" +
                        std::string(wanted.substr(dot));
            ++n;
            counter = n;
        }
        names.taken.insert(to_lower_ascii(candidate));
        return candidate;
    }

    void append_report_line(json& report, const char* array, std::string_view line)
    {
        report[array].push_back(json(std::string(line)));
    }

    void merge_member_report(json& archive_report, const json& member_report, std::string_view member_path)
    {
        const json& values = member_report.member("values");
        if (values.is_object()) {
            // This reference points into the archive's report, so nothing else may be added to
            // that report while the loop runs. Counts {x: 2} merged with {x: 3, y: 1} give {x: 5,
            // y: 1}.
            json& sum = archive_report["values"];
            if (!sum.is_object())
                sum = json::empty_object();
            for (const json_member& count : values.members())
                sum[count.name] = json(integer_of(sum.member(count.name)) + integer_of(count.value));
        }
        for (const char* counter : report_counters)
            archive_report[counter] =
                json(integer_of(archive_report.member(counter)) + integer_of(member_report.member(counter)));
        for (const char* array : report_lines) {
            const json& lines = member_report.member(array);
            if (!lines.is_array())
                continue;
            for (const json& line : lines.items()) {
                if (!line.is_string())
                    continue;
                // Prefixes build up from the inside out: "a.txt: note" in the report of "in.zip"
                // becomes "in.zip: a.txt: note" one level up.
                append_report_line(archive_report, array,
                                   member_path.empty() ? line.text
                                                       : std::string(member_path) + ": " + line.text);
            }
        }
    }

    bool is_single_placeholder(std::string_view text)
    {
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
            text.remove_suffix(1);
        if (text.size() < shortest_placeholder_bytes || text.size() > placeholder_text_max_bytes)
            return false;
        const auto ranges = find_picture_placeholders(text);
        // Two placeholders side by side fail on the count, and a placeholder with other text
        // beside it fails on the bounds, so a member with content of its own is not taken for a
        // removed picture.
        return ranges.size() == 1 && ranges[0].first == 0 && ranges[0].second == text.size();
    }

    // Reads all members, reserves their names, then takes them one by one through process_file and
    // gathers their results before writing the archive. A member's failure stays with that member,
    // except for lack of memory; a failure to read or write the archive itself goes to the caller.
    // The budget is shared by reference with the members' own processing.
    void engine::impl::process_archive(std::string_view input, const std::string& name,
                                       const picture_function& picture, bool restore,
                                       const resolver_function& resolver, int depth, std::uint64_t& budget,
                                       const call_options& options, engine_result& result) const
    {
        const std::string_view base = file_name_of_path(name);
        // An archive at depth 3 is still read, one at depth 4 is refused. The message begins with
        // the base name and a colon, the form failure_line recognizes when an enclosing archive
        // reports it.
        if (depth > archive_max_depth)
            throw std::runtime_error(std::string(base) + ": archives nested too deep");

        // The content decides and the name is asked only when the content tells nothing, so a ZIP
        // named "x.tar" is read and written as a ZIP.
        int kind = sniff_archive_kind(input);
        if (kind == archive_none)
            kind = archive_kind_of_name(name);
        dlib::zip_limits limits;
        limits.largest_member = std::min(budget, member_max_bytes);
        limits.total = std::min(budget, archive_max_bytes);
        limits.member_count = archive_max_members;
        std::vector<archive_entry> members = read_archive(kind, input, limits, budget);

        std::uint64_t sum = 0;
        for (const archive_entry& member : members)
            sum += member.data.size();
        // The members' unpacked bytes are charged before any is processed, so nested archives draw
        // on what remains. The inner minimum stops the unsigned value from wrapping: a budget of
        // 100 less a sum of 130 gives 0.
        budget -= std::min(sum, budget);

        result = engine_result();
        result.kind = archive_kind_name(kind);
        result.report = document_report().to_json();
        call_options member_options = options;
        // Members run with this option off whatever the caller set; the change is made on a copy,
        // so the caller's options stay as they were.
        member_options.ascii_windows_1252 = false;

        {
            document_report name_report;
            const std::string new_base = restore ? restore_name(base, resolver, name_report)
                                                 : anonymize_name(base, resolver, result.substitutions, name_report);
            // Only the last part of the archive's name is changed; its directory goes out as
            // given.
            result.name = std::string(directory_of_path(name)) + new_base;
            merge_member_report(result.report, name_report.to_json(), {});
        }

        // All old names are reserved before the first renaming, so an early member cannot take the
        // name of a later one. If "a.txt" would become "b.txt" while a "b.txt" exists, it becomes
        // "b (2).txt". Names of members dropped later stay reserved too.
        member_names names;
        folder_names folders;
        for (const archive_entry& member : members) {
            names.taken.insert(to_lower_ascii(member.name));
            if (member.safe)
                claim_folder_names(folders, member.name);
        }

        // The name a member shows in the report: its output path when
        // restoring, its protected path when protecting.
        const auto shown_path = [&](const std::string& path) {
            // When protecting, each call adds counts to the report and can add substitutions to
            // the result, so call it once per member and keep the string, as the failure branch
            // below does.
            if (restore)
                return path;
            document_report name_report;
            std::string shown = protect_member_path(directory_of_path(path), false, resolver, folders, result);
            shown += anonymize_name(file_name_of_path(path), resolver, result.substitutions, name_report);
            merge_member_report(result.report, name_report.to_json(), {});
            return shown;
        };
        const auto drop = [&](const std::string& path) {
            append_report_line(result.report, "dropped", shown_path(path));
        };

        std::vector<archive_entry> written;
        written.reserve(members.size());
        for (archive_entry& member : members) {
            if (!member.safe) {
                drop(member.name);
                continue;
            }
            if (member.is_directory) {
                std::string path = protect_member_path(member.name, restore, resolver, folders, result);
                // A folder gets no number when its new path is already taken: the files in it get
                // their directory from protect_member_path as well, and a numbered folder would no
                // longer match them.
                if (path != member.name && keep_safe_path(path, member.name, result.report)) {
                    names.taken.erase(to_lower_ascii(member.name));
                    names.taken.insert(to_lower_ascii(path));
                }
                member.name = std::move(path);
                written.push_back(std::move(member));
                continue;
            }
            int verdict = 0;
            int member_class = file_class_none;
            if (!restore) {
                // A member without a recognized class is left out of the protected archive and
                // listed as dropped. When restoring, no class is computed and process_file gets a
                // null pointer.
                member_class = classify_file(member.data, file_name_of_path(member.name), verdict);
                if (member_class == file_class_none) {
                    drop(member.name);
                    continue;
                }
            } else if (member.data.size() < placeholder_member_max_bytes && is_single_placeholder(member.data)) {
                result.report["pictures_removed"] = json(integer_of(result.report.member("pictures_removed")) + 1);
                continue;
            }

            const std::string old_path = member.name;
            try {
                // The member's results gather in an object of their own, so if process_file
                // throws, nothing half done reaches the archive's result.
                engine_result done;
                process_file(member.data, old_path, picture, restore, resolver, depth + 1, budget, member_options,
                             done, restore ? nullptr : &member_class);
                std::string path = protect_member_path(directory_of_path(old_path), restore, resolver, folders,
                                                       result);
                path += file_name_of_path(done.name);
                if (path != old_path && keep_safe_path(path, old_path, result.report)) {
                    // The member's own old name is released first, so that a change of case alone
                    // does not earn it a number.
                    names.taken.erase(to_lower_ascii(old_path));
                    path = unique_member_name(path, names);
                }
                if (!restore) {
                    // The digest must be taken here, before the output is moved into the member
                    // below. Members of a nested archive are listed with "!" between the levels,
                    // as in "in.zip!a.txt", on both the original and the new side.
                    result.entries.push_back({old_path, path, to_hex(dlib::sha256_digest(done.output)), done.kind});
                    for (const result_entry& inner : done.entries)
                        result.entries.push_back(
                            {old_path + "!" + inner.original, path + "!" + inner.name, inner.sha256, inner.kind});
                }
                member.data = std::move(done.output);
                merge_member_report(result.report, done.report, path);
                // A picture identifier already listed is skipped, so one picture met in several
                // members appears once.
                for (std::string& id : done.pictures)
                    if (std::find(result.pictures.begin(), result.pictures.end(), id) == result.pictures.end())
                        result.pictures.push_back(std::move(id));
                result.substitutions.insert(result.substitutions.end(),
                                            std::make_move_iterator(done.substitutions.begin()),
                                            std::make_move_iterator(done.substitutions.end()));
                member.name = std::move(path);
                written.push_back(std::move(member));
            } catch (const std::bad_alloc&) {
                // Must stand before the next handler, which would also catch it: running out of
                // memory ends the whole archive instead of passing for one member's failure.
                throw;
            } catch (const std::exception& e) {
                const std::string_view old_base = file_name_of_path(old_path);
                // When protecting, a member that failed must not go out with its original bytes,
                // so it is dropped, and the report names it by its protected path.
                if (!restore) {
                    const std::string shown = shown_path(old_path);
                    append_report_line(result.report, "dropped", shown);
                    append_report_line(result.report, "notes",
                                       failure_line(shown, old_base, file_name_of_path(shown), e.what()));
                    continue;
                }
                // When restoring, the failed member is kept with the bytes it came with, since its
                // data is replaced only after process_file succeeds. Its name is still restored,
                // here by restore_name because no finished result supplies one.
                document_report name_report;
                std::string path = protect_member_path(directory_of_path(old_path), true, resolver, folders, result);
                path += restore_name(old_base, resolver, name_report);
                merge_member_report(result.report, name_report.to_json(), {});
                if (path != old_path && keep_safe_path(path, old_path, result.report)) {
                    names.taken.erase(to_lower_ascii(old_path));
                    path = unique_member_name(path, names);
                }
                append_report_line(result.report, "notes",
                                   failure_line(path, old_base, file_name_of_path(path), e.what()));
                member.name = std::move(path);
                written.push_back(std::move(member));
            }
        }
        // The members keep the order in which they were read, less those dropped or skipped.
        result.output = write_archive(kind, written);
    }
}
