/*
 * Changes directory entries on behalf of a descriptor the caller already holds. A path is first
 * split into an opened folder and a last component; the entry found there is compared with the
 * open file by device and inode, and a mismatch at this point ends the call with ESTALE before any
 * name is changed. Check and change go through the same folder descriptors, so renaming a folder
 * higher up in between does not redirect them. rename_entry_noreplace works from bare paths
 * instead, without that comparison.
 */
#include "platform/handle_rename.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        // The folder of a path, opened, and the last component's name.
        bool open_parent(const std::string& path, file_descriptor& folder, std::string& name)
        {
            const std::size_t slash = path.rfind('/');
            // "/a/b" gives folder "/a" and name "b", "/b" gives "/" and "b", and a bare "b" gives
            // "." and "b".
            const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
            name = slash == std::string::npos ? path : path.substr(slash + 1);
            // An empty path, or one ending in a slash, leaves no entry to act on.
            if (name.empty()) return false;
            folder.reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            return folder.valid();
        }

        bool same_object(const struct stat& a, const struct stat& b)
        {
            // Inode numbers repeat across file systems, so the device has to match as well.
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        }

        bool same_content_stamp(const struct stat& a, const struct stat& b)
        {
            return same_object(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
                   a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
        }

        // The entry name in folder is the open file fd.
        bool entry_is(int folder, const std::string& name, int fd)
        {
            struct stat entry{}, open{};
            // A link at the name is compared as itself, so one that merely points to the open file
            // does not match.
            return ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
                   same_object(entry, open);
        }

        bool fail(int& error_code, int code)
        {
            error_code = code;
            return false;
        }

        // The folders of both names, opened, with the open file still at from.
        bool open_both(int fd, const std::string& from, const std::string& to, file_descriptor& from_folder,
                       std::string& from_name, file_descriptor& to_folder, std::string& to_name, int& error_code)
        {
            error_code = 0;
            if (!open_parent(from, from_folder, from_name) || !open_parent(to, to_folder, to_name))
                return fail(error_code, errno ? errno : ENOENT);
            if (!entry_is(from_folder.get(), from_name, fd)) return fail(error_code, ESTALE);
            return true;
        }
    }

    bool rename_open_file(int fd, const std::string& from, const std::string& to, int& error_code)
    {
        file_descriptor from_folder, to_folder;
        std::string from_name, to_name;
        if (!open_both(fd, from, to, from_folder, from_name, to_folder, to_name, error_code)) return false;
        // The kernel refuses a taken name with EEXIST as part of the rename, so no separate
        // existence test is made, whose answer could be outdated by then.
        if (::renameat2(from_folder.get(), from_name.c_str(), to_folder.get(), to_name.c_str(), RENAME_NOREPLACE) != 0)
            return fail(error_code, errno);
        if (!entry_is(to_folder.get(), to_name, fd))
        {
            // Another file took the name between the check and the rename:
            // give it its name back.
            ::renameat2(to_folder.get(), to_name.c_str(), from_folder.get(), from_name.c_str(), RENAME_NOREPLACE);
            return fail(error_code, ESTALE);
        }
        ::fsync(to_folder.get());
        return true;
    }

    bool replace_with_open_file(int fd, const std::string& from, int replaced_fd, const std::string& to,
                                int& error_code)
    {
        file_descriptor from_folder, to_folder;
        std::string from_name, to_name;
        if (!open_both(fd, from, to, from_folder, from_name, to_folder, to_name, error_code)) return false;
        struct stat replaced{}, entry{};
        if (::fstat(replaced_fd, &replaced) != 0) return fail(error_code, errno);
        if (::fstatat(to_folder.get(), to_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(error_code, errno);
        // A different file put at the name after replaced_fd was opened has another inode and ends
        // the call here, with both names still in place.
        if (!same_content_stamp(replaced, entry)) return fail(error_code, ESTALE);
        // Without RENAME_NOREPLACE the old entry gives way to the new one in a single step, so the
        // name never goes missing in between.
        if (::renameat(from_folder.get(), from_name.c_str(), to_folder.get(), to_name.c_str()) != 0)
            return fail(error_code, errno);
        ::fsync(to_folder.get());
        return true;
    }

    bool rename_entry_noreplace(const std::string& from, const std::string& to, int& error_code)
    {
        error_code = 0;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            return fail(error_code, errno);
        return true;
    }

    bool unlink_open_file(int fd, const std::string& path, int& error_code)
    {
        error_code = 0;
        file_descriptor folder;
        std::string name;
        if (!open_parent(path, folder, name)) return fail(error_code, errno ? errno : ENOENT);
        if (!entry_is(folder.get(), name, fd)) return fail(error_code, ESTALE);
        // With flags 0 a folder is not removed; that would take AT_REMOVEDIR.
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return fail(error_code, errno);
        ::fsync(folder.get());
        return true;
    }
}
