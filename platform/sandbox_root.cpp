#include "platform/sandbox_root.h"

#include <cstdlib>

namespace morvantel::platform
{
    std::string system_root()
    {
        const char* env = std::getenv("MORVANTEL_ROOT");
        std::string root = env && *env ? env : "/";
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }

    std::string system_path(std::string_view relative)
    {
        while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
        std::string root = system_root();
        if (relative.empty()) return root;
        if (root.back() != '/') root += '/';
        root += relative;
        return root;
    }
}
