// Registration of morvantel-service with the service manager and its
// control: start, stop with a wait, query and delete; and the autostart
// entry that starts the tray program at log-on.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel::setup
{
    inline constexpr const char* service_name = "Morvantel";
    inline constexpr const char* service_description =
        "Protects the personal data of documents: the drive, the engine and the local interface of Morvantel.";
    inline constexpr const char* service_program = "morvantel-service";
    inline constexpr const char* tray_program = "morvantel-tray";
    inline constexpr std::uint32_t preshutdown_timeout_ms = 20000;
    inline constexpr std::uint32_t failure_reset_period_s = 86400;
    inline constexpr int stop_wait_ms = 60000;
    inline constexpr int delete_stop_wait_ms = 30000;

    // The message with " (error ", errno and ")" appended; read errno first.
    std::string with_last_error(const std::string& message);

    bool register_service(const std::string& programs_folder, bool update, std::string& error);
    // Lets only the system account and the service's own account control it.
    bool set_service_permissions(std::string& error);
    bool start_service_now(std::string& error);
    // True when the service is stopped or does not exist; a service that
    // exists and cannot be stopped is a failure with its reason.
    bool stop_service_and_wait(int timeout_ms, std::string& error);
    bool delete_service(std::string& error);
    bool service_exists();
    bool service_is_running();
    bool service_is_disabled();
    // True when the service waits for its deletion; the error then says what to do.
    bool service_marked_for_deletion(std::string& error);
    void clear_failure_actions();
    // The restarts after a failure again; nothing when there is no service.
    void restore_failure_actions();
    // The tray's start at log-on: an XDG autostart entry for every user.
    std::string tray_autostart_path();
    bool tray_autostart_on();
    void set_tray_autostart(const std::string& programs_folder, bool on);
}
