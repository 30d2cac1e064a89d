#include "foundation/paths.h"

#include "platform/drive_type.h"
#include "platform/file_io.h"
#include "platform/sandbox_root.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        bool is_separator(char c) { return c == '/' || c == '\\'; }

        std::size_t last_separator(std::string_view path)
        {
            for (std::size_t i = path.size(); i > 0; --i)
                if (is_separator(path[i - 1])) return i - 1;
            return std::string_view::npos;
        }

        std::string current_folder()
        {
            std::string buffer(PATH_MAX, '\0');
            while (!::getcwd(buffer.data(), buffer.size()))
            {
                if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
                buffer.resize(buffer.size() * 2);
            }
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
    }

    std::string join_path(std::string_view folder, std::string_view name)
    {
        if (folder.empty()) return std::string(name);
        if (name.empty()) return std::string(folder);
        std::string out(folder);
        if (!is_separator(out.back())) out += '/';
        out += name;
        return out;
    }

    std::string parent_folder(std::string_view path)
    {
        std::size_t sep = last_separator(path);
        if (sep == std::string_view::npos) return {};
        if (sep == 0) return std::string(path.substr(0, 1));
        return std::string(path.substr(0, sep));
    }

    std::string file_name_of(std::string_view path)
    {
        std::size_t sep = last_separator(path);
        if (sep == std::string_view::npos) return std::string(path);
        return std::string(path.substr(sep + 1));
    }

    bool is_directory(const std::string& path)
    {
        struct stat st;
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool file_exists(const std::string& path)
    {
        struct stat st;
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    std::uint64_t file_size(const std::string& path)
    {
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        return static_cast<std::uint64_t>(st.st_size);
    }

    platform::file_descriptor open_path(const std::string& path, int flags)
    {
        // A trailing "/" would make the system follow a link at the end.
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p.empty()) return platform::file_descriptor();
        if (flags == -1) flags = O_PATH;
        return platform::file_descriptor(::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    }

    std::string final_path(const std::string& path)
    {
        if (path.empty()) return {};
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved) return {};
        return resolved.get();
    }

    std::string full_long_path(std::string_view path)
    {
        if (path.empty()) return {};
        std::string absolute;
        if (path.front() != '/')
        {
            absolute = current_folder();
            if (absolute.empty()) return {};
            absolute += '/';
        }
        absolute += path;

        std::vector<std::string_view> parts;
        std::string_view rest(absolute);
        while (!rest.empty())
        {
            std::size_t slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..")
            {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
        if (parts.empty()) return "/";
        std::string out;
        for (std::string_view part : parts)
        {
            out += '/';
            out += part;
        }
        return out;
    }

    bool same_final_path(int fd, const std::string& path)
    {
        if (fd < 0 || !platform::is_local_kind(platform::drive_kind_of(fd))) return false;
        std::string target = platform::descriptor_path(fd);
        return !target.empty() && target == full_long_path(path);
    }

    bool is_link(const std::string& path)
    {
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        struct stat st;
        return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    std::vector<std::string> list_folder(const std::string& folder)
    {
        std::vector<std::string> names;
        if (folder.empty()) return names;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return names;
        while (dirent* d = ::readdir(dir))
        {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
        return names;
    }

    bool list_folder_at(int folder_fd, std::vector<std::string>& names)
    {
        names.clear();
        int own = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own < 0) return false;
        DIR* dir = ::fdopendir(own);
        if (!dir)
        {
            ::close(own);
            return false;
        }
        while (dirent* d = ::readdir(dir))
        {
            std::string_view name = d->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        return true;
    }

    bool create_folders(const std::string& path)
    {
        if (path.empty() || is_directory(path)) return true;
        std::string parent = parent_folder(path);
        if (!parent.empty() && parent != path && !create_folders(parent)) return false;
        if (::mkdir(path.c_str(), 0777) == 0) return true;
        // Made meanwhile by someone else counts; a file in the way does not.
        return errno == EEXIST && is_directory(path);
    }

    bool free_disk_space(const std::string& path, std::uint64_t& free_bytes)
    {
        free_bytes = 0;
        std::string folder = path;
        while (!folder.empty() && !is_directory(folder))
        {
            std::string parent = parent_folder(folder);
            if (parent == folder) break;
            folder = parent;
        }
        if (!is_directory(folder)) folder = platform::system_root();
        struct statvfs fs;
        if (::statvfs(folder.c_str(), &fs) != 0) return false;
        free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
        return true;
    }
}
