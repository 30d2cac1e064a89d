/*
 * Moves stop signals out of signal context and into an ordinary thread. on_stop_signal writes the
 * signal number to a pipe, and a detached thread reads it and calls the current handler. The mutex
 * guards the handler and the set-up flag, while the pipe is left to the signal side without a
 * lock. The pipe and thread must exist before the signal actions are installed.
 */
#include "platform/console_control.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

        std::mutex handler_mutex;
        stop_signal_handler current_handler;
        bool watching = false;
        int signal_pipe[2] = {-1, -1};

        // Only async-signal-safe calls: the number goes down the pipe.
        extern "C" void on_stop_signal(int signal)
        {
            // The signal may land between a failed call and its errno test in the interrupted
            // code, so errno is put back.
            const int saved = errno;
            const unsigned char number = static_cast<unsigned char>(signal);
            (void)!::write(signal_pipe[1], &number, 1);
            errno = saved;
        }
    }

    bool watch_stop_signals(stop_signal_handler handler)
    {
        std::lock_guard<std::mutex> hold(handler_mutex);
        current_handler = std::move(handler);
        // Once set up, a further call only swaps the handler; the pipe and thread stay.
        if (watching) return true;
        if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return false;
        try
        {
            std::thread([] {
                for (;;)
                {
                    unsigned char number = 0;
                    const ssize_t n = ::read(signal_pipe[0], &number, 1);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return;
                    stop_signal_handler handler;
                    {
                        // The handler is copied under the lock but called outside it, so it may
                        // itself call watch_stop_signals without deadlock.
                        std::lock_guard<std::mutex> hold(handler_mutex);
                        handler = current_handler;
                    }
                    if (handler) handler(number);
                }
            }).detach();
        }
        catch (const std::system_error&)
        {
            return false;
        }
        struct sigaction action{};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls that can be restarted resume instead of failing with EINTR in
        // unrelated code.
        action.sa_flags = SA_RESTART;
        for (int signal : stop_signals)
            if (::sigaction(signal, &action, nullptr) != 0) return false;
        watching = true;
        return true;
    }

    void reset_stop_signals()
    {
        struct sigaction action{};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        // Defaults come before unblocking, so a pending signal takes its default action. With the
        // old action, a forked child would write into the pipe it shares with its parent.
        for (int signal : stop_signals) ::sigaction(signal, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
    }
}
