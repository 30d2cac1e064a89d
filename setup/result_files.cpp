#include "setup/result_files.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "foundation/time_stamps.h"
#include "setup/product_files.h"
#include "setup/setup_log.h"

#include <set>

namespace morvantel::setup
{
    namespace
    {
        std::string indented(const json& value)
        {
            return value.dump_indented(2) + "\n";
        }

        json read_object(const std::string& path, std::uint64_t limit, bool& found)
        {
            std::string text;
            found = read_file(path, text, limit);
            return found ? json::parse_or_null(text) : json();
        }
    }

    void setup_result(const std::string& operation, const std::string& previous, bool ok, bool rolled_back,
                      const setup_outcome& outcome)
    {
        std::string logs = join_path(data_folder(), "logs");
        if (!is_directory(logs)) return;
        json result = json::empty_object();
        result["time"] = now_seconds();
        result["operation"] = operation;
        result["version"] = installer_version;
        result["previous"] = previous;
        result["ok"] = ok;
        if (!ok)
        {
            result["rolled_back"] = rolled_back;
            result["error"] = outcome.error;
        }
        write_file_atomic(join_path(logs, setup_result_name), indented(result));
    }

    bool acceptable_installed_path(const std::string& path)
    {
        return !path.empty() && path[0] != '\\' && path[0] != '/' && path.find(':') == std::string::npos &&
               path.find("..") == std::string::npos;
    }

    installed_files_list read_installed_files(const std::string& programs_folder)
    {
        installed_files_list list;
        json doc = read_object(join_path(programs_folder, installed_files_name), installed_files_read_limit, list.found);
        const json& files = doc.member("files");
        for (const auto& item : files.items())
        {
            std::string path = item.is_string() ? item.text : std::string();
            if (acceptable_installed_path(path)) list.paths.push_back(path);
        }
        return list;
    }

    void write_installed_files(const std::string& programs_folder, const std::vector<std::string>& targets)
    {
        installed_files_list current = read_installed_files(programs_folder);
        std::vector<std::string> earlier = current.found ? current.paths : list_product_files(programs_folder);
        // std::set of std::string orders by unsigned bytes, a prefix first.
        std::set<std::string> files;
        for (const auto& path : earlier)
            if (file_exists(join_path(programs_folder, path))) files.insert(path);
        std::string prefix = programs_folder;
        if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\')) prefix += '/';
        for (const auto& target : targets)
            if (target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0)
                files.insert(target.substr(prefix.size()));
        json list = json::empty_array();
        for (const auto& f : files) list.push_back(json(f));
        json doc = json::empty_object();
        doc["files"] = std::move(list);
        if (!write_file_atomic(join_path(programs_folder, installed_files_name), indented(doc)))
            setup_log("cannot write the list of the files of " + programs_folder);
    }

    bool write_settings(const setup_options& options, std::string& error)
    {
        std::string path = join_path(data_folder(), "settings.json");
        bool found = false;
        json settings = read_object(path, settings_read_limit, found);
        if (!settings.is_object())
        {
            // A file that cannot serve is kept aside, so the user's other settings are not lost.
            if (found || file_exists(path) || is_link(path))
            {
                if (!move_file_replacing(path, path + ".invalid"))
                {
                    error = "cannot keep " + path + " aside as settings.json.invalid";
                    return false;
                }
                setup_log("settings: " + path + " cannot be read as settings, kept as settings.json.invalid");
            }
            settings = json::empty_object();
        }
        settings["port"] = options.port;
        settings["drive_letter"] = options.drive_letter;
        settings["language"] = options.language;
        settings["trust_authority"] = options.trust_authority;
        if (!write_file_atomic(path, indented(settings)))
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
}
