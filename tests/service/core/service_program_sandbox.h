// The service program installed in a test's sandbox: a copy of the program
// with links to the engine builds, started quietly with one argument.
#pragma once

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace morvantel::testing
{
    // The path of the program's copy in the sandbox's install folder.
    inline std::string install_service_program(const sandbox& box)
    {
        std::filesystem::create_directories(box / "install");
        const std::string program = (box / "install/morvantel-service").string();
        std::filesystem::copy_file(MVT_SERVICE_PROGRAM, program);
        // The engine builds are reached through links: the loader checks the
        // folder they really lie in.
        for (const char* build : {"libmorvantel-engine.so", "libmorvantel-engine-avx2.so"})
            std::filesystem::create_symlink(std::filesystem::path(MVT_ENGINE_DIR) / build, box / "install" / build);
        return program;
    }

    // Starts the program with its output thrown away, or added to the file
    // output (a sanitizer's report of the child then stays readable); the
    // child's pid.
    inline pid_t spawn_quiet(const std::string& program, const char* argument, const char* output = "/dev/null")
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            const int out = ::open(output, O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }
}
