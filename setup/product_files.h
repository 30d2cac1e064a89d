// What belongs to the product in a programs folder, decided by name, and
// removal of folders that never follows a link, never touches a kept path
// and sets aside what cannot be deleted now.
#pragma once

#include <string>
#include <vector>

namespace morvantel::setup
{
    // The product's folders, program files and list file (names compared exactly).
    bool is_product_name(const std::string& name);
    // Appends, relative to base, every file and link below base/relative, depth first.
    void list_files_below(const std::string& base, const std::string& relative, std::vector<std::string>& list);
    // The program files present, in their fixed order, then every file below web and licenses.
    std::vector<std::string> list_product_files(const std::string& programs_folder);
    // A link or an empty folder is removed as such, anything else as a file; failures are ignored.
    void delete_entry(const std::string& path);
    void remove_tree(const std::string& path);
    // The empty folders below the folder, deepest first; the folder itself stays.
    void remove_empty_folders(const std::string& folder);
    void remove_folder_entries(const std::string& folder, bool all, bool top_level,
                               const std::vector<std::string>& kept, const std::string& excluded, bool set_aside_locked);
    // wanted true: whether an entry stays; false: whether one would be removed.
    bool folder_holds(const std::string& folder, bool all, const std::vector<std::string>& kept, bool wanted);
}
