// The last step of an installation or update: the new service must reach
// the running state and its own process must listen on the configured port
// of 127.0.0.1, or stop by itself without an error.
#pragma once

#include <string>
#include <sys/types.h>

namespace morvantel::setup
{
    inline constexpr int service_port_wait_ms = 120000;
    inline constexpr int service_poll_ms = 500;

    bool start_new_service(const std::string& programs_folder, std::string& error);
    bool wait_for_service_port(int timeout_ms, std::string& error);
    // 1: the process owns an IPv4 TCP listener of the port; 0: no listener,
    // or only other processes'; -1: the listeners or their owners cannot be read.
    int port_owned_by(pid_t process, int port);
    // The "port" of settings.json when it is a number in 1024..65535, else 8444.
    int configured_port();
}
