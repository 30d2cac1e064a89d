#include "foundation/secure_folder.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/accounts.h"
#include "platform/drive_type.h"
#include "platform/file_security.h"
#include "platform/path_walk.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvantel
{
    namespace
    {
        using platform::file_descriptor;
        using platform::walk_outcome;
        using platform::walk_result;

        std::string with_error(std::string text, int code)
        {
            return text + " (error " + std::to_string(code) + ")";
        }

        bool list_names(int dirfd, std::vector<std::string>& names) { return list_folder_at(dirfd, names); }

        // Sets aside the untrusted entries of an open folder; keeps the
        // first failure's message.
        bool sweep_folder(int dirfd, const std::string& folder, int depth, std::string& first_error)
        {
            std::vector<std::string> names;
            if (!list_names(dirfd, names))
            {
                if (first_error.empty()) first_error = with_error("cannot list the folder " + folder, errno);
                return false;
            }
            bool ok = true;
            auto fail = [&](const std::string& p, int code) {
                ok = false;
                if (first_error.empty()) first_error = with_error("cannot set aside " + p, code);
            };
            for (const std::string& name : names)
            {
                if (name.find(untrusted_marker) != std::string::npos) continue;
                const std::string p = join_path(folder, name);
                struct stat st;
                const bool examined = ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (!examined && errno == ENOENT) continue;  // gone meanwhile
                if (examined && platform::is_trusted_uid(st.st_uid))
                {
                    if (depth < untrusted_sweep_depth && S_ISDIR(st.st_mode))
                    {
                        file_descriptor child(
                            ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                        if (!child) fail(p, errno);
                        else if (!sweep_folder(child.get(), p, depth + 1, first_error)) ok = false;
                    }
                    continue;
                }
                std::string aside;
                try
                {
                    aside = name + std::string(untrusted_marker) + random_hex(8);
                }
                catch (const random_source_error&)
                {
                    fail(p, EIO);
                    continue;
                }
                if (::renameat2(dirfd, name.c_str(), dirfd, aside.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT)
                    fail(p, errno);
            }
            return ok;
        }

        // Checks and repairs an opened folder against the data folder's rule.
        // shown is the path named in the local-drive message.
        bool check_opened(const walk_result& w, const std::string& shown, std::string& error_out, bool sweep)
        {
            const std::string& fp = w.path;
            if (!platform::is_local_kind(platform::drive_kind_of(w.object.get())))
            {
                error_out = shown + " is not a folder of a local drive";
                return false;
            }
            file_descriptor folder = platform::open_folder_of(w.object.get());
            struct stat st;
            if (!folder || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode))
            {
                error_out = "cannot open the folder " + fp;
                return false;
            }
            bool changed = false;
            if (!platform::is_trusted_uid(st.st_uid))
            {
                std::vector<std::string> names;
                if (!list_names(folder.get(), names) || !names.empty() ||
                    ::fchown(folder.get(), platform::process_uid(), static_cast<gid_t>(-1)) != 0)
                {
                    error_out = fp + " belongs to another account and cannot be taken over";
                    return false;
                }
                // The other account could still add entries between the
                // listing and the new owner, and its mode may already be the
                // rule: a takeover always counts as a change, so the sweep
                // sets such entries aside.
                changed = true;
            }
            if (!platform::has_exact_mode(folder.get(), platform::data_folder_mode))
            {
                if (!platform::set_exact_mode(folder.get(), platform::data_folder_mode))
                {
                    error_out = "cannot set the permissions of " + fp;
                    return false;
                }
                changed = true;
            }
            if (changed || sweep)
            {
                std::string failure;
                if (!sweep_folder(folder.get(), fp, 0, failure))
                {
                    error_out = failure;
                    return false;
                }
            }
            return true;
        }

        enum class folder_state { created, existing, failed };

        // Opens the folder at u (an absolute normal path), or creates it with
        // mode when nothing is there. Links on the way must have a trusted
        // owner; missing parents are made with default permissions.
        folder_state open_or_create(const std::string& u, mode_t mode, walk_result& out, std::string& error_out)
        {
            platform::walk_options options;
            options.accept_link = [](int link_fd, const std::string&) { return is_trusted_owner(link_fd); };
            options.create_folders = true;
            const std::string parent = parent_folder(u);
            int last_error = EEXIST;
            // A second round for a folder made by another process between the
            // walk and the creation.
            for (int round = 0; round < 2; ++round)
            {
                walk_result w = platform::walk_path(u, options);
                switch (w.outcome)
                {
                case walk_outcome::opened: {
                    struct stat st;
                    if (::fstat(w.object.get(), &st) != 0 || !S_ISDIR(st.st_mode))
                    {
                        error_out = u + " is not a folder";
                        return folder_state::failed;
                    }
                    out = std::move(w);
                    return folder_state::existing;
                }
                case walk_outcome::link_refused:
                    error_out = w.failed_path + " is a link that another account made";
                    return folder_state::failed;
                case walk_outcome::folder_refused:
                    error_out = "cannot create " + parent;
                    return folder_state::failed;
                case walk_outcome::missing: {
                    if (!w.within_last)
                    {
                        error_out = "cannot create " + parent;
                        return folder_state::failed;
                    }
                    if (!w.caller_entry)  // the last component is a link to nothing
                    {
                        error_out = u + " is not a folder";
                        return folder_state::failed;
                    }
                    // A new folder is checked no further, so its drive is
                    // checked before it is made.
                    if (!platform::is_local_kind(platform::drive_kind_of(w.parent.get())))
                    {
                        error_out = u + " is not a folder of a local drive";
                        return folder_state::failed;
                    }
                    if (::mkdirat(w.parent.get(), w.name.c_str(), mode) != 0)
                    {
                        last_error = errno;
                        if (errno == EEXIST) continue;
                        error_out = with_error("cannot create " + u, last_error);
                        return folder_state::failed;
                    }
                    file_descriptor made(
                        ::openat(w.parent.get(), w.name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
                    file_descriptor folder = made ? platform::open_folder_of(made.get()) : file_descriptor();
                    // The umask and a default ACL of the parent must not
                    // change the new folder's rule.
                    if (!folder || !platform::set_exact_mode(folder.get(), mode))
                    {
                        error_out = with_error("cannot create " + u, errno ? errno : EIO);
                        return folder_state::failed;
                    }
                    out = std::move(w);
                    out.outcome = walk_outcome::opened;
                    out.object = std::move(made);
                    return folder_state::created;
                }
                case walk_outcome::not_a_folder:
                    error_out = w.within_last ? u + " is not a folder" : "cannot create " + parent;
                    return folder_state::failed;
                case walk_outcome::failed:
                    if (w.within_last && w.caller_entry) error_out = with_error("cannot create " + u, w.error);
                    else if (w.within_last) error_out = u + " is not a folder";
                    else error_out = "cannot create " + parent;
                    return folder_state::failed;
                }
            }
            error_out = with_error("cannot create " + u, last_error);
            return folder_state::failed;
        }
    }

    bool is_trusted_sid(std::string_view sid)
    {
        if (sid == platform::local_system_sid || sid == platform::administrators_sid ||
            sid == platform::trusted_installer_sid)
            return true;
        uid_t uid;
        return platform::uid_of_sid(sid, uid) && platform::is_trusted_uid(uid);
    }

    bool is_trusted_owner(int fd)
    {
        struct stat st;
        return fd >= 0 && ::fstat(fd, &st) == 0 && platform::is_trusted_uid(st.st_uid);
    }

    bool owner_is_trusted(const std::string& path)
    {
        file_descriptor fd = open_path(path);
        return fd && is_trusted_owner(fd.get());
    }

    bool prepare_data_folder(const std::string& path, std::string& error_out, bool sweep)
    {
        const std::string u = full_long_path(path);
        if (u.size() <= 1)
        {
            error_out = path + " is not a folder of a local drive";
            return false;
        }
        walk_result w;
        switch (open_or_create(u, platform::data_folder_mode, w, error_out))
        {
        case folder_state::created:
            return true;  // new, empty and carrying its rule
        case folder_state::existing:
            return check_opened(w, u, error_out, sweep);
        case folder_state::failed:
            break;
        }
        return false;
    }

    bool check_secure_folder(const std::string& path, std::string& error_out, bool sweep)
    {
        const std::string u = full_long_path(path);
        walk_result w = u.empty() ? walk_result() : platform::walk_path(u);
        if (w.outcome != walk_outcome::opened)
        {
            error_out = path + " is not a folder of a local drive";
            return false;
        }
        return check_opened(w, path, error_out, sweep);
    }

    bool move_untrusted_aside(const std::string& folder, int depth, std::string& error_out)
    {
        const std::string u = full_long_path(folder);
        walk_result w = u.empty() ? walk_result() : platform::walk_path(u);
        file_descriptor dir;
        if (w.outcome == walk_outcome::opened) dir = platform::open_folder_of(w.object.get());
        if (!dir)
        {
            error_out = "cannot open the folder " + folder;
            return false;
        }
        std::string failure;
        if (!sweep_folder(dir.get(), w.path, depth, failure))
        {
            error_out = failure;
            return false;
        }
        return true;
    }

    bool is_protected_folder(const std::string& path)
    {
        file_descriptor fd = open_path(path, O_RDONLY | O_DIRECTORY);
        if (!fd || !is_trusted_owner(fd.get())) return false;
        bool grants = true;
        return platform::grants_write_to_untrusted(fd.get(), grants) && !grants;
    }

    bool make_private_folder(const std::string& path, std::string& error_out)
    {
        const std::string u = full_long_path(path);
        if (u.size() <= 1)
        {
            error_out = path + " is not a folder";
            return false;
        }
        walk_result w;
        switch (open_or_create(u, platform::private_folder_mode, w, error_out))
        {
        case folder_state::created:
            return true;
        case folder_state::failed:
            return false;
        case folder_state::existing:
            break;
        }
        file_descriptor folder = platform::open_folder_of(w.object.get());
        struct stat st;
        if (!folder || ::fstat(folder.get(), &st) != 0)
        {
            error_out = "cannot open the folder " + w.path;
            return false;
        }
        const std::string taken_over = w.path + " belongs to another account and cannot be taken over";
        // Only an empty folder of another account is taken over: that
        // account could hold its files open or have placed links among them.
        const bool foreign = !platform::is_trusted_uid(st.st_uid);
        std::vector<std::string> names;
        if (foreign && (!list_names(folder.get(), names) || !names.empty()))
        {
            error_out = taken_over;
            return false;
        }
        if (st.st_uid != platform::process_uid() &&
            ::fchown(folder.get(), platform::process_uid(), static_cast<gid_t>(-1)) != 0)
        {
            error_out = taken_over;
            return false;
        }
        if (!platform::has_exact_mode(folder.get(), platform::private_folder_mode) &&
            !platform::set_exact_mode(folder.get(), platform::private_folder_mode))
        {
            error_out = "cannot set the permissions of " + w.path;
            return false;
        }
        // The other account could add entries until it lost the folder; now
        // that nobody else can, it must still be empty.
        if (foreign && (!list_names(folder.get(), names) || !names.empty()))
        {
            error_out = taken_over;
            return false;
        }
        return true;
    }
}
