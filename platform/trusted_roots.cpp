#include "platform/trusted_roots.h"

#include "platform/file_io.h"
#include "platform/random_source.h"
#include "platform/sandbox_root.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        constexpr std::string_view certificate_suffix = ".crt";

        bool read_small_file(const std::string& path, std::string& out)
        {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return false;
            struct stat st;
            bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::uint64_t>(st.st_size) <= trusted_root_file_limit;
            if (ok)
            {
                out.resize(static_cast<std::size_t>(st.st_size));
                std::size_t done = 0;
                while (ok && done < out.size())
                {
                    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) ok = false;
                    else done += static_cast<std::size_t>(n);
                }
            }
            ::close(fd);
            return ok;
        }

        std::string hex_name_part()
        {
            unsigned char bytes[8];
            if (!system_random_bytes(bytes, sizeof bytes)) return {};
            static const char digits[] = "0123456789abcdef";
            std::string out;
            for (unsigned char b : bytes)
            {
                out.push_back(digits[b >> 4]);
                out.push_back(digits[b & 15]);
            }
            return out;
        }
    }

    std::string trusted_roots_folder() { return system_path("usr/local/share/ca-certificates"); }

    bool open_trusted_roots(bool writable, int& error_number)
    {
        const std::string folder = trusted_roots_folder();
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
        {
            error_number = errno;
            return false;
        }
        if (!S_ISDIR(st.st_mode))
        {
            error_number = ENOTDIR;
            return false;
        }
        if (writable && ::access(folder.c_str(), W_OK | X_OK) != 0)
        {
            error_number = errno;
            return false;
        }
        return true;
    }

    std::vector<trusted_root> list_trusted_roots()
    {
        std::vector<trusted_root> out;
        const std::string folder = trusted_roots_folder();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return out;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string_view name = entry->d_name;
            if (name.size() > certificate_suffix.size() && name.ends_with(certificate_suffix) &&
                names.size() < trusted_root_count_limit)
                names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
        {
            trusted_root root;
            root.path = folder + "/" + name;
            if (read_small_file(root.path, root.pem)) out.push_back(std::move(root));
        }
        return out;
    }

    bool remove_trusted_root(const std::string& path, int& error_number)
    {
        if (::unlink(path.c_str()) != 0)
        {
            error_number = errno;
            return false;
        }
        sync_parent_folder(path);
        return true;
    }

    bool add_trusted_root(std::string_view name, std::string_view pem, int& error_number)
    {
        if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        {
            error_number = EINVAL;
            return false;
        }
        const std::string target = trusted_roots_folder() + "/" + std::string(name) + std::string(certificate_suffix);
        const std::string suffix = hex_name_part();
        if (suffix.empty())
        {
            error_number = EIO;
            return false;
        }
        const std::string temporary = target + ".tmp-" + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            error_number = errno;
            return false;
        }
        bool ok = ::fchmod(fd, 0644) == 0;
        std::size_t done = 0;
        while (ok && done < pem.size())
        {
            const ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
        ok = ok && ::fsync(fd) == 0;
        if (!ok) error_number = errno ? errno : EIO;
        if (::close(fd) != 0 && ok)
        {
            error_number = errno;
            ok = false;
        }
        if (ok && !rename_replacing(temporary, target))
        {
            error_number = errno ? errno : EIO;
            ok = false;
        }
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }
}
