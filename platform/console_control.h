// Stand-in for the console control handler (SetConsoleCtrlHandler): the
// signals that end a program run from a terminal or by a supervisor
// (SIGINT, SIGTERM, SIGHUP) are taken by one thread of their own, which
// calls the handler with the signal's number. The handler runs on that
// thread, never inside a signal handler, so it may take locks.
#pragma once

#include <functional>

namespace morvantel::platform
{
    using stop_signal_handler = std::function<void(int signal)>;

    // Blocks the stop signals in the calling thread (and so in every thread
    // it starts afterwards: call it before any thread exists) and starts the
    // thread that waits for them. A second call replaces the handler.
    // False when the thread cannot be started.
    bool watch_stop_signals(stop_signal_handler handler);

    // The mask a child process should start with: no signal blocked.
    void unblock_stop_signals();
}
