// The installer's entry: reads the command line once, chooses the mode
// (finish a removal, control the service, update, uninstall, install) and
// answers the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvantel::setup
{
    using argument_list = std::vector<std::string>;

    // The argument after the first one equal to the name (compared without
    // case); the last argument is never taken as a switch. Empty when none.
    std::string switch_value(const argument_list& args, std::string_view name);
    // Whether any argument, the last included, is the flag.
    bool has_switch(const argument_list& args, std::string_view name);
    // A number read as the C library's strtol reads decimal: leading blanks
    // and a sign, then digits up to the first other character; 0 without
    // digits. Saturates instead of overflowing.
    long read_decimal(std::string_view text);

    // Runs the mode the arguments (without the program's path) choose.
    int run_setup(const argument_list& args);
}
