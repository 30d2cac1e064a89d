// Where the machine-wide data folder and the program's own folder are.
#pragma once

#include <string>

namespace morvantel
{
    // The registry key and value that move the data folder.
    inline constexpr const char* data_folder_key = "Software\\Morvantel";
    inline constexpr const char* data_folder_value = "DataDir";
    // Where the system keeps the machine-wide environment.
    inline constexpr const char* machine_environment_key =
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    inline constexpr const char* home_variable = "MORVANTEL_HOME";

    // The data folder, read again at each call and never created here: the
    // registry value DataDir of HKLM Software\Morvantel when it is a
    // non-empty string (an expandable one expanded); else the machine-wide
    // MORVANTEL_HOME of the registry's environment key (an expandable one
    // expanded against this process's environment); else the program data
    // folder joined with "Morvantel". Never fails.
    std::string data_folder();

    // The full path of the running program file; empty if it cannot be had.
    std::string module_path();

    // The folder of the running program file.
    std::string install_folder();
}
