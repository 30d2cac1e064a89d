#include "platform/file_io.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        std::string folder_of(const std::string& path)
        {
            auto slash = path.find_last_of('/');
            if (slash == std::string::npos) return ".";
            if (slash == 0) return "/";
            return path.substr(0, slash);
        }
    }

    bool sync_parent_folder(const std::string& path)
    {
        file_descriptor dir(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) return false;
        if (::fsync(dir.get()) == 0) return true;
        return errno == EINVAL || errno == EROFS;
    }

    bool rename_replacing(const std::string& from, const std::string& to)
    {
        if (from.empty() || to.empty() || ::rename(from.c_str(), to.c_str()) != 0) return false;
        bool ok = sync_parent_folder(to);
        if (folder_of(from) != folder_of(to)) ok = sync_parent_folder(from) && ok;
        return ok;
    }

    std::string descriptor_path(int fd)
    {
        if (fd < 0) return {};
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') return {};
        struct stat by_fd, by_path;
        // A deleted file reads as "<path> (deleted)"; make sure the path
        // still names the very object.
        if (::fstat(fd, &by_fd) != 0 || ::stat(target.c_str(), &by_path) != 0 || by_fd.st_dev != by_path.st_dev ||
            by_fd.st_ino != by_path.st_ino)
            return {};
        return target;
    }
}
