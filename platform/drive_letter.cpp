#include "platform/drive_letter.h"

#include "platform/sandbox_root.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        constexpr std::size_t longest_target = 4096;
    }

    std::string drives_folder() { return system_path("run/morvantel/drives"); }

    std::string drive_letter_path(const std::string& letter) { return drives_folder() + "/" + letter; }

    bool query_drive_letter(const std::string& letter, std::string& target)
    {
        target.clear();
        std::string buffer(longest_target, '\0');
        const ssize_t n = ::readlink(drive_letter_path(letter).c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
        target.assign(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }

    bool define_drive_letter(const std::string& letter, const std::string& target, int& error_code)
    {
        error_code = 0;
        std::error_code ec;
        std::filesystem::create_directories(drives_folder(), ec);
        if (ec)
        {
            error_code = ec.value();
            return false;
        }
        ::chmod(drives_folder().c_str(), 0755);
        if (::symlink(target.c_str(), drive_letter_path(letter).c_str()) != 0)
        {
            error_code = errno;
            return false;
        }
        return true;
    }

    bool remove_drive_letter(const std::string& letter, const std::string& target)
    {
        std::string current;
        if (!query_drive_letter(letter, current) || current != target) return false;
        return ::unlink(drive_letter_path(letter).c_str()) == 0;
    }
}
