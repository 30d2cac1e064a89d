#include "service/drive/drive_paths.h"

#include "clients/common/file_kinds.h"
#include "clients/common/output_names.h"
#include "engine/interface/text_case.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"

#include <array>
#include <cctype>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view own_temporary_prefix = ".morvantel-";
    }

    std::string path_key(std::string_view path) { return to_upper_utf8(path); }

    std::string last_component(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }

    std::string parent_relative(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
    }

    std::string join_relative(std::string_view folder, std::string_view name)
    {
        if (folder.empty()) return std::string(name);
        std::string out(folder);
        out += '/';
        out += name;
        return out;
    }

    std::string full_drive_path(const std::string& folder, std::string_view path)
    {
        return path.empty() ? folder : join_path(folder, path);
    }

    bool is_ignored_name(std::string_view name)
    {
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string_view n(lower);
        if (n.starts_with(own_temporary_prefix) || n.starts_with("~") || n.starts_with(".~lock.")) return true;
        if (n.size() >= 5 && n.ends_with(".tmp")) return true;
        static constexpr std::array<std::string_view, 4> names = {"desktop.ini", "thumbs.db", "ehthumbs.db",
                                                                  ".ds_store"};
        for (std::string_view known : names)
            if (n == known) return true;
        return false;
    }

    std::string own_temporary_name() { return std::string(own_temporary_prefix) + random_hex(8) + ".part"; }

    bool is_own_temporary_name(std::string_view name)
    {
        const std::string_view prefix = own_temporary_prefix;
        if (name.size() != prefix.size() + 8 + 5 || !name.starts_with(prefix) || !name.ends_with(".part")) return false;
        for (const char c : name.substr(prefix.size(), 8))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        return true;
    }

    std::string numbered_name(std::string_view name, int n)
    {
        std::string ext = extension_of(name);
        if (ext == ".txt" && name.size() > 4 && file_kind(name.substr(0, name.size() - 4)) == 2)
            ext = extension_of(name.substr(0, name.size() - 4)) + ".txt";
        const std::size_t stem = name.size() - std::min(ext.size(), name.size());
        return std::string(name.substr(0, stem)) + " (" + std::to_string(n) + ")" + std::string(name.substr(stem));
    }

    std::int64_t windows_file_time(std::int64_t seconds, std::int64_t nanoseconds)
    {
        return file_time_of_1970 + seconds * 10000000 + nanoseconds / 100;
    }

    std::vector<list_entry> list_tree(const std::string& folder, std::vector<std::string>* own_temporaries)
    {
        std::vector<list_entry> out;
        std::vector<std::string> stack{""};
        while (!stack.empty() && out.size() < most_listed_entries)
        {
            const std::string relative = stack.back();
            stack.pop_back();
            const int fd = ::open(full_drive_path(folder, relative).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            DIR* dir = ::fdopendir(fd);
            if (!dir)
            {
                ::close(fd);
                continue;
            }
            while (out.size() < most_listed_entries)
            {
                const dirent* item = ::readdir(dir);
                if (!item) break;
                const std::string_view name(item->d_name);
                if (name == "." || name == "..") continue;
                struct stat st{};
                if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISLNK(st.st_mode)) continue;
                const bool is_folder = S_ISDIR(st.st_mode);
                if (!is_folder && !S_ISREG(st.st_mode)) continue;
                if (!is_folder && own_temporaries && is_own_temporary_name(name))
                    own_temporaries->push_back(join_relative(relative, name));
                if (!is_folder && is_ignored_name(name)) continue;
                list_entry entry;
                entry.path = join_relative(relative, name);
                entry.is_folder = is_folder;
                entry.size = is_folder ? 0 : static_cast<std::uint64_t>(st.st_size);
                entry.written = windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
                if (is_folder) stack.push_back(entry.path);
                out.push_back(std::move(entry));
            }
            ::closedir(dir);
        }
        return out;
    }
}
