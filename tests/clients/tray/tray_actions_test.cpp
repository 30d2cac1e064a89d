// The tray against a stand-in service over HTTPS: what each poll and each
// menu action asks, how the answers come back, the service control with its
// hand-over to the installer, and the private page that carries the
// administration token to the browser.
#include "tests/clients/tray/stand_in_service.h"

#include "platform/user_runtime.h"
#include "tests/service/core/local_server.h"

#include <sys/stat.h>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        std::string paths_of(const std::vector<seen_request>& requests)
        {
            std::string out;
            for (const seen_request& r : requests)
                out += r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body) + " [" + r.token + "]\n";
            return out;
        }

        TEST(tray_actions, polls_and_menu_actions_send_their_requests)
        {
            tray_fixture f;
            stand_in service(f.box() / "service");
            if (!service.ready())
                GTEST_SKIP() << "openssl could not make the test's certificates";
            tray& t = f.make();
            f.wait_for_jobs();
            EXPECT_EQ(paths_of(service.taken()),
                      "GET /v1/info [tok123]\nGET /v1/updates [tok123]\nGET /v1/events?since=0 [tok123]\n");
            EXPECT_TRUE(t.state().reachable);
            EXPECT_EQ(t.state().events_since, 7);
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: drive M: ready\n3 files protected");
            t.poll();
            // The second call comes while the first poll's job is still in flight and adds no
            // requests: three are noted, not six.
            t.poll();
            f.wait_for_jobs();
            EXPECT_EQ(paths_of(service.taken()),
                      "GET /v1/info [tok123]\nGET /v1/updates [tok123]\nGET /v1/events?since=7 [tok123]\n")
                << "one poll in flight at a time";

            struct action_case
            {
                int command;
                const char* request;
                const char* message_box;  // empty: none
                const char* balloon;      // empty: none
                // Whether the command leaves update_check_pending set; of these cases only the
                // update check does.
                bool check_pending;
            };
            const action_case cases[] = {
                {cmd_updates, "POST /v1/updates/check {} [tok123]\n", "", "", true},
                {cmd_install_update, "POST /v1/updates/apply {} [tok123]\n",
                 "message_box \"Morvantel\" warning \"No update is ready.\"", "", false},
                {cmd_restart, "POST /v1/restart {} [tok123]\n", "",
                 "balloon \"Morvantel\" information \"The service is restarting.\"", false},
            };
            for (const action_case& c : cases) {
                SCOPED_TRACE(c.request);
                // Both values are set away from what the checks look for: the flag is cleared and
                // the period is 5000, so a period of 2000 afterwards comes from the command.
                t.state().update_check_pending = false;
                t.state().poll_period = 5000;
                f.skip_log();
                t.on_command(c.command);
                f.wait_for_jobs();
                EXPECT_EQ(paths_of(service.taken()), c.request);
                EXPECT_EQ(t.state().poll_period, 2000);
                EXPECT_EQ(t.state().update_check_pending, c.check_pending);
                // The boxes are read before skip_log passes over the lines of this first run.
                const auto boxes = f.lines("message_box");
                f.skip_log();
                EXPECT_EQ(boxes.empty(), c.message_box[0] == '\0');
                if (!boxes.empty()) {
                    EXPECT_EQ(boxes[0], c.message_box);
                }
                // The log of the first run has been skipped, so the command runs again to show its
                // balloon. Its request is taken and dropped, or it would appear in the next case's
                // comparison.
                t.on_command(c.command);
                f.wait_for_jobs();
                service.taken();
                const auto balloons = f.lines("balloon");
                EXPECT_EQ(balloons.empty(), c.balloon[0] == '\0');
                if (!balloons.empty()) {
                    EXPECT_EQ(balloons[0], c.balloon);
                }
            }
            // The service's end does not wait for the kept connection.
            f.drop();
        }

        TEST(tray_actions, service_control_goes_to_the_installer_without_the_right)
        {
            // `calls` holds the expected system calls in order. The direct attempt comes first in
            // every case, and the installer's call follows only where may_control is false.
            struct control_case
            {
                int command;
                bool may_control;
                std::vector<std::string> calls;
                const char* balloon;
            };
            const control_case cases[] = {
                {cmd_stop_service, true, {"stop_service"},
                 "balloon \"Morvantel\" information \"The service is stopping.\""},
                {cmd_stop_service, false, {"stop_service", "setup /service stop"},
                 "balloon \"Morvantel\" information \"The service is stopping.\""},
                {cmd_start_service, true, {"start_service"},
                 "balloon \"Morvantel\" information \"The service is starting.\""},
                {cmd_start_service, false, {"start_service", "setup /service start"},
                 "balloon \"Morvantel\" information \"The service is starting.\""},
                // No service answers the restart request: the service manager
                // restarts it, else the installer.
                {cmd_restart, true, {"start_service restart"},
                 "balloon \"Morvantel\" information \"The service is restarting.\""},
                {cmd_restart, false, {"start_service restart", "setup /service restart"},
                 "balloon \"Morvantel\" information \"The service is restarting.\""},
            };
            for (const control_case& c : cases) {
                SCOPED_TRACE(std::to_string(c.command) + (c.may_control ? " allowed" : " refused"));
                tray_fixture f;
                // Nothing listens on this port, so the restart command's request fails and the
                // tray falls back to the service manager.
                write_text(fs::path(data_folder()) / "settings.json", "{\"port\": " + std::to_string(free_port()) + "}");
                tray& t = f.make();
                f.wait_for_jobs();
                f.skip_log();
                // Calls made while the tray started are dropped, since the comparison below is
                // with the complete list.
                f.seen().taken();
                f.seen().may_control = c.may_control;
                // Set so that the stop command can be seen to clear it.
                t.state().down_notified = true;
                t.on_command(c.command);
                // Checked before the jobs are waited for: on_command itself marks the user's stop,
                // so a poll that fails meanwhile already finds the mark.
                EXPECT_EQ(t.state().user_stop, c.command == cmd_stop_service);
                f.wait_for_jobs();
                EXPECT_EQ(f.seen().taken(), c.calls);
                // The whole list is compared, so a hand-over to the installer must not add a
                // second balloon to the first.
                EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{c.balloon});
                EXPECT_TRUE(f.lines("message_box").empty());
                if (c.command == cmd_stop_service) {
                    EXPECT_FALSE(t.state().down_notified);
                    // No outage balloon while the user's stop takes effect.
                    f.seen().service = parsed(R"({"state":"stopped"})");
                    // An hour passes on the fixture's clock, and the stop the user asked for still
                    // raises no outage balloon.
                    f.advance(3600000);
                    t.poll();
                    f.wait_for_jobs();
                    EXPECT_TRUE(f.lines("balloon").empty());
                    // The service manager's "stopped" state gives this tooltip in place of the one
                    // for a service that does not answer.
                    EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel: stopped");
                }
            }
        }

        TEST(tray_actions, the_token_reaches_the_browser_through_a_private_page_only)
        {
            tray_fixture f;
            // A port nothing listens on: the address is only written, never reached.
            const std::string port = std::to_string(free_port());
            write_text(fs::path(data_folder()) / "settings.json", "{\"port\": " + port + "}");
            // The quote could end the script's string and "</script>" could end the script
            // element, so this token shows whether the page escapes both.
            write_text(fs::path(data_folder()) / "admin.token", "tok\"</script>123");
            tray& t = f.make();
            f.wait_for_jobs();
            f.seen().taken();
            // The address itself carries the token unescaped; the escaping belongs to the page
            // that wraps it.
            EXPECT_EQ(t.interface_address(""), "https://127.0.0.1:" + port + "/#admin=tok\"</script>123");
            t.open_interface();
            t.on_command(cmd_docs);
            const auto calls = f.seen().taken();
            ASSERT_EQ(calls.size(), 2u);
            const std::string folder = platform::user_runtime_folder();
            ASSERT_FALSE(folder.empty());
            const std::string expected[] = {"https://127.0.0.1:" + port + "/#admin=tok\\\"\\u003c/script>123",
                                            "https://127.0.0.1:" + port + "/docs/#admin=tok\\\"\\u003c/script>123"};
            for (int i = 0; i < 2; ++i) {
                // A recorded call reads "open " and then the target; dropping those five
                // characters leaves the page's path.
                const std::string page = calls[i].substr(5);
                EXPECT_EQ(calls[i].find("tok"), std::string::npos) << "no token on the opener's command line";
                EXPECT_EQ(fs::path(page).parent_path().string(), folder);
                struct stat info{};
                ASSERT_EQ(::stat(page.c_str(), &info), 0);
                // Only the owner may read or write the page, as it holds the administration token.
                EXPECT_EQ(info.st_mode & 0777, 0600u);
                std::ifstream in(page);
                const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                EXPECT_NE(html.find("location.replace(\"" + expected[i] + "\")"), std::string::npos) << html;
                EXPECT_EQ(html.find("</script>123"), std::string::npos) << "the token cannot end the script";
            }
            EXPECT_EQ(t.handoff_pages().size(), 2u);
            // Both pages were made at the same time on the fixture's clock, so one millisecond
            // before the lifetime both remain, and the last millisecond removes both.
            f.advance(handoff_lifetime_ms - 1);
            t.run_due_timers();
            EXPECT_EQ(t.handoff_pages().size(), 2u);
            f.advance(1);
            t.run_due_timers();
            EXPECT_TRUE(t.handoff_pages().empty());
            // The pages must be gone from the disk too, not just from the tray's list.
            for (const std::string& call : calls)
                EXPECT_FALSE(fs::exists(call.substr(5)));

            // Without a token the address is opened as it is. The second
            // fixture replaces the first one's recorder, so the first tray goes first.
            f.drop();
            tray_fixture g;
            // This sandbox gets settings but no admin.token, so the address has no "#admin=" part,
            // the opener receives it directly and no page is written.
            write_text(fs::path(data_folder()) / "settings.json", "{\"port\": " + port + "}");
            tray& u = g.make();
            g.wait_for_jobs();
            g.seen().taken();
            u.open_interface();
            EXPECT_EQ(g.seen().taken(), std::vector<std::string>{"open https://127.0.0.1:" + port + "/"});
            EXPECT_TRUE(u.handoff_pages().empty());
        }
    }
}
