/*
 * Decides by name which entries of a programs folder belong to the product, lists them, and
 * removes files, links and folder trees. The walks judge entries through kind_of, which looks at a
 * link itself and not at its target, so none of them leaves the folder through a link.
 * remove_folder_entries does the selective removal, and folder_holds tells a caller what stays or
 * whether something removable is left. Folders go by rmdir, so one that still holds an entry
 * survives.
 */
#include "setup/product_files.h"

#include "foundation/paths.h"
#include "platform/pending_removals.h"
#include "setup/folder_validation.h"
#include "setup/set_aside.h"
#include "setup/setup_log.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        const char* const product_folders[] = {"web", "licenses"};
        const char* const program_files[] = {"morvantel-service", "morvantel-tray",         "morvantel",
                                             "morvantel-setup",   "libmorvantel-engine.so", "libmorvantel-engine-avx2.so"};

        enum class entry_kind
        {
            missing,
            link,
            folder,
            file
        };

        // lstat also fails for reasons other than absence, such as a parent folder that may not be
        // searched, and the path then counts as missing too. Sockets, pipes and devices count as
        // file.
        entry_kind kind_of(const std::string& path)
        {
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0) return entry_kind::missing;
            if (S_ISLNK(st.st_mode)) return entry_kind::link;
            return S_ISDIR(st.st_mode) ? entry_kind::folder : entry_kind::file;
        }

        bool is_product_folder_name(const std::string& name)
        {
            for (const char* f : product_folders)
                if (name == f) return true;
            return false;
        }

        bool is_kept(const std::string& full, const std::vector<std::string>& kept)
        {
            for (const auto& k : kept)
                if (k == full) return true;
            return false;
        }

        void remove_folder(const std::string& path)
        {
            if (::rmdir(path.c_str()) == 0) setup_log("removed the folder " + path);
        }
    }

    bool is_product_name(const std::string& name)
    {
        if (is_product_folder_name(name) || name == "morvantel-files.json") return true;
        for (const char* f : program_files)
            if (name == f) return true;
        return false;
    }

    void list_files_below(const std::string& base, const std::string& relative, std::vector<std::string>& list)
    {
        for (const auto& name : list_folder(join_path(base, relative)))
        {
            // r stays relative to base through the recursion: for base /p and relative web, the
            // file css/a.css is listed as web/css/a.css. A link to a folder is listed, not
            // entered.
            std::string r = join_path(relative, name);
            if (kind_of(join_path(base, r)) == entry_kind::folder)
                list_files_below(base, r, list);
            else
                list.push_back(r);
        }
    }

    std::vector<std::string> list_product_files(const std::string& programs_folder)
    {
        std::vector<std::string> list;
        for (const char* f : program_files)
            if (kind_of(join_path(programs_folder, f)) == entry_kind::file) list.push_back(f);
        for (const char* folder : product_folders)
            if (kind_of(join_path(programs_folder, folder)) == entry_kind::folder)
                list_files_below(programs_folder, folder, list);
        return list;
    }

    void delete_entry(const std::string& path)
    {
        entry_kind k = kind_of(path);
        if (k == entry_kind::missing) return;
        int r = k == entry_kind::folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        if (r == 0) setup_log("removed " + path);
    }

    // A plain file passed as the path itself is left alone; files are dealt with only as entries
    // of a folder.
    void remove_tree(const std::string& path)
    {
        switch (kind_of(path))
        {
        case entry_kind::link:
            delete_entry(path);
            return;
        case entry_kind::folder:
            for (const auto& name : list_folder(path))
            {
                std::string p = join_path(path, name);
                entry_kind k = kind_of(p);
                if (k == entry_kind::link) delete_entry(p);
                else if (k == entry_kind::folder) remove_tree(p);
                else if (k == entry_kind::file) remove_or_set_aside(p);
            }
            if (::rmdir(path.c_str()) == 0)
                setup_log("removed the folder " + path);
            else
                platform::schedule_removal(path);
            return;
        default:
            return;
        }
    }

    void remove_empty_folders(const std::string& folder)
    {
        for (const auto& name : list_folder(folder))
        {
            std::string p = join_path(folder, name);
            if (kind_of(p) != entry_kind::folder) continue;
            // The recursion comes before the removal, so with a/b/c all empty, c, b and a go in
            // one pass.
            remove_empty_folders(p);
            remove_folder(p);
        }
    }

    void remove_folder_entries(const std::string& folder, bool all, bool top_level,
                               const std::vector<std::string>& kept, const std::string& excluded, bool set_aside_locked)
    {
        for (const auto& name : list_folder(folder))
        {
            std::string p = join_path(folder, name);
            std::string full = full_folder_path(p);
            // A kept folder is skipped before it is entered, so nothing below it is touched. When
            // only /p/data/x is kept and /p/data is entered, x is passed over and the later rmdir
            // of /p/data fails, which leaves both in place.
            if (full == excluded || is_kept(full, kept)) continue;
            switch (kind_of(p))
            {
            case entry_kind::link:
                if (all) delete_entry(p);
                break;
            case entry_kind::folder:
                if (all || (top_level && is_product_folder_name(name)))
                {
                    // Inside a chosen folder the names no longer matter: all is true for
                    // everything below, and top_level is false because product names count only
                    // directly in the programs folder.
                    remove_folder_entries(p, true, false, kept, excluded, set_aside_locked);
                    remove_folder(full);
                }
                break;
            case entry_kind::file:
                if (all || is_leftover_name(name) || (top_level && is_product_name(name)))
                {
                    if (set_aside_locked)
                        remove_or_set_aside(p);
                    else if (::unlink(full.c_str()) == 0)
                        setup_log("removed " + full);
                }
                break;
            default:
                break;
            }
        }
    }

    bool folder_holds(const std::string& folder, bool all, const std::vector<std::string>& kept, bool wanted)
    {
        for (const auto& name : list_folder(folder))
        {
            std::string full = full_folder_path(join_path(folder, name));
            bool stays = false;
            // A kept path holds the folders above it in place: keeping /p/data/x makes the entry
            // /p/data stay, although that path is not in the list.
            for (const auto& k : kept)
                if (is_same_or_inside(k, full)) stays = true;
            if (!stays) stays = !all && !is_leftover_name(name) && !is_product_name(name);
            if (stays == wanted) return true;
        }
        // A folder without entries ends here for both values of wanted.
        return false;
    }
}
