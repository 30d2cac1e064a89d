// The tray's logic through the recorder: every poll outcome's icon,
// tooltip, period and balloons; the menu by the service's state; the
// results of the file-manager verbs, the drive's events and the installer's
// result as balloons.
#include "tests/clients/tray/tray_fixture.h"

#include <functional>

#include <sys/stat.h>

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;

        // A tray whose first poll (no service in the sandbox) has come back.
        tray& started(tray_fixture& f)
        {
            tray& t = f.make();
            // The first poll's outcome has to be in before the log and the calls are cleared;
            // otherwise its tooltip or its failure would turn up in the middle of the test.
            f.wait_for_jobs();
            f.skip_log();
            f.seen().taken();
            // The first poll has already begun an outage. Zero ends that count, so the next
            // failure a test applies starts the outage at the tick the test knows, and its
            // thresholds can be met to the millisecond.
            t.state().first_failure_tick = 0;
            return t;
        }

        // Builds the outcome of a poll that got no answer: an error text and the state the service
        // manager gave. The "auto" member is left out unless with_auto is set, so the value of
        // automatic alone has no effect.
        json failure(const std::string& state, bool automatic = false, bool with_auto = false)
        {
            json result = json::empty_object();
            result["error"] = "The Morvantel service does not answer (connection refused).";
            result["service"]["state"] = state;
            if (with_auto)
                result["service"]["auto"] = automatic;
            return result;
        }

        // Builds the outcome of an answered poll from JSON texts. Without an events text the
        // result has no "events" member at all, which differs from an empty list.
        json success(const std::string& info, const std::string& updates = R"({"state":"idle"})",
                     const std::string& events = "")
        {
            json result = json::empty_object();
            result["info"] = parsed(info);
            result["updates"] = parsed(updates);
            if (!events.empty())
                result["events"] = parsed(events);
            return result;
        }

        // Applies the same failure four times per row: at the start, one millisecond before the
        // threshold, at the threshold and ten minutes later. For "running, answered before" that
        // means ticks 3600000, 3629999, 3630000 and 4230000, with the balloon at the third.
        TEST(tray_polling, an_outage_gives_its_tooltip_and_one_balloon_at_its_threshold)
        {
            // One row: the poll's outcome, the history set before it, the tick at the start, and
            // what is expected. The tooltip before holds from the first failure, the tooltip after
            // from the threshold on, counted in milliseconds since that first failure.
            struct outage_case
            {
                const char* name;
                json result;
                bool reached_once;
                bool user_stop;
                std::uint64_t boot_tick;
                std::uint64_t threshold;
                const char* before;
                const char* after;
                const char* balloon;  // empty: none
            };
            // The patience depends on the history as well as on the state. A running service that
            // answered before gets 30 seconds, one that has not answered yet 180. A stopped
            // automatic service gets 300 seconds at tick 100000 but 60 at tick 900000. A stop by
            // the user gives no balloon. The job that threw has no "service" member and is
            // expected to behave as "missing".
            const outage_case cases[] = {
                {"starting", failure("starting"), false, false, 3600000, 300000, "Morvantel: starting",
                 "Morvantel: the service does not answer", "The Morvantel service does not answer."},
                {"running, answered before", failure("running"), true, false, 3600000, 30000,
                 "Morvantel: the service does not answer", "Morvantel: the service does not answer",
                 "The Morvantel service does not answer."},
                {"running, never answered", failure("running"), false, false, 3600000, 180000, "Morvantel: starting",
                 "Morvantel: the service does not answer", "The Morvantel service does not answer."},
                {"stopping", failure("stopping"), false, false, 3600000, 120000, "Morvantel: stopping",
                 "Morvantel: stopping", "The Morvantel service does not answer."},
                {"stopped at boot, automatic", failure("stopped", true, true), false, false, 100000, 300000,
                 "Morvantel: starting", "Morvantel: stopped", "The Morvantel service is stopped."},
                {"stopped late, automatic", failure("stopped", true, true), false, false, 900000, 60000,
                 "Morvantel: stopped", "Morvantel: stopped", "The Morvantel service is stopped."},
                {"stopped by the user", failure("stopped"), true, true, 3600000, 60000, "Morvantel: stopped",
                 "Morvantel: stopped", ""},
                {"stopping by the user", failure("stopping"), true, true, 3600000, 120000, "Morvantel: stopping",
                 "Morvantel: stopping", ""},
                {"missing, answered before", failure("missing"), true, false, 3600000, 60000,
                 "Morvantel: the service does not answer", "Morvantel: the service does not answer",
                 "The Morvantel service does not answer."},
                {"missing", failure("missing"), false, false, 3600000, 300000,
                 "Morvantel: the service does not answer", "Morvantel: the service does not answer",
                 "The Morvantel service does not answer."},
                {"a job that threw", parsed(R"({"error":"bad_alloc"})"), false, false, 3600000, 300000,
                 "Morvantel: the service does not answer", "Morvantel: the service does not answer",
                 "The Morvantel service does not answer."},
            };
            for (const outage_case& c : cases) {
                SCOPED_TRACE(c.name);
                tray_fixture f;
                // Set before the tray is made, so that its first poll already sees the row's time
                // since boot.
                f.seen().tick = c.boot_tick;
                tray& t = started(f);
                t.state().reached_once = c.reached_once;
                t.state().user_stop = c.user_stop;
                // Period and flag start at values other than the expected ones, so the checks
                // below show that apply_poll_result() itself sets 2000 and clears poll_running.
                t.state().poll_period = 5000;
                t.state().poll_running = true;
                t.apply_poll_result(c.result);
                EXPECT_FALSE(t.state().poll_running);
                EXPECT_EQ(to_utf8(t.state().tooltip), c.before);
                EXPECT_EQ(t.state().icon_index, 1);
                EXPECT_EQ(t.state().poll_period, 2000);
                // An outage forgets the position in the drive's events and arms the silent
                // catch-up, so the first answer after it does not announce old events.
                EXPECT_EQ(t.state().events_since, -1);
                EXPECT_TRUE(t.state().skip_events);
                // Both sides of the limit are tried: no balloon one millisecond short of it, the
                // balloon exactly on it. A comparison that is off by one fails in one of the two
                // steps.
                f.advance(c.threshold - 1);
                t.apply_poll_result(c.result);
                EXPECT_TRUE(f.lines("balloon").empty());
                f.advance(1);
                t.apply_poll_result(c.result);
                EXPECT_EQ(to_utf8(t.state().tooltip), c.after);
                const auto balloons = f.lines("balloon");
                if (c.balloon[0] == '\0') {
                    EXPECT_TRUE(balloons.empty());
                } else {
                    // An ASSERT, since the next line reads the first element and must not run on
                    // an empty list.
                    ASSERT_EQ(balloons.size(), 1u);
                    EXPECT_EQ(balloons[0], std::string("balloon \"Morvantel\" warning \"") + c.balloon + "\"");
                }
                // Ten minutes exceed the longest threshold of the table, 300000, so a count that
                // started over after the balloon would show up here as a second one.
                f.advance(600000);
                t.apply_poll_result(c.result);
                EXPECT_TRUE(f.lines("balloon").empty()) << "one balloon per outage";
            }
        }

        TEST(tray_polling, an_answer_sets_the_tooltip_icon_period_and_the_drive_letter)
        {
            tray_fixture f;
            tray& t = started(f);
            // Both flags are set as an outage after a stop by the user leaves them; the checks
            // below then prove that an answer clears them.
            t.state().down_notified = true;
            t.state().user_stop = true;
            // The count of records is a number with a fraction on purpose: 12.7 is shown as 12,
            // cut and not rounded.
            t.apply_poll_result(success(R"({"version":"1.0.11","drive":{"letter":"M","mounted":true},"records":12.7})"));
            EXPECT_TRUE(t.state().reachable);
            EXPECT_TRUE(t.state().reached_once);
            EXPECT_FALSE(t.state().down_notified);
            EXPECT_FALSE(t.state().user_stop);
            EXPECT_EQ(t.state().last_state, "running");
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: drive M: ready\n12 files protected");
            EXPECT_EQ(t.state().icon_index, 0);
            EXPECT_EQ(t.state().poll_period, 5000);
            EXPECT_EQ(f.seen().taken(), std::vector<std::string>{"drive_added M:\\"});
            EXPECT_EQ(t.mounted_letter(), "M");

            // A changed letter is announced as two calls in this order: the old drive goes before
            // the new one comes. The single record also tests the singular, "1 file protected".
            t.apply_poll_result(success(R"({"version":"1.0.11","drive":{"letter":"N","mounted":true},"records":1})"));
            EXPECT_EQ(f.seen().taken(), (std::vector<std::string>{"drive_removed M:\\", "drive_added N:\\"}));
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: drive N: ready\n1 file protected");
            t.apply_poll_result(success(R"({"version":"1.0.11","drive":{"letter":"N","mounted":true},"records":1})"));
            EXPECT_TRUE(f.seen().taken().empty()) << "an unchanged letter is not announced again";

            // No drive, records of a kind that counts as 0; an update result
            // missing keeps the last one.
            json no_updates = success(R"({"version":"1.0.11","drive":{"letter":""},"records":"many"})");
            // With "updates" gone from the answer, last_updates as set on the next line has to
            // survive. Icon 2 below is the proof, since an update that is ready gives that icon
            // and an idle state gives 0.
            no_updates.erase("updates");
            t.state().last_updates = parsed(R"({"state":"ready","latest":"1.0.12"})");
            t.apply_poll_result(no_updates);
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: ready\n0 files protected");
            EXPECT_EQ(f.seen().taken(), std::vector<std::string>{"drive_removed N:\\"});
            EXPECT_EQ(t.state().icon_index, 2);

            // The tooltip keeps 127 characters.
            t.apply_poll_result(success("{\"version\":\"" + std::string(200, '9') + "\"}"));
            // "Morvantel Lantern " has 18 characters and the version 200, so the first line alone
            // is longer than the limit and the cut falls inside it.
            EXPECT_EQ(t.state().tooltip.size(), 127u);
        }

        // The tray remembers the error it has told. The same error in the next answer stays
        // silent, and one answer with a mounted drive in between makes the tray forget it, so that
        // its return is news again.
        TEST(tray_polling, a_drive_error_is_told_once_and_again_after_it_cleared)
        {
            tray_fixture f;
            tray& t = started(f);
            const std::string broken = R"({"version":"1.0.11","drive":{"letter":"M","mounted":false,"error":"the letter is taken"}})";
            const std::string fine = R"({"version":"1.0.11","drive":{"letter":"M","mounted":true}})";
            const std::string told = "balloon \"Morvantel\" warning \"The drive cannot be used: the letter is taken\"";
            t.apply_poll_result(success(broken));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{told});
            // The answer has no "records" member, which the tooltip shows as 0 files.
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: the drive is not available\n0 files protected");
            t.apply_poll_result(success(broken));
            EXPECT_TRUE(f.lines("balloon").empty());
            t.apply_poll_result(success(fine));
            t.apply_poll_result(success(broken));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{told});
        }

        // Two ways lead to an update balloon. A version that is ready is announced unasked, once
        // per version. The other outcomes below are told because update_check_pending says that
        // the user asked, and the final outcome clears that flag.
        TEST(tray_polling, updates_ready_and_the_outcome_of_a_check_asked_by_the_user)
        {
            tray_fixture f;
            tray& t = started(f);
            const std::string info = R"({"version":"1.0.11"})";
            t.apply_poll_result(success(info, R"({"state":"ready","latest":"1.0.12"})"));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{
                "balloon \"Update available\" information \"Version 1.0.12 of Morvantel is ready to install.\""});
            EXPECT_EQ(t.state().icon_index, 2);
            t.apply_poll_result(success(info, R"({"state":"ready","latest":"1.0.12"})"));
            EXPECT_TRUE(f.lines("balloon").empty()) << "once per version";
            // An update that is no longer ready takes its icon back to 0. The loop below starts
            // from this idle state and uses the same tray for its rows, so each row has to leave
            // the flag cleared for the next.
            t.apply_poll_result(success(info, R"({"state":"idle"})"));
            EXPECT_EQ(t.state().icon_index, 0);

            struct check_case
            {
                const char* outcome;
                const char* balloon;  // empty: none
            };
            // A known code picks its own sentence and fills it from "args". An unknown code, or
            // none, falls back to the general sentence with the text of "error". A check that ends
            // in "idle" has nothing to tell, yet it still ends the wait.
            const check_case cases[] = {
                {R"({"state":"up_to_date"})", "balloon \"Morvantel\" information \"Morvantel is up to date.\""},
                {R"({"state":"error","code":"update_download","args":{"e":"timed out"}})",
                 "balloon \"Morvantel\" warning \"The download of the update failed: timed out\""},
                {R"({"state":"error","code":"no_such_code","error":"feed unreachable"})",
                 "balloon \"Morvantel\" warning \"The update check failed: feed unreachable\""},
                {R"({"state":"error","error":"feed unreachable"})",
                 "balloon \"Morvantel\" warning \"The update check failed: feed unreachable\""},
                {R"({"state":"idle"})", ""},
            };
            for (const check_case& c : cases) {
                SCOPED_TRACE(c.outcome);
                // Stands for the user's request. "checking" and "downloading" are steps on the
                // way: they keep the flag, stay silent and shorten the poll period from 5000 to
                // 2000 ms so that the outcome is seen soon.
                t.state().update_check_pending = true;
                t.apply_poll_result(success(info, R"({"state":"checking"})"));
                EXPECT_EQ(t.state().poll_period, 2000);
                t.apply_poll_result(success(info, R"({"state":"downloading"})"));
                EXPECT_TRUE(f.lines("balloon").empty());
                t.apply_poll_result(success(info, c.outcome));
                const auto balloons = f.lines("balloon");
                if (c.balloon[0] == '\0')
                    EXPECT_TRUE(balloons.empty());
                else
                    EXPECT_EQ(balloons, std::vector<std::string>{c.balloon});
                EXPECT_FALSE(t.state().update_check_pending);
                EXPECT_EQ(t.state().poll_period, 5000);
                // The same outcome a second time finds the flag cleared, so it stays silent.
                t.apply_poll_result(success(info, c.outcome));
                EXPECT_TRUE(f.lines("balloon").empty()) << "exactly one balloon";
            }
        }

        // A service newer than the running tray is not enough for a relaunch: the tray's own file
        // must be newer too, or the new process would be the old version again. The file is read
        // at tick T and, after a skipped poll at T + 30000, once more at T + 60000, where it says
        // 1.0.12.
        TEST(tray_polling, a_newer_service_relaunches_the_tray_once_its_file_is_newer)
        {
            tray_fixture f;
            tray& t = started(f);
            const json newer = success(R"({"version":"1.0.12"})");
            t.apply_poll_result(newer);
            EXPECT_EQ(f.seen().version_reads, 1);
            EXPECT_FALSE(t.closed());
            f.advance(30000);
            t.apply_poll_result(newer);
            EXPECT_EQ(f.seen().version_reads, 1) << "the file is read at most once a minute";
            // Changed after the skipped read, so the relaunch can come from nothing but the second
            // read of the file.
            f.seen().file_version = "1.0.12";
            f.advance(30000);
            t.apply_poll_result(newer);
            EXPECT_EQ(f.seen().version_reads, 2);
            EXPECT_EQ(f.seen().taken(), std::vector<std::string>{"relaunch --relaunched"});
            EXPECT_TRUE(t.closed());
            // The relaunch also closes this tray and takes its icon away, which makes room for the
            // new instance.
            EXPECT_FALSE(f.lines("icon_removed").empty());

            // The same version or an older one never reads the file.
            tray_fixture g;
            tray& u = started(g);
            u.apply_poll_result(success(R"({"version":"1.0.11"})"));
            // The parts of a version are compared as numbers. Compared as text, "1.0.9" would sort
            // after "1.0.11", count as newer and cause a read of the file.
            u.apply_poll_result(success(R"({"version":"1.0.9"})"));
            EXPECT_EQ(g.seen().version_reads, 0);
        }

        // A message joins the open group and restarts its wait of 1500 ms; run_due_timers() shows
        // the balloon once the wait is over. A group of one shows its own text, a larger one a
        // count, and a failure in the group turns the balloon into a warning.
        TEST(tray_notifications, results_of_the_verbs_are_grouped_until_they_pause)
        {
            tray_fixture f;
            tray& t = started(f);
            const auto result = [](bool ok, const std::string& text, const std::string& name, const std::string& error) {
                json r = json::empty_object();
                r["ok"] = ok;
                r["text"] = text;
                r["name"] = name;
                r["error"] = error;
                return r;
            };
            // Three results one second apart: one balloon 1.5 s after the last.
            for (int i = 0; i < 3; ++i) {
                // The messages come at 0, 1000 and 2000 ms and the timers run at 1000, 2000 and
                // 3000. Counted from the first message the wait would be over by the run at 2000;
                // since each message restarts it, the balloon comes at 3500.
                t.on_socket_message(result(true, "done", "f" + std::to_string(i), ""));
                f.advance(1000);
                t.run_due_timers();
                EXPECT_TRUE(f.lines("balloon").empty());
            }
            f.advance(500);
            t.run_due_timers();
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{"balloon \"Morvantel\" information \"3 items processed.\""});

            t.on_socket_message(result(true, "a.txt is protected.", "a.txt", ""));
            // In a mixed group the failure wins: the balloon counts the failed items and gives
            // name and error, and leaves out the one that succeeded. The quotes in the name appear
            // escaped in the recorder's log.
            t.on_socket_message(result(false, "b.txt could not be read.", "b.txt \"quoted\"", "access denied"));
            f.advance(1500);
            t.run_due_timers();
            EXPECT_EQ(f.lines("balloon"),
                      std::vector<std::string>{"balloon \"Morvantel\" warning \"1 item not processed, b.txt \\\"quoted\\\": access denied\""});

            // A failure that is alone in its group shows its "text"; its "error", here "gone",
            // does not appear.
            t.on_socket_message(result(false, "c.txt could not be read.", "c.txt", "gone"));
            f.advance(1500);
            t.run_due_timers();
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{"balloon \"Morvantel\" warning \"c.txt could not be read.\""});

            // Members of another type count as empty; "ok" that is no boolean is false.
            t.on_socket_message(parsed(R"({"ok":"yes","text":5})"));
            f.advance(1500);
            t.run_due_timers();
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{"balloon \"Morvantel\" warning \"\""});
            // The balloon has emptied the group, so another full wait shows nothing more.
            f.advance(1500);
            t.run_due_timers();
            EXPECT_TRUE(f.lines("balloon").empty());
        }

        // Builds a list of drive events with consecutive ids from first on. The default kind,
        // "dropped", gives no balloon but still moves the tray's position.
        json events(int first, int count, const std::string& kind = "dropped")
        {
            json list = json::empty_array();
            for (int i = 0; i < count; ++i) {
                json e = json::empty_object();
                e["id"] = first + i;
                e["kind"] = kind;
                e["path"] = "in/file" + std::to_string(i) + ".txt";
                e["message"] = "2 values replaced";
                list.push_back(e);
            }
            return list;
        }

        // After a start or an outage the tray reads the events that piled up without a word. Lists
        // of 100 keep skip_events on; the list of 50 turns it off and is itself still silent. From
        // the next list on, events are announced.
        TEST(tray_notifications, a_backlog_of_drive_events_is_consumed_silently)
        {
            tray_fixture f;
            tray& t = started(f);
            const std::string info = R"({"version":"1.0.11","drive":{"letter":"M","mounted":true}})";
            // Puts the list into an otherwise unchanged answer, so what differs between two polls
            // is the events alone.
            const auto poll_with = [&](const json& list) {
                json result = success(info);
                result["events"] = list;
                t.apply_poll_result(result);
            };
            poll_with(events(1, 100, "protected"));
            EXPECT_EQ(t.state().events_since, 100);
            EXPECT_TRUE(t.state().skip_events);
            poll_with(events(101, 100, "protected"));
            poll_with(events(201, 50, "refused"));
            // The position is the id of the last event taken in: 100 after the first list, 250
            // after the third.
            EXPECT_EQ(t.state().events_since, 250);
            EXPECT_FALSE(t.state().skip_events);
            EXPECT_TRUE(f.lines("balloon").empty());

            // The JSON path mixes a backslash and a slash, and both count as separators: the
            // balloon shows "q3.docx" and no folder.
            json one = parsed(R"([{"id":251,"kind":"protected","path":"reports\\2026/q3.docx","message":"12 values replaced"}])");
            poll_with(one);
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{
                "balloon \"Morvantel drive\" information \"q3.docx is protected: 12 values replaced.\""});
            poll_with(parsed(R"([{"id":252,"kind":"protected","path":"a.txt","message":"1 value replaced"}])"));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{
                "balloon \"Morvantel drive\" information \"a.txt is protected: 1 value replaced.\""});
            // Three protected files and one refused in the same list: the refusal alone is told,
            // as a warning. As it is a single one it is named with its reason; from two files on a
            // count takes the place of the name, as the next two polls show.
            json mixed = events(253, 3, "protected");
            mixed.push_back(parsed(R"({"id":256,"kind":"refused","path":"x/secret.bin","message":"unknown kind"})"));
            poll_with(mixed);
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{
                "balloon \"Morvantel drive\" warning \"secret.bin is refused: unknown kind\""});
            poll_with(events(257, 2, "protected"));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{"balloon \"Morvantel drive\" information \"2 files are protected.\""});
            poll_with(events(259, 2, "refused"));
            EXPECT_EQ(f.lines("balloon"), std::vector<std::string>{"balloon \"Morvantel drive\" warning \"2 files are refused.\""});
            poll_with(events(261, 4, "dropped"));
            EXPECT_TRUE(f.lines("balloon").empty());
            // The four dropped events, ids 261 to 264, gave no balloon but were consumed, so they
            // are not asked for again.
            EXPECT_EQ(t.state().events_since, 264);
            // An answer that is not an array changes nothing.
            poll_with(parsed(R"({"id":999})"));
            EXPECT_EQ(t.state().events_since, 264);
            // An outage starts over from the first event, silently.
            t.apply_poll_result(failure("running"));
            EXPECT_EQ(t.state().events_since, -1);
            // The ids start at 1 again, as they do for a tray that has lost its position. Twenty
            // events are few enough to end the catch-up with this one list.
            poll_with(events(1, 20, "protected"));
            EXPECT_TRUE(f.lines("balloon").empty());
            EXPECT_FALSE(t.state().skip_events);
        }

        // The installer leaves its result in a file, and the tray reads it with the outcome of its
        // first poll. A result older than the tray's start is ignored unless
        // show_setup_result_always is set.
        TEST(tray_notifications, a_failed_update_of_the_installer_is_told_once)
        {
            struct setup_case
            {
                const char* name;
                std::string file;
                bool always;
                const char* balloon;  // empty: none
            };
            // The clock of the tray's start. The rows use times five seconds after and before it,
            // to fall on either side of the comparison.
            const std::int64_t start = 1800000000;
            const std::string after = std::to_string(start + 5);
            const std::string before = std::to_string(start - 5);
            // A rollback has its own sentence, which leaves out the error text; other failures
            // quote it. A result without "ok" does not count as a failure, and a file that can't
            // be used is passed over in silence.
            const setup_case cases[] = {
                {"rolled back", R"({"ok":false,"rolled_back":true,"version":"1.0.12","previous":"1.0.11","error":"disk full","time":)" + after + "}",
                 false, "balloon \"Update failed\" warning \"The update to version 1.0.12 failed: the previous version was put back.\""},
                {"failed", R"({"ok":false,"version":"1.0.12","error":"disk full","time":)" + after + "}", false,
                 "balloon \"Update failed\" warning \"The update to version 1.0.12 failed: disk full\""},
                {"succeeded", R"({"ok":true,"version":"1.0.12","time":)" + after + "}", false, ""},
                {"no ok member", R"({"version":"1.0.12","time":)" + after + "}", false, ""},
                {"before this start", R"({"ok":false,"version":"1.0.12","error":"x","time":)" + before + "}", false, ""},
                {"before this start, asked", R"({"ok":false,"version":"1.0.12","error":"x","time":)" + before + "}", true,
                 "balloon \"Update failed\" warning \"The update to version 1.0.12 failed: x\""},
                {"not JSON", "{", false, ""},
                {"too large", std::string(65537, ' '), false, ""},
            };
            for (const setup_case& c : cases) {
                SCOPED_TRACE(c.name);
                tray_fixture f;
                // Written after the fixture has set up its sandbox and before make(), because the
                // tray looks for the file with its first poll.
                write_text(fs::path(data_folder()) / "logs/setup-result.json", c.file);
                f.seen().now = start;
                tray& t = f.make();
                // This is why started() is not used here: the flag must be set after make() but
                // before wait_for_jobs() lets the first outcome in.
                t.state().show_setup_result_always = c.always;
                // The first poll's result reads the file.
                f.wait_for_jobs();
                const auto balloons = f.lines("balloon");
                if (c.balloon[0] == '\0')
                    EXPECT_TRUE(balloons.empty());
                else
                    EXPECT_EQ(balloons, std::vector<std::string>{c.balloon});
                // Failure, answer, failure, ten seconds apart. The times stay below the outage
                // thresholds, and the answer in the middle starts a new outage, so a balloon here
                // could only be the installer's result shown again.
                for (int i = 0; i < 3; ++i) {
                    f.advance(10000);
                    t.apply_poll_result(i == 1 ? success(R"({"version":"1.0.11"})") : failure("running"));
                }
                EXPECT_TRUE(f.lines("balloon").empty()) << "shown at most once";
            }
        }

        // Compares the whole menu as one line of the recorder's log, so the order, the separators,
        // the default item and the disabled items are checked together with the texts.
        TEST(tray_menu, items_follow_the_service_state)
        {
            // A row sets last_state on a tray that has had no answer; the line is the "Service"
            // submenu expected for it.
            struct menu_case
            {
                const char* name;
                std::function<void(tray&)> set;
                const char* line;
            };
            // The end of the menu differs by one thing: "Documentation" is disabled while the
            // service does not answer.
            const std::string tail = " - 106:\"Documentation\"(disabled) 107:\"About Morvantel\" - 108:\"Quit\"";
            const std::string up_tail = " - 106:\"Documentation\" 107:\"About Morvantel\" - 108:\"Quit\"";
            const std::string down_head = "popup_menu 100:\"Open Morvantel\"(disabled)(default) - 102:\"Check for updates\"(disabled)";
            // Start (105) and stop (110) share one place in the submenu: "starting" shows the stop
            // item, the other rows the start item. While the service is starting, stopping or
            // missing, none of its items can be used; with no state known yet, starting it is
            // offered as it is for "stopped".
            const std::vector<menu_case> cases = {
                {"before the first poll", [](tray& t) { t.state().last_state = ""; },
                 " >\"Service\" [ 104:\"Restart the service\"(disabled) 105:\"Start the service\" ]"},
                {"stopped", [](tray& t) { t.state().last_state = "stopped"; },
                 " >\"Service\" [ 104:\"Restart the service\"(disabled) 105:\"Start the service\" ]"},
                {"starting", [](tray& t) { t.state().last_state = "starting"; },
                 " >\"Service\" [ 104:\"Restart the service\"(disabled) 110:\"Stop the service\"(disabled) ]"},
                {"stopping", [](tray& t) { t.state().last_state = "stopping"; },
                 " >\"Service\" [ 104:\"Restart the service\"(disabled) 105:\"Start the service\"(disabled) ]"},
                {"missing", [](tray& t) { t.state().last_state = "missing"; },
                 " >\"Service\" [ 104:\"Restart the service\"(disabled) 105:\"Start the service\"(disabled) ]"},
            };
            for (const menu_case& c : cases) {
                SCOPED_TRACE(c.name);
                tray_fixture f;
                tray& t = started(f);
                c.set(t);
                t.show_tray_menu();
                EXPECT_EQ(f.lines("popup_menu"), std::vector<std::string>{down_head + c.line + tail});
            }

            tray_fixture f;
            tray& t = started(f);
            const fs::path refused = f.box() / "refused";
            // The subfolder carries the id that the fixture's user_sid gives. It has to exist for
            // "Refused files" to appear in the menu.
            fs::create_directories(refused / "S-1-22-1-1000");
            // The letter "M&N" is no real drive; it shows that texts from the service are escaped.
            // A single ampersand in a menu text marks the access key, so it appears doubled, as
            // "M&&N:".
            t.apply_poll_result(success(R"({"version":"1.0.11","drive":{"letter":"M&N","mounted":true,"refused_folder":")" +
                                            refused.string() + "\"}}",
                                        R"({"state":"error","error":")" + std::string(200, 'e') + "\"}"));
            t.show_tray_menu();
            // The text is cut to 160 characters with the ellipsis included: 25 for "The update
            // check failed: ", 134 of the 200 letters and 1 for the ellipsis.
            const std::string cut = "The update check failed: " + std::string(134, 'e') + "\u2026";
            EXPECT_EQ(f.lines("popup_menu"),
                      std::vector<std::string>{"popup_menu 100:\"Open Morvantel\"(default) 101:\"Open the drive M&&N:\" "
                                               "109:\"Refused files\" - 102:\"Check for updates\" 0:\"" + cut +
                                               "\"(disabled) >\"Service\" [ 104:\"Restart the service\" "
                                               "110:\"Stop the service\" ]" + up_tail});
            // This answer has no drive and no refused folder, so both items go, and the install
            // item stands in the place of the error line.
            t.apply_poll_result(success(R"({"version":"1.0.11"})", R"({"state":"ready","latest":"1.0.12"})"));
            t.show_tray_menu();
            EXPECT_EQ(f.lines("popup_menu"),
                      std::vector<std::string>{"popup_menu 100:\"Open Morvantel\"(default) - 102:\"Check for updates\" "
                                               "103:\"Install version 1.0.12\" >\"Service\" [ 104:\"Restart the service\" "
                                               "110:\"Stop the service\" ]" + up_tail});
            // Each ampersand is doubled by itself, even next to another: the three here become
            // six.
            EXPECT_EQ(menu_escape(u"a&b&&"), u"a&&b&&&&");
        }

        TEST(tray_menu, the_drive_and_refused_items_open_their_folders)
        {
            tray_fixture f;
            tray& t = started(f);
            // The commands are sent directly, without the menu, so on_command() has to check for
            // itself that there is a drive or a folder.
            t.on_command(cmd_drive);
            t.on_command(cmd_refused);
            EXPECT_TRUE(f.seen().taken().empty()) << "nothing to open without a drive";
            const fs::path refused = f.box() / "refused";
            fs::create_directories(refused / "S-1-22-1-1000");
            t.apply_poll_result(success(R"({"version":"1.0.11","drive":{"letter":"M","mounted":true,"refused_folder":")" +
                                        refused.string() + "\"}}"));
            // Forgets the "drive_added" call the answer has caused, so the list below holds what
            // the two commands did.
            f.seen().taken();
            t.on_command(cmd_drive);
            t.on_command(cmd_refused);
            EXPECT_EQ(f.seen().taken(),
                      (std::vector<std::string>{"open M:\\", "open " + (refused / "S-1-22-1-1000").string()}));
            // The service's answer still names the folder. The empty result shows that
            // user_refused_folder() looks at the disk when it is called.
            fs::remove(refused / "S-1-22-1-1000");
            EXPECT_EQ(t.user_refused_folder(), "");
        }

        // A click on the icon opens the interface when the service answers and the menu when it
        // does not. The fixture's clock decides what a double click is: a click 100 ms after
        // another is dropped, one after 1000 ms counts.
        TEST(tray_window, clicks_open_the_interface_or_the_menu_and_a_double_click_counts_once)
        {
            tray_fixture f;
            tray& t = started(f);
            t.on_event({"icon_click", ui::no_widget, 0, ""});
            EXPECT_EQ(f.lines("popup_menu").size(), 1u) << "the service does not answer: the menu";
            t.apply_poll_result(success(R"({"version":"1.0.11"})"));
            f.seen().taken();
            // Moves past the click that opened the menu, so the next one is not taken for the
            // second half of a double click.
            f.advance(1000);
            t.on_event({"icon_click", ui::no_widget, 0, ""});
            f.advance(100);
            t.on_event({"icon_click", ui::no_widget, 0, ""});
            const auto calls = f.seen().taken();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].rfind("open ", 0), 0u);
            // The event for the menu shows it even though the service answers now.
            t.on_event({"icon_menu", ui::no_widget, 0, ""});
            EXPECT_EQ(f.lines("popup_menu").size(), 1u);

            // A second instance's open waits for the first answer.
            tray_fixture g;
            tray& u = started(g);
            u.on_socket_message(parsed(R"({"request":"open"})"));
            // The request can't be met yet, so it is kept as a flag. The first answer opens the
            // interface once and clears it.
            EXPECT_TRUE(u.state().open_pending);
            EXPECT_TRUE(g.seen().taken().empty());
            u.apply_poll_result(success(R"({"version":"1.0.11"})"));
            EXPECT_FALSE(u.state().open_pending);
            EXPECT_EQ(g.seen().taken().size(), 1u);
        }

        // The window is asked for twice, by the menu's command and by a second instance's message,
        // and must exist once. Its layout is then compared through the recorder's text of the
        // widget tree.
        TEST(about_window, one_window_with_its_picture_texts_and_buttons)
        {
            tray_fixture f;
            tray& t = started(f);
            // The area is x, y, width and height. The window of 600 by 560 then starts at 100 +
            // (1000 - 600) / 2 = 300 and 50 + (700 - 560) / 2 = 120, the place expected below.
            f.recorder().set_work_area({100, 50, 1000, 700});
            t.on_command(cmd_about);
            t.on_socket_message(parsed(R"({"request":"about"})"));
            const std::string tree = f.recorder().tree();
            // The first and the last match are the same place, so the title occurs once. Two
            // misses would be equal as well; the next check rules that out.
            EXPECT_EQ(tree.find("window \"About Morvantel\""), tree.rfind("window \"About Morvantel\"")) << tree;
            // Fixed in size, with the program's icon, in the middle of the work area, on the background colour.
            EXPECT_NE(tree.find("window \"About Morvantel\" colors=#fafbfe/#171a2b fixed icon=32x32 at 300,120 600x560"),
                      std::string::npos)
                << tree;
            EXPECT_NE(tree.find("picture \"\" picture=600x150 at 0,0 600x150"), std::string::npos) << tree;
            // The title in the display font and the accent colour.
            EXPECT_NE(tree.find("label \"Morvantel\" id=3000 font=\"Segoe UI/17/600/23px\" colors=#fafbfe/#3d6bff at 18,162 564x36"),
                      std::string::npos)
                << tree;
            EXPECT_NE(tree.find("label \"Morvantel Lantern, version 1.0.11\\x0aAnonymization of the personal data of "
                                "documents, on this computer: nothing leaves it.\\x0a\\x0aWritten by Morvantel "
                                "<support@morvantel.example>\\x0aBased on the open source Larkspire library\\x0a\\x0a"
                                "Copyright \u00A9 2026 Morvantel\\x0a\" id=3001 font=\"Segoe UI/9/400/12px\" colors=#fafbfe/#171a2b"),
                      std::string::npos)
                << tree;
            EXPECT_NE(tree.find("button \"Project page\" id=3002 font=\"Segoe UI/9/400/12px\" colors=#fafbfe/#171a2b at 18,512 150x30"),
                      std::string::npos)
                << tree;
            // The right edge, 472 + 110 = 582, and the lower edge, 512 + 30 = 542, both keep the
            // margin of 18 to a window of 600 by 560. "default" makes Enter press this button.
            EXPECT_NE(tree.find("button \"Close\" id=3003 font=\"Segoe UI/9/400/12px\" colors=#fafbfe/#171a2b default at 472,512 110x30"),
                      std::string::npos)
                << tree;
            ASSERT_NE(t.state().about_window, ui::no_widget);
            // Closing the tray has to take its open window along and reset the id.
            t.close();
            EXPECT_EQ(t.state().about_window, ui::no_widget);
            EXPECT_EQ(f.recorder().tree().find("About Morvantel"), std::string::npos);
        }

        TEST(about_window, enter_escape_the_close_box_and_close_end_it_and_the_project_button_opens_the_page)
        {
            tray_fixture f;
            tray& t = started(f);
            struct row
            {
                const char* what;
                std::function<void(ui::widget_id window)> act;
            };
            // Enter works through the default button, Escape through the key itself and the close
            // box through an injected event; the three must end in the same state.
            const row rows[] = {
                {"Enter", [&](ui::widget_id w) { f.recorder().press_key(w, "Return"); }},
                {"Escape", [&](ui::widget_id w) { f.recorder().press_key(w, "Escape"); }},
                {"the close box", [&](ui::widget_id w) { f.recorder().inject({"close", w, 0, ""}); }},
            };
            for (const row& r : rows)
            {
                t.show_about();
                const ui::widget_id window = t.state().about_window;
                ASSERT_NE(window, ui::no_widget) << r.what;
                r.act(window);
                // Keys and injected events wait in the recorder until it runs; without this call
                // the window would still be there.
                f.recorder().run_pending(std::chrono::milliseconds(0));
                EXPECT_EQ(t.state().about_window, ui::no_widget) << r.what;
                EXPECT_EQ(f.recorder().tree().find("About Morvantel"), std::string::npos) << r.what;
            }
            EXPECT_TRUE(f.seen().taken().empty()) << "nothing opened";
            // The project button opens the page and leaves the window open.
            t.show_about();
            const std::string tree = f.recorder().tree();
            const ui::widget_id window = t.state().about_window;
            ui::widget_id project = ui::no_widget;
            // The button is found by its place, as the tray's state is not asked for its id. The
            // search covers the ten ids from the window's own on.
            for (ui::widget_id id = window; id < window + 10 && project == ui::no_widget; ++id)
                if (f.recorder().place_of(id) == ui::rect{18, 512, 150, 30})
                    project = id;
            ASSERT_NE(project, ui::no_widget) << tree;
            f.recorder().inject({"click", project, 0, ""});
            f.recorder().run_pending(std::chrono::milliseconds(0));
            EXPECT_EQ(f.seen().taken(), std::vector<std::string>{"open https://morvantel.example/"});
            EXPECT_EQ(t.state().about_window, window);
        }

        // Moved to a screen of 144 DPI: the suggested place, the fonts of
        // that density, the picture decoded again at the new width and the
        // layout of the new size; back at 96 DPI all is as it was.
        TEST(about_window, a_change_of_density_takes_the_suggested_size_the_fonts_and_the_layout)
        {
            tray_fixture f;
            tray& t = started(f);
            // The window of 600 by 560 starts at (1920 - 600) / 2 = 660 and (1040 - 560) / 2 =
            // 240. The change of density below keeps this corner and changes the size.
            f.recorder().set_work_area({0, 0, 1920, 1040});
            t.show_about();
            const ui::widget_id window = t.state().about_window;
            const std::string before = f.recorder().tree();
            f.recorder().change_dpi(window, 144);
            f.recorder().run_pending(std::chrono::milliseconds(0));
            const std::string tree = f.recorder().tree();
            // 144 DPI is 1.5 times 96: 600 by 560 becomes 900 by 840, the margin 18 becomes 27 and
            // the button's top 512 becomes 768. The fonts are computed from points, so 17 points
            // give 34 pixels, not 1.5 times the rounded 23. The window's icon stays at 32 by 32.
            for (const char* wanted : {"fixed icon=32x32 at 660,240 900x840", "picture=900x225 at 0,0 900x225",
                                       "id=3000 font=\"Segoe UI/17/600/34px\" colors=#fafbfe/#3d6bff at 27,243 846x54",
                                       "id=3001 font=\"Segoe UI/9/400/18px\"",
                                       "button \"Project page\" id=3002 font=\"Segoe UI/9/400/18px\" colors=#fafbfe/#171a2b at 27,768 225x45",
                                       "button \"Close\" id=3003 font=\"Segoe UI/9/400/18px\" colors=#fafbfe/#171a2b default at 708,768 165x45"})
                EXPECT_NE(tree.find(wanted), std::string::npos) << wanted << "\n" << tree;
            f.recorder().change_dpi(window, 96);
            f.recorder().run_pending(std::chrono::milliseconds(0));
            // Comparing the whole tree would reveal a size scaled from the enlarged one with a
            // rounding error instead of being worked out anew.
            EXPECT_EQ(f.recorder().tree(), before);
            t.close();
        }

        TEST(about_window, is_centred_on_the_work_area_and_scaled_for_the_screen)
        {
            // One screen: its density and work area, then the parts of the tree's text expected
            // for the window, the title and the title's font.
            struct row
            {
                int dpi;
                ui::rect area;
                std::string window;
                std::string title;
                std::string title_font;
            };
            // In the last row the window of 900 by 840 starts at (1920 - 900) / 2 = 510 and 24 +
            // (1056 - 840) / 2 = 132. In the second, centring would give 10 + (500 - 600) / 2 =
            // -40, outside the area, so the corner is used instead.
            const row rows[] = {
                {96, {0, 0, 1920, 1040}, "at 660,240 600x560", "at 18,162 564x36", "23px"},
                // A work area smaller than the window: it starts at the area's corner.
                {96, {10, 30, 500, 400}, "at 10,30 600x560", "at 18,162 564x36", "23px"},
                // At 144 DPI the client area is 900 x 840, the margin 27 and the 17 points 34 pixels high.
                {144, {0, 24, 1920, 1056}, "at 510,132 900x840", "at 27,243 846x54", "34px"},
            };
            for (const row& r : rows)
            {
                tray_fixture f;
                tray& t = started(f);
                // Density and area are set before the window is made, so this tests the first
                // layout; the test above covers a change while the window is open.
                f.recorder().set_dpi(r.dpi);
                f.recorder().set_work_area(r.area);
                t.show_about();
                const std::string tree = f.recorder().tree();
                EXPECT_NE(tree.find("fixed icon=32x32 " + r.window), std::string::npos) << r.dpi << "\n" << tree;
                EXPECT_NE(tree.find("id=3000 font=\"Segoe UI/17/600/" + r.title_font + "\" colors=#fafbfe/#3d6bff " + r.title),
                          std::string::npos)
                    << r.dpi << "\n" << tree;
                t.close();
            }
        }
    }
}
