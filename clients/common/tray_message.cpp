/*
 * Carries one outcome from the command program to the tray: the sending half writes it as JSON to
 * a local socket, the receiving half parses a message and passes the object to a callback.
 */
#include "clients/common/tray_message.h"

#include "foundation/text_conversion.h"
#include "platform/user_runtime.h"

#include <sys/stat.h>

namespace morvantel
{
    std::string command_result_text(const file_outcome& outcome)
    {
        json result = json::empty_object();
        result["ok"] = outcome.ok;
        result["text"] = to_utf8(outcome.text);
        result["name"] = outcome.name;
        result["error"] = outcome.error;
        return result.dump();
    }

    bool notify_tray(const file_outcome& outcome)
    {
        const std::string path = platform::local_socket_path(tray_socket_name);
        struct stat info{};
        // lstat does not follow a symbolic link, so only a socket at the path itself passes, and
        // otherwise nothing is serialised or sent.
        if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return false;
        return platform::send_local_message(path, command_result_text(outcome), tray_send_timeout);
    }

    bool receive_command_result(int listener, std::chrono::milliseconds timeout,
                                const std::function<void(json&&)>& take)
    {
        bool taken = false;
        platform::receive_local_message(listener, command_result_limit, timeout, [&](std::string&& message) {
            json parsed;
            // An empty object passes too, so take must cope with absent members.
            if (json::parse(message, parsed) && parsed.is_object()) {
                take(std::move(parsed));
                taken = true;
            }
        });
        return taken;
    }
}
