// The outcome of one path processed by the command program: every per-path
// operation returns one, folder runs count them, and the tray receives each
// as a command_result.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel
{
    struct file_response;

    struct file_outcome
    {
        bool ok = false;
        // The sentence shown for this path.
        std::u16string text;
        // The input's name on failure, the output's on success.
        std::string name;
        std::string error;
        // The service's error code when it refused the file.
        std::string code;
        // The file is already a protected output of this installation.
        bool already = false;
        std::uint64_t values = 0;

        // text is "shell_failed" around the name and the reason.
        static file_outcome failure(const std::string& name, const std::u16string& reason, const std::string& code);
        static file_outcome success(const std::u16string& text, const std::string& name);
    };

    // The failure of a service answer with an error status: the "err_" text
    // of its code, and the code.
    file_outcome error_status_outcome(const std::string& name, const file_response& response);
}
