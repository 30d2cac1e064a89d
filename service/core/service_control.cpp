/*
 * Drives the process from start to stop, as a console program or under the service manager. Both
 * ways lead to one run loop, which publishes its current object so that request_stop can reach it
 * from another thread. A stop sets a flag first and then calls the published object, while the
 * loop publishes first and then reads the flag, so a stop between two runs is not lost. State
 * reports from service_main, the control handler and a helper thread share one record under
 * status_mutex, and the stopped report closes the sequence.
 */
#include "service/core/service_control.h"

#include "platform/console_control.h"
#include "platform/service_manager.h"
#include "service/core/service.h"
#include "service/core/service_log.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace morvantel
{
    std::atomic<bool> shutdown_requested{false};

    namespace
    {
        std::mutex current_service_mutex;
        service* current_service = nullptr;

        std::mutex status_mutex;
        platform::service_status status_record;
        std::uint32_t checkpoint_counter = 1;
        std::atomic<bool> stopped_reported{false};
        std::atomic<bool> stop_reporter_started{false};

        constexpr std::uint32_t start_wait_hint_ms = 10000;
        constexpr std::uint32_t stop_wait_hint_ms = 30000;
        constexpr std::uint32_t later_stop_wait_hint_ms = 10000;
        constexpr std::chrono::seconds stop_report_interval{2};

        // Sends one report; the caller holds status_mutex.
        void report(std::uint32_t state, std::uint32_t controls, std::uint32_t wait_hint, bool pending,
                    std::uint32_t win32 = 0, std::uint32_t specific = 0)
        {
            // Once the stopped state is out, a late pending report from the helper thread or
            // another control must not follow it.
            if (stopped_reported) return;
            status_record.current_state = state;
            status_record.controls_accepted = controls;
            status_record.win32_exit_code = win32;
            status_record.service_exit_code = specific;
            // The checkpoint rises with each pending report to show progress and is 0 in a settled
            // state: the start sends 1, running sends 0, the first stop report sends 2.
            status_record.checkpoint = pending ? checkpoint_counter++ : 0;
            status_record.wait_hint = wait_hint;
            platform::set_service_status(service_name, status_record);
        }

        void report_stop_pending()
        {
            while (!stopped_reported)
            {
                // The handler has just reported, so the wait comes first. Each report here
                // announces 10 s and the next is due after 2 s, which leaves room for a delayed
                // one.
                std::this_thread::sleep_for(stop_report_interval);
                std::lock_guard<std::mutex> hold(status_mutex);
                if (!stopped_reported)
                    report(platform::service_stop_pending, platform::accept_stop_and_preshutdown,
                           later_stop_wait_hint_ms, true);
            }
        }

        std::uint32_t service_control_handler(std::uint32_t control)
        {
            switch (control)
            {
            case platform::control_stop:
            case platform::control_shutdown:
            case platform::control_preshutdown:
                {
                    // The lock ends with this block, because service_main needs status_mutex to
                    // report the stopped state while request_stop is still at work.
                    std::lock_guard<std::mutex> hold(status_mutex);
                    report(platform::service_stop_pending, platform::accept_stop_and_preshutdown, stop_wait_hint_ms,
                           true);
                }
                request_stop();
                // Several stop controls can arrive, for instance a stop and then a shutdown; the
                // exchange lets only the first start a reporter thread.
                if (!stop_reporter_started.exchange(true))
                {
                    try
                    {
                        std::thread(report_stop_pending).detach();
                    }
                    catch (const std::system_error&)
                    {
                        // The stop goes on without the periodic reports.
                    }
                }
                return platform::no_error;
            case platform::control_interrogate:
                return platform::no_error;
            default:
                return platform::error_call_not_implemented;
            }
        }

        void service_main()
        {
            if (!platform::register_service_control_handler(service_name, service_control_handler)) return;
            {
                std::lock_guard<std::mutex> hold(status_mutex);
                // No control is accepted before the running report, which goes out before the loop
                // builds its first object. Running therefore does not mean that a run has
                // succeeded.
                report(platform::service_start_pending, 0, start_wait_hint_ms, true);
                report(platform::service_running, platform::accept_stop_and_preshutdown, 0, false);
            }
            const int result = run_service_loop(false);
            std::lock_guard<std::mutex> hold(status_mutex);
            // A result of 1, after three failed starts, is sent as the service-specific code 1; a
            // result of 0 leaves both exit codes at 0.
            if (result == 0)
                report(platform::service_stopped, platform::accept_stop_and_preshutdown, 0, false);
            else
                report(platform::service_stopped, platform::accept_stop_and_preshutdown, 0, false,
                       platform::error_service_specific_error, static_cast<std::uint32_t>(result));
            stopped_reported = true;
        }
    }

    void request_stop()
    {
        shutdown_requested.exchange(true);
        std::lock_guard<std::mutex> hold(current_service_mutex);
        // The lock is held through stop(): the loop must take it to clear the pointer before it
        // destroys the object.
        if (current_service) current_service->stop();
    }

    int run_service_loop(bool console)
    {
        return run_service_loop(
            console, [] { return std::make_unique<service>(); }, failed_start_pause);
    }

    int run_service_loop(bool console, const service_factory& make, std::chrono::milliseconds pause)
    {
        int failures = 0;
        for (;;)
        {
            if (shutdown_requested) return 0;
            std::unique_ptr<service> current = make();
            {
                std::lock_guard<std::mutex> hold(current_service_mutex);
                current_service = current.get();
            }
            std::string error;
            // The flag is read again after publishing, since a stop that came before the pointer
            // was set found nothing to call.
            const bool succeeded = !shutdown_requested && current->run(error);
            {
                std::lock_guard<std::mutex> hold(current_service_mutex);
                current_service = nullptr;
            }
            if (shutdown_requested) return 0;
            if (succeeded)
            {
                failures = 0;
                if (current->installer_started() || !current->restart_requested()) return 0;
                log_info("service: restart");
                continue;
            }
            log_error("service: " + error);
            if (console) std::cerr << "morvantel-service: " << error << std::endl;
            if (++failures >= failed_starts_limit) return 1;
            // By default 10000 ms in 100 steps gives sleeps of 100 ms, so a stop is noticed
            // quickly. The division is in whole milliseconds: a pause below 100 ms means no wait.
            for (int step = 0; step < failed_start_pause_steps && !shutdown_requested; ++step)
                std::this_thread::sleep_for(pause / failed_start_pause_steps);
        }
    }

    int run_console()
    {
        platform::watch_stop_signals([](int) { request_stop(); });
        logger::instance().set_echo(true);
        return run_service_loop(true);
    }

    std::uint32_t run_as_service() { return platform::run_service_dispatcher(service_name, service_main); }

    int restart_installed_service()
    {
        platform::service_status status;
        for (int poll = 0; poll < restart_polls; ++poll)
        {
            // A failed query ends the wait like a stopped service does. After 600 polls the start
            // is tried anyway, and its result decides the return value.
            if (!platform::query_service(service_name, status) || status.current_state == platform::service_stopped)
                break;
            std::this_thread::sleep_for(restart_poll_interval);
        }
        std::string error;
        return platform::start_service(service_name, {}, error) ? 0 : 1;
    }
}
