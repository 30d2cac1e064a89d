// Stand-in for the service control manager (OpenSCManagerW, OpenServiceW,
// StartServiceW, ControlService, QueryServiceStatus on the managing side;
// StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerExW and
// SetServiceStatus on the service's side).
//
// A service is a program that start_service starts detached (a session of
// its own, no terminal, standard streams on /dev/null) with the environment
// variable MORVANTEL_SERVICE naming it. Its files lie in <root>/run/morvantel
// (the sandbox root): "<name>.pid" (the process id and its start time, so
// that a reused id is not taken for the service), "<name>.status" (the last
// status the service reported) and "<name>.command" (the command it was
// started with, for a later start without one). A stop control is the
// signal SIGTERM; the service's dispatcher turns it into a call of its
// control handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace morvantel::platform
{
    // States, as the system numbers them.
    inline constexpr std::uint32_t service_stopped = 1;
    inline constexpr std::uint32_t service_start_pending = 2;
    inline constexpr std::uint32_t service_stop_pending = 3;
    inline constexpr std::uint32_t service_running = 4;
    inline constexpr std::uint32_t service_own_process = 0x10;
    inline constexpr std::uint32_t accept_stop_and_preshutdown = 0x101;
    // Controls.
    inline constexpr std::uint32_t control_stop = 1;
    inline constexpr std::uint32_t control_interrogate = 4;
    inline constexpr std::uint32_t control_shutdown = 5;
    inline constexpr std::uint32_t control_preshutdown = 15;
    // Results and exit codes.
    inline constexpr std::uint32_t no_error = 0;
    inline constexpr std::uint32_t error_call_not_implemented = 120;
    inline constexpr std::uint32_t error_service_already_running = 1056;
    inline constexpr std::uint32_t error_service_specific_error = 1066;
    inline constexpr std::uint32_t error_process_aborted = 1067;
    inline constexpr std::uint32_t error_failed_service_controller_connect = 1063;

    // The environment variable that names the service a process runs as.
    inline constexpr const char* service_name_variable = "MORVANTEL_SERVICE";

    struct service_status
    {
        std::uint32_t service_type = service_own_process;
        std::uint32_t current_state = service_stopped;
        std::uint32_t controls_accepted = 0;
        std::uint32_t win32_exit_code = 0;
        std::uint32_t service_exit_code = 0;
        std::uint32_t checkpoint = 0;
        std::uint32_t wait_hint = 0;
    };

    // <root>/run/morvantel.
    std::string service_folder();

    // --- The managing side ----------------------------------------------
    // Start and stop of a registered service refuse a caller its record
    // does not allow, with errno EACCES.
    // Starts the service with the command (program path first); an empty
    // command starts the one of its last start. False with the reason when
    // it runs already, has no command or cannot be started.
    bool start_service(const std::string& name, const std::vector<std::string>& command, std::string& error);

    // Sends the stop control and waits until the process has ended; true
    // also when it was not running. False with the reason when it did not
    // end within the wait.
    bool stop_service(const std::string& name, std::chrono::milliseconds wait, std::string& error);

    // The status of the service: the last one it reported while its
    // process lives; stopped (with ERROR_PROCESS_ABORTED when it never
    // reported its stop) once it has ended. False for a service never
    // started here.
    bool query_service(const std::string& name, service_status& status);

    // The process of the running service (the process id of
    // QueryServiceStatusEx); 0 when it does not run.
    pid_t service_process_id(const std::string& name);

    // stop_service, then start_service with the command of its last start.
    bool restart_service(const std::string& name, std::chrono::milliseconds wait, std::string& error);

    // --- Registration ------------------------------------------------------
    // Start types, as the system numbers them.
    inline constexpr std::uint32_t service_auto_start = 2;
    inline constexpr std::uint32_t service_demand_start = 3;
    inline constexpr std::uint32_t service_disabled = 4;
    // Failure action types.
    inline constexpr std::uint32_t action_none = 0;
    inline constexpr std::uint32_t action_restart = 1;

    struct service_failure_action
    {
        std::uint32_t type = action_none;
        std::uint32_t delay_ms = 0;
        bool operator==(const service_failure_action&) const = default;
    };

    // The record of a registered service, "<name>.service" in the service
    // folder. Only root and the accounts of control_uids may start or stop a
    // registered service; a service without a record is not checked.
    struct service_registration
    {
        std::string display_name;
        std::string description;
        std::vector<std::string> command;
        std::uint32_t start_type = service_auto_start;
        bool delayed_start = false;
        std::uint32_t reset_period_s = 0;
        std::vector<service_failure_action> failure_actions;
        bool failure_actions_on_non_crash = false;
        std::uint32_t preshutdown_timeout_ms = 0;
        std::vector<uid_t> control_uids;
        bool operator==(const service_registration&) const = default;
    };

    // Creates or replaces the record (and the command a start without one
    // uses). Root only.
    bool register_service(const std::string& name, const service_registration& record, std::string& error);
    // False when the service has no record or it cannot be read.
    bool read_service_registration(const std::string& name, service_registration& record);
    bool service_registered(const std::string& name);
    // Whether the calling account may start and stop the service.
    bool may_control_service(const std::string& name);
    // Stops the service and removes its record and files; true when it was not registered.
    bool delete_service(const std::string& name, std::chrono::milliseconds wait, std::string& error);

    // --- The service's side -----------------------------------------------
    // The control handler: takes a control, answers a result.
    using service_control_function = std::function<std::uint32_t(std::uint32_t control)>;

    // When this process was started as that service: watches the stop
    // control, runs service_main on a thread of its own, and answers 0 once
    // it has returned. Otherwise answers
    // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT at once. Call it before any
    // other thread exists.
    std::uint32_t run_service_dispatcher(const std::string& name, const std::function<void()>& service_main);

    // Sets the handler the stop control goes to; false outside a dispatcher
    // run for that name.
    bool register_service_control_handler(const std::string& name, service_control_function handler);

    // Writes the status the managing side reads; false when it cannot.
    bool set_service_status(const std::string& name, const service_status& status);
}
