/*
 * Drives setup's control of the service through its whole life: registering, starting, stopping,
 * restricting and deleting it, plus the tray's autostart entry. The fixture puts a small script
 * where the service program belongs and deletes the service after each test, so no registration
 * reaches the next one. Tests act through the setup functions and check the outcome in the record
 * read back from the platform layer. They are skipped without root.
 */
#include "setup/service_control.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "setup/setup_options.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    namespace sm = morvantel::platform;

    class service : public ::testing::Test
    {
    protected:
        // box must be declared before programs, whose initial value is built from it.
        morvantel::testing::sandbox box;
        std::string programs = (box / "opt/Morvantel").string();

        void SetUp() override
        {
            // A skip here bypasses the test body, but TearDown still runs.
            if (geteuid() != 0) GTEST_SKIP() << "registering a service needs root";
            create_folders(programs);
            std::string program = join_path(programs, service_program);
            // exec replaces the shell by sleep, so the process that was started is the one a stop
            // has to end, with no child left behind.
            std::ofstream(program) << "#!/bin/sh\nexec sleep 30\n";
            chmod(program.c_str(), 0755);
        }
        void TearDown() override
        {
            std::string error;
            // The result is ignored, since the test may have deleted the service or never
            // registered it.
            setup::delete_service(error);
        }
        sm::service_registration record()
        {
            sm::service_registration r;
            // EXPECT is used because ASSERT returns without a value and does not compile in a
            // function that returns one. After a failure the default record is handed back.
            EXPECT_TRUE(sm::read_service_registration(service_name, r));
            return r;
        }
    };

    TEST_F(service, registration_writes_the_whole_record)
    {
        std::string error;
        // The second argument tells an update (true) from a fresh installation (false), as the end
        // of this test shows.
        ASSERT_TRUE(register_service(programs, false, error)) << error;
        auto r = record();
        EXPECT_EQ(r.display_name, "Morvantel");
        EXPECT_EQ(r.description, service_description);
        EXPECT_EQ(r.command, std::vector<std::string>{join_path(programs, "morvantel-service")});
        EXPECT_EQ(r.start_type, sm::service_auto_start);
        EXPECT_FALSE(r.delayed_start);
        // 86400 seconds are one day.
        EXPECT_EQ(r.reset_period_s, 86400u);
        EXPECT_EQ(r.failure_actions, (std::vector<sm::service_failure_action>{
                                         {sm::action_restart, 10000}, {sm::action_restart, 60000}, {sm::action_none, 0}}));
        EXPECT_TRUE(r.failure_actions_on_non_crash);
        EXPECT_EQ(r.preshutdown_timeout_ms, 20000u);
        EXPECT_TRUE(r.control_uids.empty());

        // Both the list of actions and the flag for ends without a crash are cleared; the service
        // stays registered.
        clear_failure_actions();
        EXPECT_TRUE(record().failure_actions.empty());
        EXPECT_FALSE(record().failure_actions_on_non_crash);

        // An update keeps the start type a user chose; a fresh installation sets it back.
        r = record();
        // The user's choice is imitated by writing the record back through the platform layer,
        // past setup's own register_service.
        r.start_type = sm::service_disabled;
        ASSERT_TRUE(sm::register_service(service_name, r, error));
        EXPECT_TRUE(service_is_disabled());
        ASSERT_TRUE(register_service(programs, true, error)) << error;
        EXPECT_EQ(record().start_type, sm::service_disabled);
        // The update keeps the start type but restores the three failure actions that were cleared
        // above.
        EXPECT_EQ(record().failure_actions.size(), 3u);
        ASSERT_TRUE(register_service(programs, false, error)) << error;
        EXPECT_EQ(record().start_type, sm::service_auto_start);
    }

    TEST_F(service, start_query_stop_and_delete)
    {
        std::string error;
        EXPECT_FALSE(service_exists());
        EXPECT_TRUE(stop_service_and_wait(1000, error)) << "an absent service needs no stop";
        EXPECT_FALSE(start_service_now(error));
        // rfind with position 0 asks whether the text begins with this prefix. The error number
        // after it is left open.
        EXPECT_EQ(error.rfind("cannot open the service (error ", 0), 0u) << error;

        ASSERT_TRUE(register_service(programs, false, error)) << error;
        ASSERT_TRUE(set_service_permissions(error)) << error;
        EXPECT_TRUE(service_exists());
        EXPECT_FALSE(service_is_running());
        ASSERT_TRUE(start_service_now(error)) << error;
        EXPECT_TRUE(service_is_running());
        EXPECT_TRUE(start_service_now(error)) << "starting a running service succeeds: " << error;
        ASSERT_TRUE(stop_service_and_wait(stop_wait_ms, error)) << error;
        EXPECT_FALSE(service_is_running());
        ASSERT_TRUE(start_service_now(error)) << error;
        // The service is running at this point, so deleting must also end its process, as the last
        // check confirms.
        ASSERT_TRUE(setup::delete_service(error)) << error;
        EXPECT_FALSE(service_exists());
        EXPECT_FALSE(service_is_running());
    }

    TEST_F(service, another_account_may_not_control_it)
    {
        std::string error;
        ASSERT_TRUE(register_service(programs, false, error)) << error;
        ASSERT_TRUE(set_service_permissions(error)) << error;
        ASSERT_TRUE(start_service_now(error)) << error;
        // The record is readable to the other account: its access list alone refuses it.
        chmod(box.root().c_str(), 0755);
        // The attempts run in a child because giving up root cannot be undone, and the test still
        // needs it to clean up.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The group goes first, since the process may not change it once it has given up root.
            // Setting the real, effective and saved ids together leaves no way back.
            if (setresgid(54321, 54321, 54321) != 0 || setresuid(54321, 54321, 54321) != 0) _exit(10);
            std::string e;
            // Each attempt that is not refused sets its own bit, so an exit code of 5 (1 + 4)
            // would point to the first and third. Failed assertions in the child would not reach
            // the parent's test result.
            int code = 0;
            // The message is compared too: 13 is EACCES on Linux, so a stop that merely timed out
            // does not pass for a refusal.
            if (stop_service_and_wait(1000, e) || e != "cannot open the service (error 13)") code |= 1;
            if (sm::stop_service(service_name, std::chrono::milliseconds(1000), e)) code |= 2;
            if (start_service_now(e)) code |= 4;
            if (setup::delete_service(e)) code |= 8;
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // sandbox that the parent still uses.
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(service_is_running());
        EXPECT_TRUE(service_exists());
    }

    TEST_F(service, the_tray_autostart_entry)
    {
        set_tray_autostart(programs, true);
        std::string text;
        ASSERT_TRUE(read_file(tray_autostart_path(), text, 4096));
        // The line breaks on both sides make sure that Exec is a line of its own, with the path in
        // quotes.
        EXPECT_NE(text.find("\nExec=\"" + join_path(programs, "morvantel-tray") + "\"\n"), std::string::npos) << text;
        EXPECT_TRUE(tray_autostart_on());
        set_tray_autostart(programs, false);
        EXPECT_FALSE(tray_autostart_on());
        // Written as it is, this path would add a second Exec line to the entry. The entry was
        // switched off just before, so finding it off afterwards proves that nothing was written.
        set_tray_autostart(programs + "\nExec=/bin/false", true);
        EXPECT_FALSE(tray_autostart_on()) << "a path with a line break writes no entry";
    }
}
