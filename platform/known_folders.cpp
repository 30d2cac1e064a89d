/*
 * Hands system_path a relative path, without a leading slash, on each call.
 */
#include "platform/known_folders.h"

#include "platform/sandbox_root.h"

namespace morvantel::platform
{
    std::string program_data_folder() { return system_path("var/lib"); }

    std::string program_files_folder() { return system_path("opt"); }
}
