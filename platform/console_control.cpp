#include "platform/console_control.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace morvantel::platform
{
    namespace
    {
        std::mutex handler_mutex;
        stop_signal_handler current_handler;
        bool watching = false;

        sigset_t stop_signals()
        {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGINT);
            sigaddset(&set, SIGTERM);
            sigaddset(&set, SIGHUP);
            return set;
        }
    }

    bool watch_stop_signals(stop_signal_handler handler)
    {
        std::lock_guard<std::mutex> hold(handler_mutex);
        current_handler = std::move(handler);
        if (watching) return true;
        const sigset_t set = stop_signals();
        if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
        try
        {
            std::thread([set] {
                for (;;)
                {
                    int signal = 0;
                    if (sigwait(&set, &signal) != 0) continue;
                    stop_signal_handler handler;
                    {
                        std::lock_guard<std::mutex> hold(handler_mutex);
                        handler = current_handler;
                    }
                    if (handler) handler(signal);
                }
            }).detach();
        }
        catch (const std::system_error&)
        {
            return false;
        }
        watching = true;
        return true;
    }

    void unblock_stop_signals()
    {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
    }
}
