// Where a desktop user's programs meet: a private folder of the user in
// place of the Local namespace of named objects, the two turns of the
// command program in place of its named mutexes, and the socket of the
// tray in place of its window's messages.
#pragma once

#include "platform/file_descriptor.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace morvantel::platform
{
    // <XDG_RUNTIME_DIR>/morvantel when that variable names an absolute
    // folder, else <root>/tmp/morvantel-<uid>; made mode 0700 when missing.
    // Empty when the folder is a link, belongs to another account or others
    // may enter it.
    std::string user_runtime_folder();

    // One of several turns, taken by an exclusive flock on
    // "<runtime folder>/<name><i>.lock". The kernel releases the lock when
    // its holder ends, so a turn left by a killed run is free at once.
    class turn
    {
    public:
        turn() = default;
        // Waits for any one of count turns, at most wait; false when none
        // came (or the files cannot be made), and the run goes on without.
        bool take(const std::string& name, int count, std::chrono::milliseconds wait);
        void release() { lock_.reset(); }
        int index() const { return index_; }
        bool held() const { return lock_.valid(); }

    private:
        file_descriptor lock_;
        int index_ = -1;
    };

    // The tray's socket: "<runtime folder>/<name>.socket".
    std::string local_socket_path(const std::string& name);
    // A listening Unix-domain socket at path (a stale socket file there is
    // replaced); invalid on failure.
    file_descriptor listen_local(const std::string& path);
    // Sends one message on a new connection to path and waits for a one-byte
    // answer until timeout; true when a non-zero byte came back.
    bool send_local_message(const std::string& path, const std::string& message, std::chrono::milliseconds timeout);
    // Takes one connection of the listener: the message is read when the
    // peer is of the same effective uid and handed to take when it is at
    // most limit bytes; then, whenever the peer is of the same uid, the
    // sender is answered with a non-zero byte, so that it goes on only once
    // the message was taken. Returns false when nothing was handed over
    // (peer refused, too large, time-out).
    bool receive_local_message(int listener, std::size_t limit, std::chrono::milliseconds timeout,
                               const std::function<void(std::string&&)>& take);
}
