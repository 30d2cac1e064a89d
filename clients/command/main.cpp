// morvantel: protects or restores the files and folders named on its
// command line through the service (the file-manager verbs start it).
#include "clients/command/shell_session.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return morvantel::run_command_program(arguments);
}
