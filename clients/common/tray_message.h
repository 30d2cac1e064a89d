// The message by which the command program hands the outcome of one path to
// the tray: a command_result JSON object, sent over the tray's socket in the
// user's runtime folder and answered before the sender goes on.
#pragma once

#include "clients/common/file_outcome.h"
#include "foundation/json.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace morvantel
{
    // The tray takes messages of at most this size.
    inline constexpr std::size_t command_result_limit = 65536;
    inline constexpr std::chrono::milliseconds tray_send_timeout{5000};
    inline constexpr const char* tray_socket_name = "MorvantelTrayWindow";

    // {"ok", "text", "name", "error"}, compact, in that order.
    std::string command_result_text(const file_outcome& outcome);
    // True when the tray took the message in time; false when no tray
    // listens or it did not answer within 5 s.
    bool notify_tray(const file_outcome& outcome);
    // The tray's side: one message of the listener, parsed and handed to
    // take before the sender is answered; false when none was taken
    // (another user's, too large, not a JSON object).
    bool receive_command_result(int listener, std::chrono::milliseconds timeout,
                                const std::function<void(json&&)>& take);
}
