// Folders dropped on the drive: once everything inside is handled and
// nothing below changed for a while, the folder takes its pseudonymised name
// and the rows of what it holds follow it.
#include "service/drive/drive.h"

#include "service/core/service.h"
#include "service/core/service_log.h"
#include "service/records/records_database.h"

namespace morvantel
{
    std::int64_t drive::process_folder(folder_state& state, const std::string& path)
    {
        const std::string name = last_component(path);
        std::string new_name;
        user_error error;
        if (!owner_.anonymize_name(name, new_name, error)) return is_service_fault(error.code) ? retry_later_ms : 0;
        std::string current = path;
        const std::string key = path_key(path);
        if (!new_name.empty() && new_name != name)
        {
            const std::string target = unique_name(state, parent_relative(path), new_name, path);
            if (target.empty()) return retry_later_ms;
            if (path_key(target) != key)
            {
                const std::string renamed = rename_entry(state, path, new_name);
                if (renamed.empty()) return retry_soon_ms;
                current = renamed;
                std::lock_guard<std::mutex> hold(lock_);
                const std::string prefix = key + "/";
                std::vector<folder_file> moved;
                for (auto it = state.files.lower_bound(prefix); it != state.files.end() && it->first.starts_with(prefix);)
                {
                    try
                    {
                        owner_.records()->remove_folder_file(state.key, it->second.path);
                    }
                    catch (const std::exception& e)
                    {
                        log_error(std::string("drive: ") + e.what());
                    }
                    count_protected(state, it->second, -1);
                    moved.push_back(it->second);
                    it = state.files.erase(it);
                }
                for (folder_file& row : moved)
                {
                    row.path = current + row.path.substr(path.size());
                    put_entry(state, row);
                }
                state.waiting_folders.erase(key);
            }
        }
        folder_file row;
        row.folder = state.key;
        row.path = current;
        row.state = "folder";
        std::lock_guard<std::mutex> hold(lock_);
        put_entry(state, row);
        if (current == path) state.waiting_folders.erase(key);
        return 0;
    }
}
