// morvantel-tray: the notification-area program of the desktop user.
#include "clients/tray/tray.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string command_line;
    for (int i = 1; i < argc; ++i)
        command_line += (i > 1 ? " " : "") + std::string(argv[i]);
    const int code = morvantel::run_tray_program(command_line);
    // Detached requests may still run: end without tearing down the
    // windowing layer under them.
    std::fflush(nullptr);
    std::_Exit(code);
}
