// Whether the product is installed: the uninstall entry names a version and
// a folder, and the service's program lies in that folder.
#pragma once

#include <string>

namespace morvantel::setup
{
    // DisplayVersion and InstallLocation of the uninstall entry; empty when absent.
    std::string installed_version();
    std::string installed_location();
    bool find_installed_product(std::string& version, std::string& folder);
}
