// The life of the service process: the run loop that builds a service
// object for each run (a fresh one for every in-process restart, a retry
// after a failed start), the stop request of the whole process, and the
// conversation with the service manager when the process runs as the
// service "Morvantel".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace morvantel
{
    class service;

    inline constexpr const char* service_name = "Morvantel";
    // Failed starts in a row that end the loop, and the pause between them.
    inline constexpr int failed_starts_limit = 3;
    inline constexpr std::chrono::milliseconds failed_start_pause{10000};
    // The checks of the stop request during that pause.
    inline constexpr int failed_start_pause_steps = 100;
    // How long --restart-service waits for the service to stop.
    inline constexpr int restart_polls = 600;
    inline constexpr std::chrono::milliseconds restart_poll_interval{100};

    // A stop of the whole process was asked; never cleared.
    extern std::atomic<bool> shutdown_requested;

    // Asks the process to stop: sets shutdown_requested and stops the
    // service whose run is under way. Callable from any thread.
    void request_stop();

    // Makes the service object of one run.
    using service_factory = std::function<std::unique_ptr<service>()>;

    // Runs services until one ends without a restart request: 0, or 1 after
    // three failed starts in a row. Each failure is logged, and in console
    // mode also written to standard error.
    int run_service_loop(bool console);
    int run_service_loop(bool console, const service_factory& make, std::chrono::milliseconds pause);

    // A console run: the stop signals go to request_stop and the log is
    // echoed to standard error.
    int run_console();

    // The process as the service: hands it to the service manager; 1063
    // when the process was not started by it.
    std::uint32_t run_as_service();

    // --restart-service: waits up to 60 s for the service to stop, then
    // starts it; 0 when the start went through.
    int restart_installed_service();
}
