/*
 * Checks how setup decides that a started service really works: it must keep running and open its
 * configured port. The first two tests cover the parts, namely who owns a listening port and which
 * port the settings give. The fixture then registers shell scripts as the service and looks at the
 * verdict and its wording. Those tests need root, and TearDown deletes the service after each.
 */
#include "setup/service_start_check.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "platform/service_manager.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;
    using namespace morvantel;
    using namespace morvantel::setup;

    TEST(service_start_check, the_listener_of_a_port_is_told_by_its_owner)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at 0, so the system picks a free one and getsockname reads it back
        // below. A fixed port could be in use already.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        int port = ntohs(a.sin_port);
        EXPECT_EQ(port_owned_by(::getpid(), port), 1);
        EXPECT_EQ(port_owned_by(::getppid(), port), 0);   // another process's listener
        ::close(fd);
        // Without a listener the answer is 0, the same as for a port that another process owns.
        EXPECT_EQ(port_owned_by(::getpid(), port), 0);
    }

    TEST(service_start_check, the_configured_port_is_taken_only_when_it_is_a_fitting_number)
    {
        morvantel::testing::sandbox box;
        // A fraction is cut off, so 9000.7 gives 9000. Every other misfit gives the default 8444:
        // a number too low (80), one above the highest port (65536 against 65535), a number in
        // quotes, a text that is no object and one that does not parse.
        const std::pair<const char*, int> rows[] = {
            {R"({"port": 9000})", 9000}, {R"({"port": 9000.7})", 9000}, {R"({"port": 80})", 8444},
            {R"({"port": "9000"})", 8444}, {"[9000]", 8444}, {"{damaged", 8444}, {R"({"port": 65536})", 8444},
        };
        fs::path settings = fs::path(data_folder()) / "settings.json";
        // No settings file exists yet, so this checks the default for a missing file.
        EXPECT_EQ(configured_port(), 8444);
        for (const auto& [text, port] : rows)
        {
            fs::create_directories(settings.parent_path());
            std::ofstream(settings) << text;
            EXPECT_EQ(configured_port(), port) << text;
        }
    }

    class service_start : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();

        void SetUp() override
        {
            if (::geteuid() != 0) GTEST_SKIP() << "registering a service needs root";
        }
        void TearDown() override
        {
            std::string error;
            delete_service(error);
        }
        // Can be called again within a test: it then overwrites the script and registers the
        // service anew. A failed ASSERT in here leaves only this helper, not the calling test.
        void make_service(const std::string& body)
        {
            create_folders(programs);
            std::string program = join_path(programs, morvantel::setup::service_program);
            std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
            ::chmod(program.c_str(), 0755);
            std::string error;
            ASSERT_TRUE(register_service(programs, false, error)) << error;
        }
    };

    TEST_F(service_start, a_service_that_ends_at_once_or_never_listens_fails_with_its_reason)
    {
        make_service("exit 3");
        std::string error;
        // The start itself succeeds even though the script ends at once; the failure shows only in
        // the wait that follows.
        ASSERT_TRUE(start_service_now(error)) << error;
        ::usleep(300000);
        EXPECT_FALSE(wait_for_service_port(2000, error));
        // The reason names 1067, not the 3 that the script exited with.
        EXPECT_EQ(error, "the service stopped at its start (exit code 1067)");

        make_service("exec sleep 30");
        ASSERT_TRUE(start_service_now(error)) << error;
        // The script stays alive but opens no port, so the wait uses up its full time. The 1000
        // milliseconds appear as 1 seconds in the message.
        EXPECT_FALSE(wait_for_service_port(1000, error));
        EXPECT_EQ(error, "the service did not open its port 8444 within 1 seconds");
        stop_service_and_wait(5000, error);
    }

    TEST_F(service_start, a_disabled_service_is_left_alone)
    {
        make_service("exec sleep 30");
        platform::service_registration r;
        ASSERT_TRUE(platform::read_service_registration(service_name, r));
        r.start_type = platform::service_disabled;
        std::string error;
        // Writing the record back through the platform layer disables the service without going
        // through setup.
        ASSERT_TRUE(platform::register_service(service_name, r, error));
        // Leaving a disabled service stopped is a success, so that only the log tells that it was
        // not started.
        EXPECT_TRUE(start_new_service(programs, error));
        EXPECT_FALSE(service_is_running());
        EXPECT_NE(pending_setup_log().find("the service is disabled: it is not started"), std::string::npos);
    }
}
