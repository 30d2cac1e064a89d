// Running the built installer in a test's sandbox: its standard output and
// error gathered, the sandbox root and a temporary folder of the sandbox in
// its environment.
#pragma once

#include "foundation/paths.h"
#include "tests/support/sandbox.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace morvantel::testing
{
    inline const std::string built_installer = std::string(MVT_BINARY_DIR) + "/setup/morvantel-setup";
    inline const std::string bare_installer = std::string(MVT_BINARY_DIR) + "/setup/morvantel-setup-bare";

    struct run_result
    {
        int code = -1;
        std::string output;
    };

    inline std::string text_of(const std::string& path)
    {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    inline run_result run(const std::string& program, const std::vector<std::string>& args, const sandbox& box,
                          const std::vector<std::string>& extra_environment = {})
    {
        std::string tmp = (box / "tmp").string();
        create_folders(tmp);
        std::string out = (box / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> env_texts = {"MORVANTEL_ROOT=" + box.root().string(), "TMPDIR=" + tmp,
                                              "PATH=/usr/bin:/bin", "LANG=C"};
        // The sanitizers' settings of a checked build (suppressions among them)
        // reach the installer too.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env_texts.push_back(std::string(name) + "=" + value);
        env_texts.insert(env_texts.end(), extra_environment.begin(), extra_environment.end());
        std::vector<char*> env;
        for (auto& e : env_texts) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> argv_texts = {program};
        argv_texts.insert(argv_texts.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_texts) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        run_result r;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.output = text_of(out);
        return r;
    }

    inline std::string temp_log(const sandbox& box)
    {
        return text_of((box / "tmp/morvantel-setup.log").string());
    }
}
