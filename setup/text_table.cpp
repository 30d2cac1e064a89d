/*
 * Holds the setup's own English messages and looks them up by key. A caller fetches a copy with
 * lookup_text and then puts values into its marks with fill_placeholders.
 */
#include "setup/text_table.h"

#include <array>
#include <utility>

namespace morvantel::setup
{
    namespace
    {
        // The size must follow the number of entries: more do not compile, while fewer leave blank
        // entries that would match an empty key.
        constexpr std::array<std::pair<std::string_view, std::string_view>, 8> texts = {{
            {"folder_not_local", "{d} is not a folder of a drive of this computer."},
            {"folder_not_fixed", "{d} lies on a removable or network drive: the data of Morvantel need a fixed drive of this computer."},
            {"folder_system", "{d} is the root of a drive, or a folder of Windows or of the users: choose a folder of its own for Morvantel."},
            {"folder_overlap", "{d} lies in the folder of the programs, or holds it: choose a folder apart."},
            {"folder_foreign", "{d} belongs to another user, or a link made by another user leads to it: choose another folder."},
            {"folder_parent_unsafe", "Accounts other than the administrators may rename a folder that holds {d} and put a folder of their own in its place: choose a folder in Program Files or in ProgramData, or a new folder at the root of a drive."},
            {"folder_not_empty", "{d} already holds other files: choose a new or empty folder."},
            {"step_files", "Copying {f}"},
        }};
    }

    bool has_text(std::string_view key)
    {
        for (const auto& [k, v] : texts)
            if (k == key) return true;
        return false;
    }

    // An unknown key comes back as its own text, so only has_text can tell a missing entry.
    std::string lookup_text(std::string_view key)
    {
        for (const auto& [k, v] : texts)
            if (k == key) return std::string(v);
        return std::string(key);
    }

    // The search resumes behind the inserted value, so a value that itself contains the mark
    // cannot cause an endless loop. With name "f" and value "a.txt", "Copying {f}" becomes
    // "Copying a.txt".
    void fill_placeholders(std::string& text, std::string_view name, std::string_view value)
    {
        std::string mark = "{" + std::string(name) + "}";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
}
