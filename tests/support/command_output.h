// The standard output of a shell command run by a test (the command is the
// test's own, built from fixed paths); empty when it cannot be started.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace morvantel::testing
{
    inline std::string command_output(const std::string& command)
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) return {};
        std::string out;
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
        return out;
    }
}
