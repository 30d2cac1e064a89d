// Protection of the files dropped on the drive, in place: the output is
// written hidden beside the original and takes its place in one rename, so
// that the original never leaves the drive before its output is there.
#include "service/drive/drive.h"

#include "clients/common/file_identity.h"
#include "clients/common/file_kinds.h"
#include "clients/common/output_names.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/handle_rename.h"
#include "platform/open_files.h"
#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/records/digests.h"
#include "service/records/records_database.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr int place_attempts = 3;

        void wipe(std::string& bytes)
        {
            if (!bytes.empty()) std::fill(bytes.begin(), bytes.end(), '\0');
            bytes.clear();
        }

        // Reads count bytes at offset into the buffer, in pieces.
        bool read_into(int fd, std::string& buffer, std::size_t count, std::size_t offset)
        {
            buffer.resize(offset + count);
            std::size_t done = 0;
            while (done < count)
            {
                const std::size_t piece = std::min(count - done, drive_read_piece);
                const ssize_t got = ::pread(fd, buffer.data() + offset + done, piece,
                                            static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) continue;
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
            ok = ok && ::fsync(out.get()) == 0;
            if (ok)
            {
                // Not fatal: the output then stays the service's own.
                [[maybe_unused]] const int owned = ::fchown(out.get(), original.st_uid, original.st_gid);
                ::fchmod(out.get(), original.st_mode & 0777);
            }
            if (!ok)
            {
                int code = 0;
                platform::unlink_open_file(out.get(), path, code);
                out.reset();
            }
            return ok;
        }

        // The entry names of a folder whose key equals key (Linux names
        // differ by case where the drive's keys do not).
        bool key_taken(const std::string& folder, const std::string& name)
        {
            const std::string key = path_key(name);
            DIR* dir = ::opendir(folder.c_str());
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

    std::int64_t drive::process_file(folder_state& state, const std::string& path)
    {
        const std::string full = full_drive_path(state.folder, path);
        int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return (errno == EBUSY || errno == ETXTBSY) ? retry_soon_ms : 0;
        const auto close_fd = [&fd] {
            if (fd >= 0) ::close(fd);
            fd = -1;
        };
        struct stat info{};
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
            std::lock_guard<std::mutex> hold(lock_);
            const auto row = state.files.find(path_key(path));
            if (row != state.files.end()) old_record = row->second.record;
        }
        if (size > static_cast<std::uint64_t>(settings.max_file_mb) * 1048576ull)
        {
            refuse(state, path, fd, "the file is larger than " + std::to_string(settings.max_file_mb) + " MB");
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }
        const std::string name = last_component(path);
        const bool probe = file_kind(name) == 0 && !extension_of(name).empty();
        const std::size_t first = (probe && size > kind_probe_size) ? kind_probe_size : static_cast<std::size_t>(size);
        std::string bytes;
        const auto unreadable = [&] {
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
        if (owner_.records()->file_by_output(digest, known, name))
        {
            wipe(bytes);
            close_fd();
            if (known.removed != 0) owner_.records()->set_removed(known.id, 0);
            record_file(state, path, digest, known.id, "protected", true);
            if (old_record != known.id) mark_removed_if_unreferenced(state, old_record);
            mark_removed_if_unreferenced(state, known.id);
            return 0;
        }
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
        if (probe && !text)
        {
            wipe(bytes);
            refuse(state, path, fd, "this kind of file is not processed");
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }

        protect_result result;
        user_error error;
        bool ok = false;
        try
        {
            ok = owner_.protect(bytes, name, "drive", true, settings.tags, result, error, old_record);
        }
        catch (const std::exception& e)
        {
            error = user_error(e.what(), "");
        }
        wipe(bytes);
        if (!ok)
        {
            if (is_service_fault(error.code))
            {
                close_fd();
                return retry_later_ms;
            }
            refuse(state, path, fd, error.message.empty() ? "the file cannot be protected" : error.message);
            mark_removed_if_unreferenced(state, old_record);
            return 0;
        }
        bool changed = false;
        const std::string new_path = place_output(state, path, fd, info, result.bytes, result.name, changed);
        close_fd();
        wipe(result.bytes);
        if (new_path.empty())
        {
            if (result.record != 0) owner_.forget_record(result.record, "");
            if (changed) return retry_soon_ms;
            // The original stays where it was; it is tried again later.
            record_event("kept", path, "the protected file cannot take the place of the original, which stays as it is");
            return retry_later_ms;
        }
        if (new_path != path)
        {
            std::lock_guard<std::mutex> hold(lock_);
            forget_entry(state, path_key(path));
        }
        record_file(state, new_path, result.sha256, result.record, "protected", false);
        if (old_record != result.record) mark_removed_if_unreferenced(state, old_record);
        mark_removed_if_unreferenced(state, result.record);
        const json& dropped = result.report.member("dropped");
        const std::int64_t total = result.report.member("total").integer_or(0);
        record_event("protected", new_path,
                     std::to_string(total) + " values, " +
                         std::to_string(dropped.items().size()) + " entries left out");
        return 0;
    }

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
            state.temp_outputs.insert(temp);
        }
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
                changed = code == ESTALE;
                return discard(temp);
            }
            return path;
        }
        const std::string new_path = rename_into_place(state, parent, out_name, output.get(), temp);
        if (new_path.empty()) return discard(temp);
        int code = 0;
        if (!platform::unlink_open_file(original, full, code))
        {
            changed = code == ESTALE;
            return discard(full_drive_path(state.folder, new_path));
        }
        return new_path;
    }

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

    std::string drive::unique_name(folder_state& state, const std::string& parent, const std::string& name,
                                   const std::string& own)
    {
        const std::string folder = full_drive_path(state.folder, parent);
        for (int i = 1; i <= highest_drive_number; ++i)
        {
            const std::string candidate = i == 1 ? name : numbered_name(name, i);
            const std::string rel = join_relative(parent, candidate);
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
            if (target.empty() || target == path) return "";
            int code = 0;
            if (platform::rename_entry_noreplace(full_drive_path(state.folder, path),
                                                 full_drive_path(state.folder, target), code))
                return target;
            if (code != EEXIST) return "";
        }
        return "";
    }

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
        written = windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        return true;
    }
}
