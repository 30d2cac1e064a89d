#include "setup/installed_product.h"

#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/service_control.h"
#include "setup/setup_options.h"

#include <sys/stat.h>

namespace morvantel::setup
{
    namespace
    {
        std::string uninstall_text(const char* name)
        {
            namespace reg = platform::registry;
            reg::value v;
            if (!reg::read_value(reg::hive::local_machine, uninstall_key, name, v)) return {};
            if (v.type != reg::value_type::sz && v.type != reg::value_type::expand_sz) return {};
            if (v.data.size() > install_location_limit) return {};
            return v.data;
        }
    }

    std::string installed_version()
    {
        return uninstall_text("DisplayVersion");
    }

    std::string installed_location()
    {
        return uninstall_text("InstallLocation");
    }

    bool find_installed_product(std::string& version, std::string& folder)
    {
        version = installed_version();
        folder = installed_location();
        if (version.empty() || folder.empty()) return false;
        struct stat st{};
        return ::stat(join_path(folder, service_program).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
}
