// Known folders of the system, below the sandbox root: ProgramData is
// <root>/var/lib and ProgramFiles is <root>/opt.
#pragma once

#include <string>

namespace morvantel::platform
{
    std::string program_data_folder();
    std::string program_files_folder();
}
