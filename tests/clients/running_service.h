// A service of the tests for the client tests: the service program copied
// into the sandbox with links to the engine builds, its settings written
// with a free port and no drive, run in the console until the test ends.
#pragma once

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "tests/service/core/local_server.h"
#include "tests/support/sandbox.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace morvantel::testing
{
    class running_service
    {
    public:
        // Starts the service under the sandbox that is current now.
        explicit running_service(const std::filesystem::path& box)
        {
            namespace fs = std::filesystem;
            fs::create_directories(box / "install");
            program_ = (box / "install/morvantel-service").string();
            fs::copy_file(MVT_SERVICE_PROGRAM, program_);
            for (const char* build : {"libmorvantel-engine.so", "libmorvantel-engine-avx2.so"})
                fs::create_symlink(fs::path(MVT_ENGINE_DIR) / build, box / "install" / build);
            data_ = morvantel::data_folder();
            fs::create_directories(data_);
            port_ = free_port();
            std::ofstream(join_path(data_, "settings.json"))
                << "{\"port\": " << port_ << ", \"drive_letter\": \"\", \"check_updates\": false}\n";
            child_ = ::fork();
            if (child_ == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execl(program_.c_str(), program_.c_str(), "--console", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            for (int i = 0; i < 500 && !serving_; ++i) {
                serving_ = status_of_get(port_) != 0;
                if (!serving_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ~running_service() { stop(); }
        running_service(const running_service&) = delete;
        running_service& operator=(const running_service&) = delete;

        void stop()
        {
            if (child_ > 0) {
                ::kill(child_, SIGTERM);
                ::waitpid(child_, nullptr, 0);
                child_ = 0;
            }
        }

        bool serving() const { return serving_; }
        int port() const { return port_; }
        const std::string& data_folder() const { return data_; }

    private:
        std::string program_;
        std::string data_;
        int port_ = 0;
        pid_t child_ = 0;
        bool serving_ = false;
    };
}
