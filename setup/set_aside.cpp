#include "setup/set_aside.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/pending_removals.h"
#include "setup/folder_validation.h"
#include "setup/product_files.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        bool is_hex_tail(const std::string& name, std::string_view marker)
        {
            if (name.size() < 13 || name.compare(name.size() - 13, 5, marker) != 0) return false;
            for (std::size_t i = name.size() - 8; i < name.size(); ++i)
                if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
            return true;
        }

        bool busy(int error)
        {
            return error == EBUSY || error == ETXTBSY || error == EAGAIN;
        }

        bool exists(const std::string& path)
        {
            struct stat st{};
            return ::lstat(path.c_str(), &st) == 0;
        }

        bool is_link_or_folder(const std::string& path, bool& folder)
        {
            struct stat st{};
            folder = false;
            if (::lstat(path.c_str(), &st) != 0) return false;
            if (S_ISLNK(st.st_mode)) return true;
            folder = S_ISDIR(st.st_mode);
            return false;
        }

        void flush_folder(const std::string& path)
        {
            int fd = ::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return;
            ::fsync(fd);
            ::close(fd);
        }

        bool rename_once(const std::string& from, const std::string& to, bool replace_existing)
        {
            if (replace_existing) return std::rename(from.c_str(), to.c_str()) == 0;
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        }
    }

    bool move_file_retrying(const std::string& from, const std::string& to, bool replace_existing)
    {
        for (int attempt = 1;; ++attempt)
        {
            if (rename_once(from, to, replace_existing))
            {
                flush_folder(to);
                return true;
            }
            int error = errno;
            if (!busy(error)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(move_retry_ms));
            if (attempt == move_attempts)
            {
                errno = error;
                return false;
            }
        }
    }

    std::string set_aside_name(const std::string& path)
    {
        return path + ".old-" + random_hex(8);
    }

    void remove_or_set_aside(const std::string& path)
    {
        if (::unlink(path.c_str()) == 0)
        {
            setup_log("removed " + path);
            return;
        }
        if (errno == ENOENT) return;
        std::string scheduled = path;
        if (path.find(".old-") == std::string::npos)
        {
            std::string aside = set_aside_name(path);
            if (rename_once(path, aside, false)) scheduled = aside;
        }
        platform::schedule_removal(scheduled);
    }

    bool is_leftover_name(const std::string& name)
    {
        if (name.size() >= 5 && name.compare(name.size() - 4, 4, ".new") == 0) return true;
        return is_hex_tail(name, ".old-") || is_hex_tail(name, ".tmp-");
    }

    void staged_files::add_removal(const std::string& path)
    {
        entry e;
        e.target = path;
        e.remove_only = true;
        entries.push_back(e);
    }

    bool put_back_entries(staged_files& record, std::size_t n, std::string& list)
    {
        bool ok = true;
        for (std::size_t i = n; i-- > 0;)
        {
            auto& e = record.entries[i];
            if (e.installed) move_file_retrying(e.target, e.staged, true);
            if (!e.aside.empty() && !move_file_retrying(e.aside, e.target, true))
            {
                ok = false;
                if (!list.empty()) list += ", ";
                list += e.target + " (kept as " + e.aside + ")";
                setup_log("cannot put back " + e.target + ": it stays as " + e.aside);
            }
            e.installed = false;
            e.aside.clear();
            e.left_in_place = false;
        }
        return ok;
    }

    bool staged_files::replace(std::string& error)
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            auto& e = entries[i];
            if (exists(e.target))
            {
                std::string aside = set_aside_name(e.target);
                if (!move_file_retrying(e.target, aside, false))
                {
                    if (e.remove_only)
                    {
                        e.left_in_place = true;
                        continue;
                    }
                    error = with_last_error("cannot replace " + e.target);
                    if (!put_back_entries(*this, i, not_put_back)) error += "; not put back: " + not_put_back;
                    return false;
                }
                e.aside = aside;
            }
            if (e.remove_only) continue;
            if (!move_file_retrying(e.staged, e.target, false))
            {
                error = with_last_error("cannot install " + e.target);
                if (!put_back_entries(*this, i + 1, not_put_back)) error += "; not put back: " + not_put_back;
                return false;
            }
            e.installed = true;
        }
        replaced = true;
        return true;
    }

    bool staged_files::put_back(std::string& error)
    {
        if (!replaced)
        {
            error = not_put_back;
            return not_put_back.empty();
        }
        replaced = false;
        std::string list;
        bool ok = put_back_entries(*this, entries.size(), list);
        if (!ok) error = list;
        return ok;
    }

    void staged_files::discard_set_aside()
    {
        for (auto& e : entries)
        {
            if (!e.aside.empty()) remove_or_set_aside(e.aside);
            if (e.left_in_place) remove_or_set_aside(e.target);
            e.aside.clear();
            e.installed = false;
            e.left_in_place = false;
        }
    }

    void set_aside_removed_files(const std::string& programs_folder, staged_files& record)
    {
        std::set<std::string> targets;
        for (const auto& e : record.entries)
            if (!e.remove_only) targets.insert(e.target);
        std::string data = full_folder_path(data_folder());
        for (const char* name : {"web", "licenses"})
        {
            bool folder = false;
            if (is_link_or_folder(join_path(programs_folder, name), folder) || !folder) continue;
            std::vector<std::string> files;
            list_files_below(programs_folder, name, files);
            for (const auto& r : files)
            {
                std::string f = join_path(programs_folder, r);
                bool is_folder = false;
                if (is_link_or_folder(f, is_folder) || is_leftover_name(file_name_of(f))) continue;
                if (targets.count(f) != 0) continue;
                if (!data.empty() && is_same_or_inside(full_folder_path(f), data)) continue;
                record.add_removal(f);
                setup_log("no longer part of Morvantel, set aside with the change: " + r);
            }
        }
    }

    int clean_leftovers(const std::string& folder, bool delete_only)
    {
        int count = 0;
        for (const auto& name : list_folder(folder))
        {
            std::string p = join_path(folder, name);
            bool is_folder = false;
            if (is_link_or_folder(p, is_folder)) continue;
            if (is_folder)
            {
                count += clean_leftovers(p, delete_only);
                continue;
            }
            if (!is_leftover_name(name)) continue;
            if (delete_only)
            {
                if (::unlink(p.c_str()) == 0) setup_log("removed " + p);
            }
            else
            {
                remove_or_set_aside(p);
            }
            if (exists(p)) ++count;
        }
        return count;
    }

    void remove_empty_product_folders(const std::string& programs_folder)
    {
        for (const char* name : {"web", "licenses"})
        {
            std::string p = join_path(programs_folder, name);
            bool folder = false;
            if (!is_link_or_folder(p, folder) && folder) remove_empty_folders(p);
        }
    }
}
