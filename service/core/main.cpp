// The entry of morvantel-service: --version, --restart-service, --console,
// or the run as the service (a console run when no service manager started
// the process).
#include "platform/service_manager.h"
#include "service/core/service.h"
#include "service/core/service_control.h"

#include <cstdio>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace
{
    // The process ends without running the destructors of static objects:
    // the log has written every line, the service has finished its stop.
    [[noreturn]] void end_process(int code)
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::_exit(code);
    }
}

int main(int argc, char** argv)
{
    using namespace morvantel;
    const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (first == "--version")
    {
        std::cout << product_name << ' ' << product_version << std::endl;
        return 0;
    }
    if (first == "--restart-service") return restart_installed_service();
    if (first != "--console")
    {
        const std::uint32_t dispatched = run_as_service();
        if (dispatched == platform::no_error) end_process(0);
        if (dispatched != platform::error_failed_service_controller_connect) return 1;
    }
    end_process(run_console());
}
