// Files the drive does not protect leave the drop folder for the refused
// folder, into a folder of the file's owner at the same place in the tree,
// readable only by that owner, the system account and the administrators.
#include "service/drive/drive.h"

#include "foundation/paths.h"
#include "platform/accounts.h"
#include "platform/file_security.h"
#include "platform/handle_rename.h"
#include "service/core/service_log.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        // The refused folder itself: traversable by every owner on the way
        // to its own folder; an owner's folder and what it holds: that owner
        // (with root and the service) only.
        constexpr mode_t refused_root_mode = 0711;
        constexpr mode_t owner_folder_mode = 0700;
        constexpr mode_t refused_file_mode = 0600;

        // Creates the folder (parents included) and, when it is new, gives
        // it to uid with the mode; false when it cannot be made.
        bool make_owned_folder(const std::string& path, uid_t uid, mode_t mode, bool& created)
        {
            created = !is_directory(path);
            if (!create_folders(path)) return false;
            if (!created) return true;
            const platform::file_descriptor fd = open_path(path, O_RDONLY | O_DIRECTORY);
            if (!fd.valid()) return false;
            const bool owned = ::fchown(fd.get(), uid, static_cast<gid_t>(-1)) == 0 || ::geteuid() == uid;
            return platform::set_exact_mode(fd.get(), mode) && owned;
        }
    }

    std::string drive::refused_folder_for(const std::string& owner, unsigned owner_uid, bool owner_known)
    {
        const std::string folder = join_path(refused_root_, owner_known ? owner : "files");
        bool created = false;
        if (!is_directory(refused_root_) &&
            !make_owned_folder(refused_root_, platform::process_uid(), refused_root_mode, created))
            return "";
        // A file whose owner is unknown is given to the service alone.
        const uid_t uid = owner_known ? static_cast<uid_t>(owner_uid) : platform::process_uid();
        const bool exists = is_directory(folder);
        if (!create_folders(folder)) return "";
        if (!exists)
        {
            const platform::file_descriptor fd = open_path(folder, O_RDONLY | O_DIRECTORY);
            const bool owned = fd.valid() && (::fchown(fd.get(), uid, static_cast<gid_t>(-1)) == 0 || ::geteuid() == uid);
            if (!owned || !platform::set_exact_mode(fd.get(), owner_folder_mode))
                log_warning("drive: the permissions of " + folder + " cannot be set");
        }
        return folder;
    }

    void drive::refuse(folder_state& state, const std::string& path, int& handle, const std::string& reason)
    {
        struct stat info{};
        const bool owner_known = ::fstat(handle, &info) == 0;
        const std::string owner = owner_known ? platform::sid_of_uid(info.st_uid) : "";
        std::string dest = refused_folder_for(owner, owner_known ? info.st_uid : 0, owner_known);
        const uid_t uid = owner_known ? info.st_uid : platform::process_uid();
        const std::string parent = parent_relative(path);
        if (!dest.empty() && !parent.empty())
        {
            // The mirrored folders belong to the owner as its folder does,
            // so that the owner reaches the file.
            std::string sub = dest;
            bool made = true;
            for (std::size_t at = 0; made && at <= parent.size();)
            {
                const std::size_t slash = std::min(parent.find('/', at), parent.size());
                sub = join_path(sub, parent.substr(at, slash - at));
                bool created = false;
                made = make_owned_folder(sub, uid, owner_folder_mode, created);
                at = slash + 1;
            }
            if (made) dest = sub;
        }
        const std::string full = full_drive_path(state.folder, path);
        const std::string name = last_component(path);
        std::string moved_to;
        for (int n = 1; !dest.empty() && moved_to.empty() && n <= highest_drive_number; ++n)
        {
            const std::string target = join_path(dest, n == 1 ? name : numbered_name(name, n));
            struct stat taken{};
            if (::lstat(target.c_str(), &taken) == 0) continue;
            int code = 0;
            if (platform::rename_open_file(handle, full, target, code)) moved_to = target;
            else if (code != EEXIST) break;
        }
        if (!moved_to.empty() && !platform::set_exact_mode(handle, refused_file_mode))
            log_warning("drive: the permissions of a file not processed cannot be set");
        ::close(handle);
        handle = -1;
        if (!moved_to.empty())
        {
            {
                std::lock_guard<std::mutex> hold(lock_);
                forget_entry(state, path_key(path));
            }
            record_event("refused", path, reason + "; moved to " + parent_folder(moved_to));
            return;
        }
        std::int64_t size = 0, written = 0;
        if (stat_file(state, path, size, written))
        {
            folder_file row;
            row.folder = state.key;
            row.path = path;
            row.size = size;
            row.written = written;
            row.state = "kept";
            std::lock_guard<std::mutex> hold(lock_);
            put_entry(state, row);
        }
        record_event("refused", path, reason + "; it could not leave the drive");
    }
}
