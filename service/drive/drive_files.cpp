// Protection of the files dropped on the drive, in place: the output is
// written hidden beside the original and takes its place in one rename, so
// that the original never leaves the drive before its output is there.
#include "service/drive/drive.h"

#include "clients/common/file_identity.h"
#include "clients/common/file_kinds.h"
#include "clients/common/output_names.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/time_stamps.h"
#include "platform/handle_rename.h"
#include "platform/open_files.h"
#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/records/digests.h"
#include "service/records/records_database.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr int place_attempts = 3;

        // Writes zeros over the content first, because clear alone only sets the length to 0 and
        // leaves the bytes in the buffer.
        void wipe(std::string& bytes)
        {
            if (!bytes.empty()) std::fill(bytes.begin(), bytes.end(), '\0');
            bytes.clear();
        }

        // Reads count bytes at offset into the buffer, in pieces.
        bool read_into(int fd, std::string& buffer, std::size_t count, std::size_t offset)
        {
            // Resizing keeps the first offset bytes, so process_file can read the start of a file,
            // judge it, and add the rest to the same buffer. With offset 100 and count 50 the
            // buffer grows to 150 bytes and only the last 50 are read.
            buffer.resize(offset + count);
            std::size_t done = 0;
            while (done < count)
            {
                // A piece is at most 16 MiB, so 40 MiB are read as 16, 16 and 8. A short read only
                // moves done forward and the loop asks for the remainder.
                const std::size_t piece = std::min(count - done, drive_read_piece);
                const ssize_t got = ::pread(fd, buffer.data() + offset + done, piece,
                                            static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) continue;
                // Zero means the file ended before count bytes, so it has shrunk since its size
                // was taken. That is a failure, as the buffer would otherwise end in zeros that
                // were never in the file.
                if (got <= 0) return false;
                done += static_cast<std::size_t>(got);
            }
            return true;
        }

        // Creates the temporary output, never over an entry, writes and
        // flushes it; the file takes the owner and mode of the original so
        // that the user who dropped it can read and remove its output.
        bool write_temp_output(const std::string& path, const std::string& bytes, const struct stat& original,
                               platform::file_descriptor& out)
        {
            // The mode stays 0600 while content is being written. The original's mode is set only
            // after the flush and after the change of owner was tried.
            out.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out.valid()) return false;
            bool ok = same_final_path(out.get(), path);
            for (std::size_t done = 0; ok && done < bytes.size();)
            {
                const std::size_t piece = std::min(bytes.size() - done, drive_read_piece);
                const ssize_t put = ::write(out.get(), bytes.data() + done, piece);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) ok = false;
                else done += static_cast<std::size_t>(put);
            }
            // The content must be flushed before the caller renames the output, because the
            // original is given up right after that.
            ok = ok && ::fsync(out.get()) == 0;
            if (ok)
            {
                // Not fatal: the output then stays the service's own.
                [[maybe_unused]] const int owned = ::fchown(out.get(), original.st_uid, original.st_gid);
                ::fchmod(out.get(), original.st_mode & 0777);
            }
            if (!ok)
            {
                // A failed output is removed through its descriptor and out is left empty, so
                // false means that the caller has nothing to discard.
                int code = 0;
                platform::unlink_open_file(out.get(), path, code);
                out.reset();
            }
            return ok;
        }

        std::string note_key(const std::string& path) { return protection_note_prefix + path_key(path); }

        // The highest record id so far, 0 when there is none.
        std::int64_t highest_record(records_database& records)
        {
            try
            {
                // The newest record comes first in this list. On an exception 0 is returned, which
                // only widens the later search in finish_interrupted to older records; its other
                // conditions still apply.
                const std::vector<file_record> newest = records.list_files(1, 0, "");
                return newest.empty() ? 0 : newest.front().id;
            }
            catch (const std::exception&)
            {
                return 0;
            }
        }

        // The digest of a plain file reached without a link, or "" (the
        // descriptor stays open in fd for the caller).
        std::string digest_of_file(const std::string& full, platform::file_descriptor& fd, struct stat& st)
        {
            // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the test
            // for a regular file then turns the pipe away.
            fd.reset(::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !same_final_path(fd.get(), full))
                return "";
            std::string bytes;
            if (!read_into(fd.get(), bytes, static_cast<std::size_t>(st.st_size), 0)) return "";
            const std::string digest = sha256_of_text(bytes);
            wipe(bytes);
            return digest;
        }

        // The entry names of a folder whose key equals key (Linux names
        // differ by case where the drive's keys do not).
        bool key_taken(const std::string& folder, const std::string& name)
        {
            const std::string key = path_key(name);
            DIR* dir = ::opendir(folder.c_str());
            // A folder that cannot be read reports the name as free. This is only a forecast: the
            // renames that use the name still handle EEXIST.
            if (!dir) return false;
            bool taken = false;
            while (const dirent* item = ::readdir(dir))
                if (path_key(item->d_name) == key)
                {
                    taken = true;
                    break;
                }
            ::closedir(dir);
            return taken;
        }
    }

    // Decides what becomes of one dropped file and returns the milliseconds until it is to be
    // tried again, or 0 when the job is over. The cheap tests come first, then the lookups by
    // digest that recognise files already known, and only then the protection. The old record is
    // checked for remaining references after the new row is written or the file refused, since the
    // old row itself may be such a reference.
    std::int64_t drive::process_file(folder_state& state, const std::string& path)
    {
        const std::string full = full_drive_path(state.folder, path);
        int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // Only a busy file is worth another try. Other errors, such as a file that has gone
        // meanwhile, end the job.
        if (fd < 0) return (errno == EBUSY || errno == ETXTBSY) ? retry_soon_ms : 0;
        // Setting fd to -1 makes a second call harmless. The file is refused through the same
        // variable, which refuse takes by reference.
        const auto close_fd = [&fd] {
            if (fd >= 0) ::close(fd);
            fd = -1;
        };
        struct stat info{};
        // The values come from the open descriptor, not from the path, so they describe the file
        // that is read below. place_output later compares the file with this same stamp.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !same_final_path(fd, full))
        {
            close_fd();
            return 0;
        }
        // A file another program still writes is in use.
        if (platform::is_open_for_writing(info.st_dev, info.st_ino))
        {
            close_fd();
            return retry_soon_ms;
        }
        const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        const host_settings settings = owner_.settings();
        std::int64_t old_record = 0;
        {
            // The record is copied out under the lock because the map is shared with the other
            // threads. It stays 0 when the path has no row yet.
            std::lock_guard<std::mutex> hold(lock_);
            const auto row = state.files.find(path_key(path));
            if (row != state.files.end()) old_record = row->second.record;
        }
        // The limit is inclusive: with max_file_mb at 100, a file of 104857600 bytes passes and
        // one byte more is refused.
        if (size > static_cast<std::uint64_t>(settings.max_file_mb) * 1048576ull)
        {
            refuse(state, path, fd, "the file is larger than " + std::to_string(settings.max_file_mb) + " MB");
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }
        const std::string name = last_component(path);
        // Only a name with an extension that file_kind answers with 0 is judged by its content.
        // Other names, including those without an extension, are read whole at once.
        const bool probe = file_kind(name) == 0 && !extension_of(name).empty();
        const std::size_t first = (probe && size > kind_probe_size) ? kind_probe_size : static_cast<std::size_t>(size);
        std::string bytes;
        const auto unreadable = [&] {
            // The row is written with an empty digest, no record and the name unchanged, because
            // nothing is known of the content.
            wipe(bytes);
            close_fd();
            record_file(state, path, "", 0, "kept", false);
            mark_removed_if_unreferenced(state, old_record);
            return std::int64_t{0};
        };
        if (!read_into(fd, bytes, first, 0)) return unreadable();
        const bool text = is_text_content(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          std::min<std::size_t>(bytes.size(), kind_probe_size));
        if (first < size)
        {
            // A large file that is not text is refused after its first bytes, without reading the
            // rest. The exception is a size the records know from an output: the file may then be
            // such an output, which only the digest of the whole content can tell.
            if (!text && !owner_.records()->output_size_known(static_cast<std::int64_t>(size)))
            {
                wipe(bytes);
                refuse(state, path, fd, "this kind of file is not processed");
                mark_removed_if_unreferenced(state, old_record);
                return 0;
            }
            if (!read_into(fd, bytes, static_cast<std::size_t>(size) - first, first)) return unreadable();
        }
        const std::string digest = sha256_of_text(bytes);

        file_record known;
        // The file is itself the output of an earlier protection, perhaps copied back, so it gets
        // a row for that record and is not protected a second time.
        if (owner_.records()->file_by_output(digest, known, name))
        {
            wipe(bytes);
            close_fd();
            if (known.removed != 0) owner_.records()->set_removed(known.id, 0);
            record_file(state, path, digest, known.id, "protected", true);
            if (old_record != known.id) mark_removed_if_unreferenced(state, old_record);
            // The known record is checked as well, although the row should name it now:
            // record_file writes no row when the file has vanished meanwhile, and the record was
            // perhaps just marked as present again.
            mark_removed_if_unreferenced(state, known.id);
            return 0;
        }
        // An empty file has no content to protect. It is kept, but its name still goes through the
        // renaming.
        if (size == 0)
        {
            close_fd();
            record_file(state, path, digest, 0, "kept", true);
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }
        std::int64_t forgotten_time = 0;
        std::string reason;
        if (owner_.records()->forgotten_lookup(digest, "", forgotten_time, reason))
        {
            wipe(bytes);
            close_fd();
            record_file(state, path, digest, 0, "kept", true);
            mark_removed_if_unreferenced(state, old_record);
            record_event("kept", path, "a protected file whose original is " + reason + ", kept as it is");
            return 0;
        }
        std::int64_t entry_record = 0;
        // Three answers: below 0 nothing could be decided and the file waits a minute without a
        // row, above 0 the file is recorded under entry_record, and 0 lets it go on to the
        // protection.
        const int rc = owner_.extract_drive_entry(digest, name, static_cast<std::int64_t>(size), entry_record);
        if (rc < 0)
        {
            wipe(bytes);
            close_fd();
            return retry_later_ms;
        }
        if (rc > 0)
        {
            wipe(bytes);
            close_fd();
            record_file(state, path, digest, entry_record, "protected", true);
            if (old_record != entry_record) mark_removed_if_unreferenced(state, old_record);
            mark_removed_if_unreferenced(state, entry_record);
            record_event("protected", path, "a file extracted from a protected archive, recorded with its original");
            return 0;
        }
        // Two sorts of file get here: small ones, which were read whole in the first step, and
        // large ones whose size matched an output but whose digest did not. They are refused only
        // now so that the lookups above had their chance.
        if (probe && !text)
        {
            wipe(bytes);
            refuse(state, path, fd, "this kind of file is not processed");
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }

        // The protection is noted before its record is made and until its
        // event is written, so that a start after an interruption finds the
        // record made for this file (finish_interrupted).
        json note = json::empty_object();
        note["path"] = json(path);
        note["sha256"] = json(digest);
        // Records made from here on have higher ids. If the highest is 41, a record 42 of the same
        // original can be found again after an interruption, while 41 and below are left out.
        note["after"] = json(highest_record(*owner_.records()));
        note["time"] = json(now_seconds());
        note_protection(path, note);
        halt_point(protection_step::started);

        protect_result result;
        user_error error;
        bool ok = false;
        try
        {
            // The result belongs to old_record when the path had one. An exception becomes an
            // ordinary error, so that the failure path below also ends the note.
            ok = owner_.protect(bytes, name, "drive", true, settings.tags, result, error, old_record);
        }
        catch (const std::exception& e)
        {
            error = user_error(e.what(), "");
        }
        wipe(bytes);
        if (!ok)
        {
            end_protection(path);
            // When the service is at fault the file stays where it is and is tried again after 60
            // seconds. Otherwise the cause lies with the file, and it is refused.
            if (is_service_fault(error.code))
            {
                close_fd();
                return retry_later_ms;
            }
            refuse(state, path, fd, error.message.empty() ? "the file cannot be protected" : error.message);
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }
        halt_point(protection_step::protected_file);
        const json& dropped = result.report.member("dropped");
        const std::int64_t total = result.report.member("total").integer_or(0);
        const std::string message = std::to_string(total) + " values, " + std::to_string(dropped.items().size()) +
                                    " entries left out";
        // Record and message are stored together. A note without a message therefore means that
        // the interruption came before this point, which is how finish_interrupted knows that it
        // must search for the record. The message is kept because the report it is built from, for
        // example "12 values, 3 entries left out", does not outlive the process.
        note["record"] = json(result.record);
        note["message"] = json(message);
        note_protection(path, note);
        halt_point(protection_step::noted);

        bool changed = false;
        const std::string new_path = place_output(state, path, fd, info, result.bytes, result.name, changed);
        close_fd();
        wipe(result.bytes);
        if (new_path.empty())
        {
            // The record goes before the note. If the process ends between the two, the next start
            // finds a note whose record no longer exists and simply removes it.
            if (result.record != 0) owner_.forget_record(result.record, "");
            end_protection(path);
            // The file was altered while it was being protected, so the new content is taken up
            // after 3 seconds and no event is written.
            if (changed) return retry_soon_ms;
            // The original stays where it was; it is tried again later.
            record_event("kept", path, "the protected file cannot take the place of the original, which stays as it is");
            return retry_later_ms;
        }
        halt_point(protection_step::placed);
        // The row for the old name must go here, as record_file is given only the new path and
        // would leave the old one behind.
        if (new_path != path)
        {
            std::lock_guard<std::mutex> hold(lock_);
            forget_entry(state, path_key(path));
        }
        // No renaming is asked for, because the output already got its name from the protection.
        record_file(state, new_path, result.sha256, result.record, "protected", false);
        if (old_record != result.record) mark_removed_if_unreferenced(state, old_record);
        mark_removed_if_unreferenced(state, result.record);
        halt_point(protection_step::recorded);
        // The event comes before the end of the note. An interruption between the two is settled
        // at the next start, which looks for the event; in the reverse order the event would be
        // lost unnoticed.
        record_event("protected", new_path, message);
        halt_point(protection_step::evented);
        end_protection(path);
        return 0;
    }

    // Writes the output under a temporary name in the same folder and then puts it in place in one
    // of two ways: over the original when both names have the same key, or beside it with the
    // original removed afterwards. A failure after the temporary is written passes through
    // discard, so the original is left alone. The descriptor original stays the caller's to close.
    std::string drive::place_output(folder_state& state, const std::string& path, int original,
                                    const struct stat& read_stamp, const std::string& bytes,
                                    const std::string& out_name, bool& changed)
    {
        changed = false;
        const std::string parent = parent_relative(path);
        file_identity read_id;
        read_id.device = read_stamp.st_dev;
        read_id.inode = read_stamp.st_ino;
        read_id.size = static_cast<std::uint64_t>(read_stamp.st_size);
        read_id.modified_seconds = read_stamp.st_mtim.tv_sec;
        // The nanoseconds matter: an edit within the same second that keeps the size would
        // otherwise go unseen.
        read_id.modified_nanoseconds = read_stamp.st_mtim.tv_nsec;
        std::string temp;
        try
        {
            temp = join_path(full_drive_path(state.folder, parent), own_temporary_name());
        }
        catch (const std::exception&)
        {
            return "";
        }
        // The scan leaves the temporary alone while it is written.
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The name is entered before the file exists, so that a scan cannot meet the file and
            // take it for a leftover.
            state.temp_outputs.insert(temp);
        }
        // The destructor takes the name out again on each return and also when halt_point throws.
        // It locks the mutex itself, so this function must not return while holding lock_. The
        // descriptor output is declared later and is therefore closed first.
        struct written_now
        {
            drive& self;
            folder_state& state;
            const std::string& temp;
            ~written_now()
            {
                std::lock_guard<std::mutex> hold(self.lock_);
                state.temp_outputs.erase(temp);
            }
        } guard{*this, state, temp};
        platform::file_descriptor output;
        if (!write_temp_output(temp, bytes, read_stamp, output)) return "";
        // The argument is where the output is at that moment: the temporary path before the
        // rename, the new path after it. The empty string returned is the failure value of
        // place_output.
        const auto discard = [&](const std::string& at) {
            int code = 0;
            platform::unlink_open_file(output.get(), at, code);
            return std::string();
        };
        // The original must still be the file as it was when it was read.
        file_identity now_id;
        if (!read_identity(original, now_id) || !(read_id == now_id))
        {
            changed = true;
            return discard(temp);
        }
        const std::string full = full_drive_path(state.folder, path);
        if (path_key(join_relative(parent, out_name)) == path_key(path))
        {
            // The output takes the original's name (as the original spells
            // it): one rename replaces the original only while it is still
            // the file read.
            int code = 0;
            if (!platform::replace_with_open_file(output.get(), temp, original, full, code))
            {
                // ESTALE tells that the file at the path is no longer the one held open. This sets
                // changed and leads to the short delay; other errors lead to an event and the long
                // one.
                changed = code == ESTALE;
                return discard(temp);
            }
            return path;
        }
        // Here the two names differ, so for a moment both files exist. The output arrives first
        // and the original goes second, which leaves at least one of them in the folder at each
        // step.
        const std::string new_path = rename_into_place(state, parent, out_name, output.get(), temp);
        if (new_path.empty()) return discard(temp);
        halt_point(protection_step::beside);
        int code = 0;
        if (!platform::unlink_open_file(original, full, code))
        {
            changed = code == ESTALE;
            // The original could not be removed, so the output is taken away from its new place.
            // Otherwise both would remain, and the next try would add another output.
            return discard(full_drive_path(state.folder, new_path));
        }
        return new_path;
    }

    // Looking for a free name and renaming are separate steps, and another program may take the
    // name in between. EEXIST then leads to a fresh search, which finds the next free number, up
    // to place_attempts times. Other errors would not be cured by a different name and end the
    // loop.
    std::string drive::rename_into_place(folder_state& state, const std::string& parent, const std::string& name,
                                         int handle, const std::string& from)
    {
        for (int attempt = 0; attempt < place_attempts; ++attempt)
        {
            const std::string candidate = unique_name(state, parent, name, "");
            if (candidate.empty()) return "";
            int code = 0;
            if (platform::rename_open_file(handle, from, full_drive_path(state.folder, candidate), code))
                return candidate;
            if (code != EEXIST) return "";
        }
        return "";
    }

    // Proposes the name itself first and then numbered forms from 2 to 9999, and returns "" when
    // all are taken. Nothing is reserved, so the caller's rename must cope with the name being
    // taken after all.
    std::string drive::unique_name(folder_state& state, const std::string& parent, const std::string& name,
                                   const std::string& own)
    {
        const std::string folder = full_drive_path(state.folder, parent);
        for (int i = 1; i <= highest_drive_number; ++i)
        {
            const std::string candidate = i == 1 ? name : numbered_name(name, i);
            const std::string rel = join_relative(parent, candidate);
            // The entry's own name does not count as taken. Without this an entry that already has
            // the wanted name would get a number, and a change of case alone would be impossible.
            if (!own.empty() && path_key(rel) == path_key(own)) return rel;
            if (!key_taken(folder, candidate)) return rel;
        }
        return "";
    }

    std::string drive::rename_entry(folder_state& state, const std::string& path, const std::string& new_name)
    {
        for (int attempt = 0; attempt < place_attempts; ++attempt)
        {
            const std::string target = unique_name(state, parent_relative(path), new_name, path);
            // An entry that has the wanted name already gives "" just as a failure does. In both
            // cases the caller goes on with the old path.
            if (target.empty() || target == path) return "";
            int code = 0;
            if (platform::rename_entry_noreplace(full_drive_path(state.folder, path),
                                                 full_drive_path(state.folder, target), code))
                return target;
            if (code != EEXIST) return "";
        }
        return "";
    }

    // Renames the file if asked and then writes its row. The lock is held only around the changes
    // to the shared state, not while the name is made or the disk is used. A naming that fails
    // does not stop the row: the file is then recorded under its present name.
    void drive::record_file(folder_state& state, const std::string& path, const std::string& digest,
                            std::int64_t record, const std::string& row_state, bool rename)
    {
        std::string current = path;
        if (rename)
        {
            const std::string name = last_component(path);
            std::string new_name;
            user_error error;
            bool named = false;
            try
            {
                named = owner_.anonymize_name(name, new_name, error);
            }
            catch (const std::exception& e)
            {
                log_error(std::string("drive: ") + e.what());
            }
            if (named && !new_name.empty() && new_name != name)
            {
                const std::string target = rename_entry(state, path, new_name);
                if (!target.empty())
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    forget_entry(state, path_key(path));
                    current = target;
                }
            }
        }
        std::int64_t size = 0, written = 0;
        // Size and time are read after the renaming, from the path that goes into the row. If the
        // file has gone or is no longer a regular file, no row is written, so callers cannot count
        // on one.
        if (!stat_file(state, current, size, written)) return;
        folder_file row;
        row.folder = state.key;
        row.path = current;
        row.size = size;
        row.written = written;
        row.sha256 = digest;
        row.record = record;
        row.state = row_state;
        std::lock_guard<std::mutex> hold(lock_);
        if (current != path) forget_entry(state, path_key(path));
        put_entry(state, row);
    }

    void drive::record_event(const std::string& kind, const std::string& path, const std::string& message)
    {
        // Events show paths from the root of the letter: "in/a.txt" becomes "\in\a.txt".
        // finish_interrupted builds the same form to find an event again, so the two must change
        // together.
        std::string shown = "\\" + path;
        std::replace(shown.begin(), shown.end(), '/', '\\');
        try
        {
            owner_.records()->add_event(kind, shown, message);
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
    }

    bool drive::stat_file(folder_state& state, const std::string& path, std::int64_t& size, std::int64_t& written)
    {
        struct stat st{};
        if (::lstat(full_drive_path(state.folder, path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size = st.st_size;
        // Rows hold the time in this form, and finish_interrupted compares a file's present time
        // with a row through the same conversion.
        written = windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        return true;
    }

    void drive::note_protection(const std::string& path, const json& note)
    {
        try
        {
            owner_.records()->put_value(note_key(path), note.dump());
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
    }

    void drive::end_protection(const std::string& path)
    {
        try
        {
            owner_.records()->remove_value(note_key(path));
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
        }
    }

    void drive::halt_point(protection_step step)
    {
        // The default of -1 matches no step, because the steps count from 0.
        if (halt_step_ != static_cast<int>(step)) return;
        halted_ = true;
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // In process_file the halts lie outside the try block around protect, so the exception
        // leaves the function before end_protection. The note stays stored, as it would after a
        // real end of the process.
        throw std::runtime_error("the protection was cut short");
    }

    // Settles each stored note by what is found on the drive. With a row present only the event
    // may be missing; with the output present the row and event are added; with only the original
    // left the new record is forgotten; with neither, the record is marked removed. It needs the
    // rows and their counts loaded into state beforehand, as it tells finished work from
    // unfinished by them.
    void drive::finish_interrupted(folder_state& state)
    {
        records_database& records = *owner_.records();
        std::vector<std::pair<std::string, std::string>> notes;
        try
        {
            notes = records.values_with_prefix(protection_note_prefix);
        }
        catch (const std::exception& e)
        {
            log_error(std::string("drive: ") + e.what());
            return;
        }
        // Records named by a note, which no other note may take for its own.
        std::set<std::int64_t> claimed;
        // All notes are read before the first is settled, since a later note may name a record
        // that an earlier one would otherwise pick. Two copies of one file have the same digest:
        // if the second note names record 42, the first must not take it.
        for (const auto& [key, text] : notes)
            claimed.insert(json::parse_or_null(text).member("record").integer_or(0));
        for (const auto& [key, text] : notes)
        {
            try
            {
                const json note = json::parse_or_null(text);
                const std::string path = note.member("path").string_or("");
                const std::string digest = note.member("sha256").string_or("");
                const std::string message = note.member("message").string_or("");
                std::int64_t record = note.member("record").integer_or(0);
                if (record == 0 && note.member("message").is_null() && !digest.empty())
                {
                    // Interrupted before the record was noted: the newest
                    // record of that original made since, that neither a row
                    // nor another note names.
                    for (const file_record& r :
                         records.files_by_original(digest, "drive", note.member("after").integer_or(0)))
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        // A record counted in protected_counts already belongs to a file with a
                        // row, so it cannot be the one left behind.
                        if (r.removed == 0 && !claimed.count(r.id) && !state.protected_counts.count(r.id))
                        {
                            record = r.id;
                            break;
                        }
                    }
                    // The next note with the same digest must find a different record. When
                    // nothing was found this adds 0, which does no harm, as 0 is not accepted as a
                    // record below.
                    claimed.insert(record);
                }
                file_record made;
                // Without a record there is nothing to finish or undo, so only the note is
                // removed.
                if (path.empty() || record <= 0 || !records.file_by_id(record, made))
                {
                    records.remove_value(key);
                    continue;
                }
                // The row is written: only the event may be missing.
                std::string recorded_at;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    for (const auto& [row_key, row] : state.files)
                        if (row.record == record && row.state == "protected") recorded_at = row.path;
                }
                if (!recorded_at.empty())
                {
                    std::string shown = "\\" + recorded_at;
                    std::replace(shown.begin(), shown.end(), '/', '\\');
                    // An event of the same text before the note is an
                    // earlier protection's.
                    const std::string since = format_utc_time(note.member("time").integer_or(0));
                    // Without a message the interruption came before it was noted and the event's
                    // text cannot be rebuilt, so the event is treated as written.
                    bool evented = message.empty();
                    const json events = records.events_after(0, records_database::events_kept);
                    for (const json& e : events.items())
                        if (e.member("kind").text == "protected" && e.member("path").text == shown &&
                            e.member("message").text == message && e.member("time").text >= since)
                            evented = true;
                    if (!evented) record_event("protected", recorded_at, message);
                    records.remove_value(key);
                    continue;
                }
                // The output in the original's folder, when it got there.
                const std::string parent = parent_relative(path);
                std::string output;
                // The folder is searched by content because the output may have received a
                // numbered name, which the note does not hold.
                for (const std::string& name : list_folder(full_drive_path(state.folder, parent)))
                {
                    if (is_ignored_name(name)) continue;
                    const std::string rel = join_relative(parent, name);
                    platform::file_descriptor fd;
                    struct stat st{};
                    {
                        struct stat quick{};
                        // The size is compared first, so that only files of exactly the output's
                        // size are read whole for their digest.
                        if (::lstat(full_drive_path(state.folder, rel).c_str(), &quick) != 0 ||
                            !S_ISREG(quick.st_mode) || quick.st_size != made.output_size)
                            continue;
                        // A file recorded as it is now is another file's output.
                        std::lock_guard<std::mutex> hold(lock_);
                        const auto row = state.files.find(path_key(rel));
                        if (row != state.files.end() && row->second.size == quick.st_size &&
                            row->second.written == windows_file_time(quick.st_mtim.tv_sec, quick.st_mtim.tv_nsec))
                            continue;
                    }
                    if (digest_of_file(full_drive_path(state.folder, rel), fd, st) == made.output_sha256)
                    {
                        output = rel;
                        break;
                    }
                }
                // The original, when it is still there as it was read.
                const std::string full = full_drive_path(state.folder, path);
                platform::file_descriptor original;
                struct stat original_stat{};
                // If the output has replaced the original under the same name, the digest found
                // here is the output's and the original counts as gone.
                const bool original_there = !digest.empty() && digest_of_file(full, original, original_stat) == digest;
                if (!output.empty())
                {
                    // Interrupted between the output's arrival and the
                    // original's removal: the original goes now.
                    if (original_there && path_key(output) != path_key(path))
                    {
                        int code = 0;
                        // The removal uses the descriptor through which the digest was just taken,
                        // which ties it to the file that was checked and not merely to its name.
                        platform::unlink_open_file(original.get(), full, code);
                    }
                    original.reset();
                    std::int64_t old_record = 0;
                    {
                        // The output may lie on a path that had a row of its own. That row is
                        // about to be replaced, so its record is remembered and checked
                        // afterwards.
                        std::lock_guard<std::mutex> hold(lock_);
                        const auto old = state.files.find(path_key(output));
                        if (old != state.files.end()) old_record = old->second.record;
                    }
                    record_file(state, output, made.output_sha256, record, "protected", false);
                    if (old_record != record) mark_removed_if_unreferenced(state, old_record);
                    if (!message.empty()) record_event("protected", output, message);
                }
                else if (original_there)
                {
                    // The output never took the original's place: the record
                    // made for it goes, and the scan protects the file again.
                    original.reset();
                    owner_.forget_record(record, "");
                }
                else
                {
                    // The file left the drive or changed meanwhile.
                    owner_.mark_removed(record);
                }
                // The note goes last. If a step above throws, it remains for the next start, and
                // the loop still goes on to the other notes.
                records.remove_value(key);
            }
            catch (const std::exception& e)
            {
                log_error(std::string("drive: ") + e.what());
            }
        }
    }
}
