// Stand-in for the console control handler (SetConsoleCtrlHandler): the
// signals that end a program run from a terminal or by a supervisor
// (SIGINT, SIGTERM, SIGHUP) are caught on whatever thread they land (some
// libraries start threads of their own before main) and handed through a
// pipe to one thread of ours, which calls the handler with the signal's
// number. The handler so runs outside any signal context and may take
// locks.
#pragma once

#include <functional>

namespace morvantel::platform
{
    using stop_signal_handler = std::function<void(int signal)>;

    // Catches the stop signals and starts the thread that hands them on. A
    // second call replaces the handler. False when the pipe, the signal
    // actions or the thread cannot be set up.
    bool watch_stop_signals(stop_signal_handler handler);

    // For a child process about to start another program: the stop
    // signals back to their default actions and no signal blocked.
    void reset_stop_signals();
}
