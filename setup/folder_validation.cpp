#include "setup/folder_validation.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/secure_folder.h"
#include "platform/accounts.h"
#include "platform/drive_type.h"
#include "platform/file_security.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "platform/sandbox_root.h"
#include "setup/setup_log.h"
#include "setup/setup_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvantel::setup
{
    namespace
    {
        constexpr const char* data_folder_checked_value = "DataFolderChecked";

        // Folders of the system and of the users, in their full forms; the
        // drive root of the sandbox is not among them (is_system_folder tests it apart).
        std::vector<std::string> known_system_folders()
        {
            std::vector<std::string> out = {
                platform::system_path("usr"),       platform::program_files_folder(),
                platform::system_path("usr/local"), platform::system_path("etc"),
                platform::program_data_folder(),    platform::system_path("home"),
                platform::system_path("root"),
            };
            if (const char* home = std::getenv("HOME"); home && *home) out.push_back(home);
            for (auto& f : out) f = full_folder_path(f);
            return out;
        }

        std::vector<std::string> windows_and_users()
        {
            std::vector<std::string> out = {platform::system_path("usr"), platform::system_path("home")};
            if (const char* home = std::getenv("HOME"); home && *home) out.push_back(home);
            for (auto& f : out) f = full_folder_path(f);
            return out;
        }

        bool is_drive_root(const std::string& full) { return full == full_folder_path(platform::system_root()) || full.size() <= 1; }

        // The kind of drive the folder lies on, told from its nearest existing ancestor.
        platform::drive_kind drive_of(const std::string& full)
        {
            std::string at = full;
            while (!at.empty() && !file_exists(at) && !is_link(at) && at != "/") at = parent_folder(at);
            return platform::drive_kind_of_path(at.empty() ? "/" : at);
        }

        // Each prefix of the path ending before a separator, shortest first, then the path.
        std::vector<std::string> prefixes(const std::string& full)
        {
            std::vector<std::string> out;
            for (std::size_t i = 1; i < full.size(); ++i)
                if (full[i] == '/') out.push_back(full.substr(0, i));
            out.push_back(full);
            return out;
        }

        bool foreign_link_on_the_way(const std::string& full)
        {
            for (const auto& p : prefixes(full))
            {
                struct stat st{};
                if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !platform::is_trusted_uid(st.st_uid))
                    return true;
            }
            return false;
        }

        bool exists_as_anything(const std::string& path)
        {
            struct stat st{};
            return ::lstat(path.c_str(), &st) == 0;
        }

        // The content rule shared by both folders: empty, or holding one of the markers under a trusted owner.
        std::string content_code(const std::string& full, const char* marker_a, const char* marker_b)
        {
            if (is_directory(full))
            {
                if (list_folder(full).empty()) return {};
                if (!file_exists(join_path(full, marker_a)) && !file_exists(join_path(full, marker_b)))
                    return "folder_not_empty";
                return owner_is_trusted(final_path(full)) ? std::string() : "folder_foreign";
            }
            return exists_as_anything(full) ? "folder_not_empty" : std::string();
        }

        bool well_formed(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }
    }

    std::string default_data_folder() { return join_path(platform::program_data_folder(), "Morvantel"); }

    std::string full_folder_path(const std::string& path)
    {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(path, ec);
        std::string out = ec ? path : p.lexically_normal().string();
        while (out.size() > 1 && out.back() == '/') out.pop_back();
        return out;
    }

    bool is_same_or_inside(const std::string& path, const std::string& base)
    {
        if (path.size() < base.size() || path.compare(0, base.size(), base) != 0) return false;
        return path.size() == base.size() || path[base.size()] == '/';
    }

    bool is_system_folder(const std::string& full_path)
    {
        if (is_drive_root(full_path)) return true;
        for (const auto& f : known_system_folders())
            if (!f.empty() && is_same_or_inside(f, full_path)) return true;
        return false;
    }

    bool in_windows_or_users(const std::string& full_path)
    {
        for (const auto& f : windows_and_users())
            if (!f.empty() && is_same_or_inside(full_path, f)) return true;
        return false;
    }

    bool folder_acl_unsafe(const std::string& folder)
    {
        platform::file_descriptor fd = open_path(folder);
        return !fd || platform::others_may_replace_entries(fd.get());
    }

    bool parent_chain_unsafe(const std::string& full_path)
    {
        auto parts = prefixes(full_path);
        parts.pop_back();   // the folder itself is not examined
        if (folder_acl_unsafe("/")) return true;
        for (const auto& p : parts)
        {
            if (!is_directory(p)) return false;
            // A trusted link on the way is judged by the folder it leads to.
            if (folder_acl_unsafe(is_link(p) ? final_path(p) : p)) return true;
        }
        return false;
    }

    std::string validate_programs_folder(const std::string& folder)
    {
        if (!well_formed(folder)) return "folder_not_local";
        std::string full = full_folder_path(folder);
        if (!platform::is_local_kind(drive_of(full))) return "folder_not_local";
        if (is_drive_root(full)) return "folder_system";
        if (is_system_folder(full) || is_same_or_inside(full_folder_path(data_folder()), full)) return "folder_system";
        if (in_windows_or_users(full)) return "folder_system";
        if (foreign_link_on_the_way(full)) return "folder_foreign";
        if (parent_chain_unsafe(full)) return "folder_parent_unsafe";
        return content_code(full, "morvantel-service", "morvantel-files.json");
    }

    std::string validate_data_folder(const std::string& data, const std::string& programs)
    {
        if (!well_formed(data)) return "folder_not_local";
        std::string full = full_folder_path(data);
        if (drive_of(full) != platform::drive_kind::local) return "folder_not_fixed";
        if (is_system_folder(full) || in_windows_or_users(full)) return "folder_system";
        if (!programs.empty())
        {
            std::string p = full_folder_path(programs);
            if (is_same_or_inside(full, p) || is_same_or_inside(p, full)) return "folder_overlap";
        }
        if (foreign_link_on_the_way(full)) return "folder_foreign";
        if (parent_chain_unsafe(full)) return "folder_parent_unsafe";
        return content_code(full, "settings.json", "morvantel.db");
    }

    bool is_own_folder(const std::string& folder)
    {
        if (!well_formed(folder)) return false;
        std::string full = full_folder_path(folder);
        return platform::is_local_kind(drive_of(full)) && !is_system_folder(full);
    }

    bool create_parent_folders(const std::string& path, std::string& error)
    {
        auto parts = prefixes(full_folder_path(path));
        parts.pop_back();
        for (const auto& p : parts)
            if (!is_directory(p) && !prepare_data_folder(p, error, false)) return false;
        return true;
    }

    bool check_data_folder_owner(std::string& error)
    {
        namespace reg = platform::registry;
        reg::value checked;
        bool sweep = !(reg::read_value(reg::hive::local_machine, uninstall_key, data_folder_checked_value, checked) &&
                       checked.type == reg::value_type::dword && checked.number == 1);
        std::string data = data_folder();
        if ((is_directory(data) || is_link(data)))
        {
            struct stat st{};
            bool trusted = ::lstat(data.c_str(), &st) == 0 && platform::is_trusted_uid(st.st_uid) &&
                           (!S_ISLNK(st.st_mode) || owner_is_trusted(data));
            if (!trusted)
            {
                std::string aside = data + ".untrusted-" + random_hex(8);
                // renameat2 with RENAME_NOREPLACE never moves over an existing name.
                if (::renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
                {
                    error = "cannot rename aside " + data + " (error " + std::to_string(errno) + ")";
                    return false;
                }
                setup_log("the data folder, made by another account, is renamed " + aside);
            }
        }
        if (!create_parent_folders(data, error) || !prepare_data_folder(data, error, sweep)) return false;
        create_folders(join_path(data, "logs"));
        create_folders(join_path(data, "certificates"));
        {
            std::lock_guard lock(setup_log_mutex());
            setup_log_to_data_folder() = true;
            append_setup_log("");
        }
        return true;
    }
}
