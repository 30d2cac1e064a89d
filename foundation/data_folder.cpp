#include "foundation/data_folder.h"

#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/registry.h"

#include <climits>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        namespace reg = platform::registry;

        // The system reads these values into a buffer of 32767 UTF-16 units,
        // the terminating NUL included; a longer text is not read at all.
        constexpr std::size_t buffer_units = 32767;

        bool fits(const std::string& text) { return to_wide(text).size() < buffer_units; }

        std::string until_nul(std::string text)
        {
            if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
            return text;
        }

        std::string registry_data_dir()
        {
            reg::value v;
            if (!reg::read_value(reg::hive::local_machine, data_folder_key, data_folder_value, v)) return {};
            std::string text;
            if (v.type == reg::value_type::sz) text = until_nul(v.data);
            else if (v.type == reg::value_type::expand_sz)
                text = platform::expand_environment_strings(until_nul(v.data));
            else return {};
            return fits(text) ? text : std::string();
        }

        std::string machine_home()
        {
            reg::value v;
            if (!reg::read_value(reg::hive::local_machine, machine_environment_key, home_variable, v)) return {};
            if (v.type != reg::value_type::sz && v.type != reg::value_type::expand_sz) return {};
            std::string text = until_nul(v.data);
            if (!fits(text)) return {};
            if (v.type == reg::value_type::expand_sz)
            {
                text = platform::expand_environment_strings(text);
                if (!fits(text)) return {};
            }
            return text;
        }
    }

    std::string data_folder()
    {
        if (std::string dir = registry_data_dir(); !dir.empty()) return dir;
        if (std::string home = machine_home(); !home.empty()) return home;
        return join_path(platform::program_data_folder(), "Morvantel");
    }

    std::string module_path()
    {
        // The system's buffer for this answer holds 32768 UTF-16 units.
        std::string buffer(32768 * 3, '\0');
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    std::string install_folder() { return parent_folder(module_path()); }
}
