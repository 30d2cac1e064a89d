// The assistant on the recorder: its pages, buttons and texts, the options
// it hands to the work, the progress and end messages of the worker, the
// failure and cancel paths, the language list and the folder choice. The
// work is a stand-in of the test here; the whole installation through the
// real transaction is the wizard program's test.
#include "setup/wizard.h"

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/setup_transaction.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    namespace reg = platform::registry;
    using namespace std::chrono_literals;

    // What the stand-in work was given, and what it answers.
    struct work_record
    {
        // Held while the worker and the test may touch the fields at the same time. A test that
        // sets the answer before the work starts, or reads the record after it has ended, can do
        // without.
        std::mutex mutex;
        std::condition_variable changed;
        // Counted after the wait for release, so a run still being held is not included. Zero
        // proves that the work was never started.
        int runs = 0;
        setup_options options;
        bool update = false;
        bool close_tray = false;
        // Starts as true, the opposite of what the uninstallation test chooses, so that a false
        // found here must have come from the assistant.
        bool keep_data = true;
        bool succeed = true;
        setup_outcome answer;
        // The work waits for this before it ends, so a test sees page 4.
        bool release = true;
    };

    // Builds a work that installs and removes nothing. Both operations first store their arguments
    // in the record, then share one ending that reports a step and a detail, waits for release and
    // returns the prepared answer. The record is held by shared pointer because the work runs on
    // the assistant's worker thread.
    wizard_work stand_in(const std::shared_ptr<work_record>& record)
    {
        wizard_work w;
        const auto finish = [record](const setup_progress& progress, setup_outcome& outcome) {
            progress(0, lookup_text("step_stop"), false);
            // Progress counts to 1000, so 350 appears in the window as 35.
            progress(350, "Copying morvantel-service", true);
            std::unique_lock<std::mutex> lock(record->mutex);
            record->changed.wait(lock, [&] { return record->release; });
            ++record->runs;
            // Copied after the wait, so an answer the test changes while the work is held still
            // reaches the assistant.
            outcome = record->answer;
            record->changed.notify_all();
            return record->succeed;
        };
        w.install = [record, finish](const setup_options& options, bool update, bool close_tray,
                                     const setup_progress& progress, setup_outcome& outcome) {
            {
                // The lock ends with this block because finish locks the same mutex; holding it
                // across the call would make the thread wait for itself. Storing the arguments
                // before the wait also lets a test read them while the work is held.
                const std::lock_guard<std::mutex> lock(record->mutex);
                record->options = options;
                record->update = update;
                record->close_tray = close_tray;
            }
            return finish(progress, outcome);
        };
        w.uninstall = [record, finish](bool keep_data, const setup_progress& progress, setup_outcome& outcome) {
            {
                const std::lock_guard<std::mutex> lock(record->mutex);
                record->keep_data = keep_data;
            }
            return finish(progress, outcome);
        };
        return w;
    }

    // Runs the assistant on the recorder, a backend that keeps its windows as text. Tests inject
    // user actions, read the controls from the recorder's tree and the calls from its log, and
    // look in the work record for what the assistant handed over.
    class wizard_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto made = std::make_unique<ui::recorder>();
            // The pointer is taken before the recorder is moved into the current backend and is
            // used by the tests until TearDown.
            rec = made.get();
            ui::set_current_backend(std::move(made));
            choose_language("en");
            record = std::make_shared<work_record>();
        }
        void TearDown() override
        {
            // The assistant is destroyed while its backend is still set, because closing the
            // window needs it.
            wiz.reset();
            ui::set_current_backend(nullptr);
        }

        // Replaces an assistant opened earlier in the same test, so references to the former one
        // end here. free_space stays empty unless a test passes its own count.
        wizard& open(bool uninstall, std::function<std::uint64_t(const std::string&)> free_space = {})
        {
            wizard_work work = stand_in(record);
            work.free_space = std::move(free_space);
            wiz = std::make_unique<wizard>(uninstall, std::move(work));
            rec->set_handler([this](const ui::event& e) { wiz->handle(e); });
            // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
            // function that returns a reference.
            EXPECT_TRUE(wiz->open());
            return *wiz;
        }

        // A user action on a control, handled at once.
        void act(const char* kind, int id, int value = 0, const std::string& text = "")
        {
            rec->inject({kind, wiz->control(id), value, text});
            wiz->pump(0ms);
        }
        void click(int id) { act("click", id); }

        // Pumps until the work has ended.
        void wait_for_end()
        {
            // Ends when the worker has finished and the page has moved on, since the end message
            // may be handled a little later than the work itself ends. After 500 rounds of 10 ms
            // it gives up and the check below reports a work still running.
            for (int i = 0; i < 500 && (wiz->working() || wiz->page() == page_progress); ++i)
                wiz->pump(10ms);
            ASSERT_FALSE(wiz->working());
        }

        // The recorder's line of a control.
        std::string line_of(int id) const
        {
            const std::string tree = rec->tree();
            // The blanks on both sides keep one id from matching inside a longer one: " id=12 " is
            // not found in " id=122 ".
            const std::string needle = " id=" + std::to_string(id) + " ";
            const auto at = tree.find(needle);
            if (at == std::string::npos)
                return "";
            // On the first line rfind finds no line break and returns npos; adding one wraps to 0,
            // the start of the tree. On a last line without a break the length becomes very large
            // and substr stops at the end of the text.
            const auto start = tree.rfind('\n', at) + 1;
            return tree.substr(start, tree.find('\n', at) - start);
        }
        bool shown(int id) const { return line_of(id).find(" hidden") == std::string::npos; }
        bool enabled(int id) const { return line_of(id).find(" disabled") == std::string::npos; }

        // Must run before open, since the assistant decides between installation, update and
        // uninstallation from these records.
        void install_product(const std::string& version)
        {
            const std::string folder = (box / "opt/Morvantel").string();
            ASSERT_TRUE(create_folders(folder));
            ASSERT_TRUE(write_file_atomic(folder + "/morvantel-service", "x"));
            ASSERT_TRUE(reg::write_value(reg::hive::local_machine, uninstall_key, "DisplayVersion",
                                         reg::value::text(version)));
            ASSERT_TRUE(reg::write_value(reg::hive::local_machine, uninstall_key, "InstallLocation",
                                         reg::value::text(folder)));
        }

        // Members are destroyed in reverse order, so the sandbox outlives the assistant and the
        // record.
        morvantel::testing::sandbox box;
        ui::recorder* rec = nullptr;
        std::shared_ptr<work_record> record;
        std::unique_ptr<wizard> wiz;
    };

    TEST_F(wizard_test, an_installation_goes_through_every_page_and_hands_the_choices_to_the_work)
    {
        wizard& w = open(false);
        EXPECT_EQ(w.page(), page_welcome);
        EXPECT_EQ(w.text_of(id_title), lookup_text("welcome_title"));
        EXPECT_NE(w.text_of(id_text).find("1.0.11"), std::string::npos);
        EXPECT_FALSE(shown(id_back));
        EXPECT_TRUE(shown(id_language) && shown(id_cancel) && enabled(id_next));
        EXPECT_FALSE(shown(id_license));

        click(id_next);
        EXPECT_EQ(w.page(), page_license);
        EXPECT_TRUE(shown(id_license) && shown(id_back));
        EXPECT_FALSE(enabled(id_next)) << "the licence is not accepted yet";
        // The click is sent although the button is disabled, which shows that the state is
        // enforced and not just displayed.
        click(id_next);
        EXPECT_EQ(w.page(), page_license) << "a disabled button does nothing";
        act("toggle", id_accept, 1);
        EXPECT_TRUE(enabled(id_next));
        EXPECT_NE(line_of(id_license).find("Apache License"), std::string::npos) << "the licence text is shown";

        click(id_next);
        EXPECT_EQ(w.page(), page_folders);
        EXPECT_EQ(w.text_of(id_programs), (box / "opt/Morvantel").string());
        // With no payload attached, the space required is zero, so the label can be compared with
        // fixed numbers.
        EXPECT_NE(w.text_of(id_space).find(
                      fill_placeholder_list(lookup_text("space_required"), {{"s", "0 B"}, {"mb", "0.0"}})),
                  std::string::npos)
            << "the test program carries no payload";
        EXPECT_TRUE(enabled(id_next));
        // Other folders, typed by the user; the space is counted 400 ms after the last change.
        const std::string programs = (box / "srv/Programs/Morvantel").string();
        const std::string data = (box / "srv/Data/Morvantel").string();
        act("edit", id_programs, 0, programs);
        act("edit", id_data, 0, data);
        EXPECT_NE(rec->log().back().find("timer 1 400ms"), std::string::npos);
        // The timer's event is injected directly, so the test does not have to wait the 400 ms.
        act("timer", 0, space_timer);

        // Goes back from the folders to the licence and forward again, past the folders, to the
        // options. The typed folders must survive this, as the record shows at the end.
        click(id_back);
        EXPECT_EQ(w.page(), page_license);
        EXPECT_TRUE(enabled(id_next)) << "the licence stays accepted";
        click(id_next);
        click(id_next);
        EXPECT_EQ(w.page(), page_options);
        EXPECT_EQ(w.text_of(id_next), lookup_text("btn_install"));
        EXPECT_NE(line_of(id_drive).find("items=\"No drive|"), std::string::npos) << line_of(id_drive);
        EXPECT_NE(line_of(id_drive).find("value=1"), std::string::npos) << "the configured letter A is chosen";
        // Entry 0 of the list is "No drive" and entry 1 is the letter A, so this choice has to
        // reach the work as an empty letter.
        act("select", id_drive, 0);
        // All digits, so the field takes it, but below the lowest accepted port of 1024. The work
        // must therefore get the configured port.
        act("edit", id_port, 0, "80");
        act("toggle", id_desktop, 1);
        act("toggle", id_trust, 0);

        {
            // Holds the work before it is started; otherwise it could end before the checks of the
            // progress page have run.
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = false;
        }
        click(id_next);
        EXPECT_EQ(w.page(), page_progress);
        EXPECT_TRUE(w.working());
        EXPECT_FALSE(shown(id_back));
        EXPECT_FALSE(enabled(id_next));
        EXPECT_FALSE(enabled(id_cancel));
        // The worker's progress arrives while it works: the detail line under the step.
        for (int i = 0; i < 200 && line_of(id_detail).find("Copying") == std::string::npos; ++i)
            w.pump(10ms);
        // The reported 350 of 1000 becomes 35 in the bar.
        EXPECT_NE(line_of(id_progress).find("value=35"), std::string::npos) << line_of(id_progress);
        EXPECT_EQ(w.text_of(id_step), lookup_text("step_stop")) << "a detail keeps the step";
        EXPECT_EQ(w.text_of(id_detail), "Copying morvantel-service");
        // Neither the close box nor Cancel stop the work.
        rec->inject({"close", w.window(), 0, ""});
        // The event is handled but leaves the window open, and so does the click on the disabled
        // Cancel button that follows.
        w.pump(0ms);
        click(id_cancel);
        EXPECT_FALSE(w.closed());
        {
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = true;
            // Set while the worker is still waiting. It copies the answer after its release, so
            // this note appears on the finish page.
            record->answer.notes = "A note of the work.";
        }
        record->changed.notify_all();
        wait_for_end();

        EXPECT_EQ(w.page(), page_finish);
        EXPECT_EQ(w.text_of(id_title), lookup_text("finish_title"));
        // The notes of the work follow the standard text after a blank line. The folder named is
        // the one the user typed, not the one first offered.
        EXPECT_EQ(w.text_of(id_text), fill_placeholder_list(lookup_text("finish_text"), {{"v", "1.0.11"}, {"p", programs}}) +
                                          "\n\nA note of the work.");
        EXPECT_TRUE(shown(id_launch));
        EXPECT_FALSE(shown(id_cancel));
        EXPECT_EQ(w.text_of(id_next), lookup_text("btn_finish"));
        {
            // These checks compare what the work received with each choice made on the pages. The
            // context menu was left alone, so its offered value is expected.
            const std::lock_guard<std::mutex> lock(record->mutex);
            EXPECT_EQ(record->options.programs_folder, programs);
            EXPECT_EQ(record->options.data_folder, data);
            EXPECT_EQ(record->options.drive_letter, "") << "No drive";
            EXPECT_EQ(record->options.port, default_port) << "port 80 is replaced by the configured port";
            EXPECT_TRUE(record->options.desktop_shortcut);
            EXPECT_FALSE(record->options.trust_authority);
            EXPECT_TRUE(record->options.context_menu);
            EXPECT_FALSE(record->update);
            EXPECT_TRUE(record->close_tray);
        }
        click(id_next);
        EXPECT_TRUE(w.closed());
        EXPECT_EQ(w.exit_code(), 0);
    }

    TEST_F(wizard_test, a_failed_installation_shows_its_error_and_the_roll_back)
    {
        // The answer is prepared before the assistant opens; no worker exists yet, so the lock is
        // not needed.
        record->succeed = false;
        record->answer.error = "the disk is full";
        record->answer.rolled_back = true;
        wizard& w = open(false);
        click(id_next);
        act("toggle", id_accept, 1);
        click(id_next);
        click(id_next);
        click(id_next);
        wait_for_end();
        EXPECT_EQ(w.page(), page_finish);
        EXPECT_EQ(w.text_of(id_title), lookup_text("error_title"));
        // The error stands twice: once in the failure message and once in the one about the
        // roll-back, which follows because rolled_back was set.
        EXPECT_EQ(w.text_of(id_text), fill_placeholder_list(lookup_text("error_failed"), {{"e", "the disk is full"}}) +
                                          "\n\n" +
                                          fill_placeholder_list(lookup_text("install_rolled_back"),
                                                                {{"e", "the disk is full"}}));
        EXPECT_FALSE(shown(id_launch));
        // The close box ends a finished assistant without a question.
        rec->inject({"close", w.window(), 0, ""});
        w.pump(0ms);
        EXPECT_TRUE(w.closed());
        // A failed installation ends with 1, also when the window is closed by its close box.
        EXPECT_EQ(w.exit_code(), 1);
        // The whole log is searched, not just its end, because a question asked at any earlier
        // point would be wrong here too.
        for (const auto& line : rec->log())
            EXPECT_EQ(line.find("message_box"), std::string::npos) << line;
    }

    TEST_F(wizard_test, cancel_asks_and_only_yes_closes)
    {
        wizard& w = open(false);
        click(id_next);
        // No answer has been prepared, so the recorder's own No applies and the assistant goes on.
        click(id_cancel);
        EXPECT_FALSE(w.closed()) << "the recorder answers No";
        EXPECT_NE(rec->log().back().find("message_box \"Morvantel\" question \"" + lookup_text("cancel_confirm")),
                  std::string::npos)
            << rec->log().back();
        // Prepares the reply for the next message box. The recorder takes answers as text, so the
        // number of the Yes button is converted.
        rec->answer(std::to_string(ui::answer_yes));
        rec->inject({"close", w.window(), 0, ""});
        w.pump(0ms);
        EXPECT_TRUE(w.closed());
        // Leaving before the work has started counts as not installed: the code is 1 and the work
        // has no run.
        EXPECT_EQ(w.exit_code(), 1);
        EXPECT_EQ(record->runs, 0);
    }

    TEST_F(wizard_test, the_language_list_changes_every_text_at_once_and_keeps_the_drive)
    {
        wizard& w = open(false);
        // The drive list belongs to a later page, but its control exists from the start, so it can
        // be set while the welcome page is showing.
        act("select", id_drive, 3);
        act("select", id_language, 2);
        EXPECT_EQ(current_language(), language_index("de"));
        EXPECT_EQ(w.text_of(id_title), lookup_text("welcome_title"));
        // A literal text, since comparing with the table alone would also succeed if the table
        // still answered in English.
        EXPECT_EQ(w.text_of(id_title), "Willkommen");
        EXPECT_NE(rec->tree().find("window \"" + lookup_text("setup_title") + "\""), std::string::npos);
        EXPECT_EQ(w.text_of(id_cancel), lookup_text("btn_cancel"));
        EXPECT_EQ(w.text_of(id_accept), lookup_text("license_accept"));
        // The entries of the list are text too, so it is filled again in the new language. That
        // must not lose the choice: entry 3 has to be selected afterwards.
        EXPECT_NE(line_of(id_drive).find("items=\"" + lookup_text("opt_drive_none") + "|"), std::string::npos);
        EXPECT_NE(line_of(id_drive).find("value=3"), std::string::npos) << line_of(id_drive);
        // The chosen language goes to the settings unless it is the system's.
        click(id_next);
        act("toggle", id_accept, 1);
        click(id_next);
        click(id_next);
        click(id_next);
        wait_for_end();
        // The expected value depends on the machine: where the system itself speaks German,
        // choosing German equals following the system and is stored as "auto".
        EXPECT_EQ(record->options.language, system_language_code() == "de" ? "auto" : "de");
        // Back to the language the system gives: "auto" again.
        wiz.reset();
        // The former window is gone before the language changes, so the new assistant starts from
        // the system's language without any choice in the list.
        choose_language("auto");
        open(false);
        click(id_next);
        act("toggle", id_accept, 1);
        click(id_next);
        click(id_next);
        click(id_next);
        wait_for_end();
        EXPECT_EQ(record->options.language, "auto");
        // The language belongs to the whole process, so it is set back for the tests that follow.
        choose_language("en");
    }

    TEST_F(wizard_test, browse_adds_the_product_folder_unless_the_choice_is_named_so)
    {
        wizard& w = open(false);
        click(id_next);
        act("toggle", id_accept, 1);
        click(id_next);
        const std::string base = (box / "srv").string();
        // The name is compared with its case. "Morvantel" is taken as it is, while "morvantel"
        // counts as another folder and gets the product folder added below it, as does "Programs".
        const std::pair<std::string, std::string> rows[] = {
            {base + "/Programs", base + "/Programs/Morvantel"},
            {base + "/Morvantel", base + "/Morvantel"},
            {base + "/morvantel", base + "/morvantel/Morvantel"},
        };
        for (const auto& [chosen, shown_text] : rows) {
            rec->answer(chosen);
            click(id_programs_browse);
            EXPECT_EQ(w.text_of(id_programs), shown_text);
        }
        // A cancelled dialog leaves the folder.
        click(id_data_browse);
        EXPECT_EQ(w.text_of(id_data), (box / "var/lib/Morvantel").string());
        // A folder the checks refuse keeps the user on the page with the message.
        act("edit", id_programs, 0, (box / "usr").string());
        click(id_next);
        // The folder is checked when Next is pressed. The button stays usable, and the warning
        // must be the last thing in the log, so no further page was opened after it.
        EXPECT_EQ(w.page(), page_folders);
        EXPECT_NE(rec->log().back().find("message_box \"Morvantel\" warning"), std::string::npos) << rec->log().back();
    }

    TEST_F(wizard_test, an_update_takes_the_installed_choices_and_skips_the_folders)
    {
        install_product("1.0.9");
        wizard& w = open(false);
        EXPECT_TRUE(w.updating());
        EXPECT_EQ(w.text_of(id_title), lookup_text("update_title"));
        EXPECT_EQ(w.text_of(id_text), fill_placeholder_list(lookup_text("update_text"),
                                                            {{"o", "1.0.9"},
                                                             {"d", (box / "opt/Morvantel").string()},
                                                             {"v", "1.0.11"}}));
        // An update stays where the product is, so the folder controls are off from the start,
        // before their page could be reached.
        EXPECT_FALSE(enabled(id_programs));
        EXPECT_FALSE(enabled(id_data_browse));
        click(id_next);
        // The licence page is the last one before the work in an update, so its button already
        // carries the name of the action.
        EXPECT_EQ(w.text_of(id_next), lookup_text("btn_update"));
        act("toggle", id_accept, 1);
        // The work waits until the progress page has been seen.
        {
            // Without this the work could be over within the click's own pump, and the progress
            // page would be gone before it is checked.
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = false;
        }
        click(id_next);
        EXPECT_EQ(w.page(), page_progress);
        EXPECT_EQ(w.text_of(id_title), lookup_text("update_progress"));
        {
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = true;
        }
        record->changed.notify_all();
        wait_for_end();
        EXPECT_TRUE(record->update);
        // Comes from the InstallLocation record, since the test typed no folder.
        EXPECT_EQ(record->options.programs_folder, (box / "opt/Morvantel").string());
        EXPECT_EQ(w.text_of(id_title), lookup_text("update_done_title"));
    }

    TEST_F(wizard_test, a_newer_installed_version_stays_and_next_is_disabled)
    {
        // Higher than the assistant's own 1.0.11, so going on would replace a newer version with
        // an older one.
        install_product("2.0.0");
        wizard& w = open(false);
        EXPECT_EQ(w.text_of(id_text), fill_placeholder_list(lookup_text("update_newer"),
                                                            {{"o", "2.0.0"},
                                                             {"d", (box / "opt/Morvantel").string()},
                                                             {"v", "1.0.11"}}));
        EXPECT_FALSE(enabled(id_next));
    }

    TEST_F(wizard_test, an_uninstallation_asks_whether_to_keep_the_data)
    {
        install_product("1.0.11");
        wizard& w = open(true);
        EXPECT_EQ(w.page(), page_uninstall);
        EXPECT_NE(rec->tree().find("window \"" + lookup_text("uninstall_title") + "\""), std::string::npos);
        // The box to keep the data is set at first, and the text says so. Clearing it must switch
        // to the other text at once.
        EXPECT_EQ(w.text_of(id_text), lookup_text("uninstall_text_keep"));
        EXPECT_EQ(w.text_of(id_next), lookup_text("btn_uninstall"));
        act("toggle", id_keep_data, 0);
        EXPECT_EQ(w.text_of(id_text), lookup_text("uninstall_text"));
        {
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = false;
        }
        click(id_next);
        EXPECT_EQ(w.text_of(id_title), lookup_text("uninstall_progress"));
        {
            const std::lock_guard<std::mutex> lock(record->mutex);
            record->release = true;
        }
        record->changed.notify_all();
        wait_for_end();
        // The record starts with true, so false can only be the cleared box handed over by the
        // assistant.
        EXPECT_FALSE(record->keep_data) << "the data folder goes too";
        EXPECT_EQ(w.page(), page_uninstall_result);
        EXPECT_EQ(w.text_of(id_text), lookup_text("uninstall_done"));
        click(id_next);
        EXPECT_TRUE(w.closed());
        EXPECT_EQ(w.exit_code(), 0);
    }

    TEST_F(wizard_test, a_failed_uninstallation_shows_the_error_itself)
    {
        install_product("1.0.11");
        record->succeed = false;
        record->answer.error = "the service does not stop";
        wizard& w = open(true);
        click(id_next);
        wait_for_end();
        // The error stands alone here, without the surrounding sentence the installation puts
        // around it.
        EXPECT_EQ(w.text_of(id_text), "the service does not stop");
        // Differs from a failed installation, which ends with 1: for the uninstallation the code
        // is 0 although the work failed.
        EXPECT_EQ(w.exit_code(), 0) << "the assistant ran";
    }

    TEST_F(wizard_test, nothing_to_uninstall_says_so_and_opens_no_window)
    {
        // Built without the open helper, which expects a window to appear; here open has to return
        // false.
        wiz = std::make_unique<wizard>(true, stand_in(record));
        EXPECT_FALSE(wiz->open());
        ASSERT_FALSE(rec->log().empty());
        EXPECT_EQ(rec->log().back(), "message_box \"Morvantel\" information \"" + lookup_text("not_installed") + "\"");
        // An empty tree means that no window was left behind the message.
        EXPECT_EQ(rec->tree(), "");
    }

    TEST_F(wizard_test, the_window_and_its_band_scale_with_the_density)
    {
        // Set before the window is made, so it is laid out for this density from the start. 144
        // against 96 is a factor of 1.5, which turns a client of 780 x 520 into 1170 x 780.
        rec->set_dpi(144);
        wizard& w = open(false);
        const ui::rect client = rec->place_of(w.window());
        EXPECT_EQ(client.width, 1170);
        EXPECT_EQ(client.height, 780);
        // Centred in the work area.
        EXPECT_EQ(client.x, (rec->work_area().width - 1170) / 2);
        // The band is as high as the client, and its picture is made in exactly the size it is
        // shown at, 330 x 780, so it is not stretched.
        EXPECT_NE(rec->tree().find("picture \"\" picture=330x780 at 0,0 330x780"), std::string::npos) << rec->tree();
        // Counted from the right edge: 1170 less the button's 180 and a margin of 36 gives 954. At
        // 96 DPI these are 120 and 24.
        EXPECT_EQ(rec->place_of(w.control(id_cancel)).x, 1170 - 180 - 36);
    }

    // The tree without its first line (the window's, whose place differs).
    std::string controls_of(const std::string& tree) { return tree.substr(tree.find('\n') + 1); }

    // Moved from a 96 DPI screen to one of 144 DPI, the window takes the
    // suggested 1170 x 780 client and every control the font of its kind
    // at 144 DPI and its place there: the same controls as a window opened
    // at 144 DPI. Back at 96 DPI it is the window it was.
    TEST_F(wizard_test, a_change_of_density_gives_the_fonts_and_the_layout_of_the_new_density)
    {
        rec->set_dpi(144);
        open(false);
        click(id_next);
        // Kept as the reference for the later change of density. Both windows are brought to the
        // licence page, since hidden and disabled states are part of the tree.
        const std::string opened_at_144 = controls_of(rec->tree());
        wiz.reset();
        rec->set_dpi(96);
        wizard& w = open(false);
        click(id_next);
        const std::string at_96 = rec->tree();
        const ui::rect before = rec->place_of(w.window());
        // 17 points at 96 DPI are 17 * 96 / 72 = 22.67, rounded to 23 pixels. At 144 DPI the same
        // font has exactly 34, which the line after the change checks.
        EXPECT_NE(line_of(id_title).find("font=\"Segoe UI/17/600/23px\""), std::string::npos) << line_of(id_title);

        rec->change_dpi(w.window(), 144);
        w.pump(0ms);
        // The upper left corner stays where it was; the change affects the size alone.
        EXPECT_EQ(rec->place_of(w.window()), (ui::rect{before.x, before.y, 1170, 780}));
        // Compared without the window's line, because this window kept its corner while the
        // reference was placed for its larger size.
        EXPECT_EQ(controls_of(rec->tree()), opened_at_144);
        EXPECT_NE(line_of(id_title).find("font=\"Segoe UI/17/600/34px\""), std::string::npos) << line_of(id_title);
        EXPECT_NE(line_of(id_license).find("font=\"Segoe UI/8/400/16px\""), std::string::npos) << line_of(id_license);
        EXPECT_NE(line_of(id_programs_label).find("font=\"Segoe UI/9/600/18px\""), std::string::npos);
        EXPECT_NE(rec->tree().find("picture \"\" picture=330x780 at 0,0 330x780"), std::string::npos) << rec->tree();
        // Cancel sits 24 above the lower edge: 780 - 45 - 24 = 711, and 1170 - 180 - 36 = 954 from
        // the left.
        EXPECT_EQ(rec->place_of(w.control(id_cancel)), (ui::rect{1170 - 180 - 36, 780 - 45 - 24, 180, 45}));

        rec->change_dpi(w.window(), 96);
        w.pump(0ms);
        // The full tree must match, the window's line included. Sizes therefore have to be worked
        // out from the density each time: scaling the title's 23 pixels by 1.5 would give 34.5 and
        // not the 34 expected above.
        EXPECT_EQ(rec->tree(), at_96);
    }

    // Enter presses Next while it is enabled and nothing while it is not;
    // Escape does nothing in the assistant (only Cancel and the close box
    // end it).
    TEST_F(wizard_test, enter_presses_next_while_it_is_enabled_and_escape_does_nothing)
    {
        wizard& w = open(false);
        // The mark shows that Next is the default button, the one Enter presses.
        EXPECT_NE(line_of(id_next).find(" default"), std::string::npos) << line_of(id_next);
        rec->press_key(w.window(), "Return");
        w.pump(0ms);
        EXPECT_EQ(w.page(), page_license);
        rec->press_key(w.window(), "Return");
        w.pump(0ms);
        EXPECT_EQ(w.page(), page_license) << "the licence is not accepted: Next is disabled";
        act("toggle", id_accept, 1);
        rec->press_key(w.window(), "Escape");
        w.pump(0ms);
        EXPECT_FALSE(w.closed());
        // The key itself is the last entry of the log, so no message box came after it.
        EXPECT_EQ(rec->log().back(), "key \"Escape\"") << "no question asked";
        rec->press_key(w.window(), "Return");
        w.pump(0ms);
        EXPECT_EQ(w.page(), page_folders);
    }

    // The port field takes digits only: a typed or pasted text holding
    // anything else is refused and the field keeps its text. What is left
    // to type (empty, or a number outside 1024..65535) installs with the
    // configured port, as the installer's options say.
    TEST_F(wizard_test, the_port_takes_digits_only_and_an_unusable_number_keeps_the_configured_port)
    {
        // One text for the field: what is entered, what the field shows afterwards, and the port
        // the work must receive.
        struct row
        {
            std::string typed;
            std::string shown;
            int port;
        };
        // 8444 is what the field holds on opening, so it remains when a text is refused. "65536"
        // consists of digits and is shown, but lies one above the highest port. The number of
        // twenty digits is larger than 64 bits can hold and must not turn into some valid port by
        // overflow.
        const row rows[] = {
            {"9000", "9000", 9000},
            {"1024", "1024", 1024},
            {"65535", "65535", 65535},
            {"80a", "8444", default_port},
            {"-9000", "8444", default_port},
            {" 9000", "8444", default_port},
            {"9 000", "8444", default_port},
            {"", "", default_port},
            {"80", "80", default_port},
            {"1023", "1023", default_port},
            {"65536", "65536", default_port},
            {"99999999999999999999", "99999999999999999999", default_port},
        };
        for (const row& r : rows) {
            // A new assistant for each row, so that the field starts from the configured port and
            // not from the text of the row before.
            wizard& w = open(false);
            EXPECT_NE(line_of(id_port).find(" digits"), std::string::npos) << line_of(id_port);
            click(id_next);
            act("toggle", id_accept, 1);
            click(id_next);
            click(id_next);
            ASSERT_EQ(w.page(), page_options) << r.typed;
            act("edit", id_port, 0, r.typed);
            EXPECT_EQ(w.text_of(id_port), r.shown) << r.typed;
            EXPECT_NE(line_of(id_port).find("text_field \"" + r.shown + "\""), std::string::npos) << line_of(id_port);
            click(id_next);
            wait_for_end();
            // Released at the end of each round, before the next row starts a work that needs the
            // same mutex.
            const std::lock_guard<std::mutex> lock(record->mutex);
            EXPECT_EQ(record->options.port, r.port) << "typed \"" << r.typed << "\"";
        }
    }

    // The folders page counts the free space of the programs folder's disk
    // (a stand-in here): below the payload plus 64 MiB Next stays disabled
    // and the space label ends with the warning; at exactly that much it is
    // enough. A folder typed anew is counted again after the delay.
    TEST_F(wizard_test, too_little_free_space_keeps_next_disabled_on_the_folders_page)
    {
        std::map<std::string, std::uint64_t> space;
        std::vector<std::string> asked;
        const std::string programs = (box / "opt/Morvantel").string();
        const std::string other = (box / "srv/Morvantel").string();
        // The test program has no payload, so the space needed is the margin itself: one byte less
        // is too little, and exactly the margin is enough.
        space[programs] = space_margin - 1;
        space[other] = space_margin;
        // Notes each folder it is asked about, which lets the test see when a count takes place. A
        // folder missing from the map has no space at all.
        wizard& w = open(false, [&](const std::string& folder) {
            asked.push_back(folder);
            return space.count(folder) != 0 ? space[folder] : 0;
        });
        click(id_next);
        act("toggle", id_accept, 1);
        click(id_next);
        ASSERT_EQ(w.page(), page_folders);
        // Entering the page counts once, and for the programs folder; the data folder is not asked
        // about.
        EXPECT_EQ(asked, std::vector<std::string>{programs});
        const std::string insufficient = "\n" + lookup_text("space_insufficient");
        const std::string label = w.text_of(id_space);
        // Guards the subtraction in the next line, which would wrap around for a label shorter
        // than the warning.
        ASSERT_GE(label.size(), insufficient.size());
        EXPECT_EQ(label.substr(label.size() - insufficient.size()), insufficient) << label;
        // One byte short of 64 MiB is still displayed as 64.0 after rounding, so the figure alone
        // would look sufficient. The decision is made on the bytes.
        EXPECT_NE(label.find(fill_placeholder_list(lookup_text("space_available"), {{"s", "64.0 MB"}, {"mb", "64.0"}})),
                  std::string::npos)
            << label;
        EXPECT_FALSE(enabled(id_next));
        click(id_next);
        // Enter takes another way than the click, so the disabled state is checked for both.
        rec->press_key(w.window(), "Return");
        w.pump(0ms);
        EXPECT_EQ(w.page(), page_folders) << "neither a click nor Enter leaves the page";

        act("edit", id_programs, 0, other);
        EXPECT_EQ(asked.size(), 1u) << "counted only after the delay";
        act("timer", 0, space_timer);
        EXPECT_EQ(asked.back(), other);
        EXPECT_TRUE(enabled(id_next));
        EXPECT_EQ(w.text_of(id_space).find(lookup_text("space_insufficient")), std::string::npos) << w.text_of(id_space);

        // Back at the page with a folder of a full disk.
        space[other] = 0;
        // Coming back to the page counts again, without an edit or a timer: the folder is the
        // same, but its disk is now full.
        click(id_back);
        click(id_next);
        EXPECT_FALSE(enabled(id_next));
        EXPECT_NE(w.text_of(id_space).find(fill_placeholder_list(lookup_text("space_available"), {{"s", "0 B"}, {"mb", "0.0"}})),
                  std::string::npos);
    }

    // Finish starts the tray as the desktop user: with "--open" after a
    // success with its box checked, without argument after a failure that
    // had closed it, not at all after a failure that had not.
    TEST_F(wizard_test, finish_starts_the_tray_when_due)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "starting a program as another user needs root";
        // Starting the tray as another user needs the right to pass through every folder above it.
        // The walk goes from the sandbox's parent up to the root and skips the test where the
        // execute bit for others is missing.
        for (std::string p = parent_folder(box.root().string()); p.size() > 1; p = parent_folder(p)) {
            struct stat st{};
            if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 0001) == 0)
                GTEST_SKIP() << p << " cannot be traversed by other users";
        }
        ::chmod(box.root().c_str(), 0755);
        // Writable for all, because the tray script runs as the desktop user and writes its mark
        // here.
        const std::string out = (box / "out").string();
        ASSERT_TRUE(create_folders(out));
        ::chmod(out.c_str(), 0777);
        const std::string programs = (box / "opt/Morvantel").string();
        ASSERT_TRUE(create_folders(programs));
        ::chmod((box / "opt").c_str(), 0755);
        ::chmod(programs.c_str(), 0755);
        // The tray program comes once the folders are checked (the stand-in work installs nothing).
        const std::string tray = programs + "/morvantel-tray";
        // Appends its arguments in brackets. A start without argument leaves "[]", which can be
        // told from no start at all, where the file is missing, and a second start would add a
        // second pair.
        const std::string tray_script = "#!/bin/sh\nprintf '[%s]' \"$*\" >> \"" + out + "/started\"\n";
        // The run-time folder of the desktop user, owned by the same uid that SUDO_UID names
        // below. PKEXEC_UID is removed so that it cannot name a different user.
        const std::string runtime = (box / "run/user/54321").string();
        ASSERT_TRUE(create_folders(runtime));
        ASSERT_EQ(::chown(runtime.c_str(), 54321, 54321), 0);
        // Copied into a string at once, since the pointer from getenv may not survive the setenv
        // below.
        const char* old_sudo = std::getenv("SUDO_UID");
        const std::string kept = old_sudo ? old_sudo : "";
        ::setenv("SUDO_UID", "54321", 1);
        ::unsetenv("PKEXEC_UID");

        // One ending of the assistant: whether the work succeeded, whether it had closed a running
        // tray, and whether the box to start the program stays checked.
        struct row
        {
            bool succeed;
            bool tray_closed;
            bool launch;
            const char* started;  // what the tray was given, empty when not started
        };
        // The second row shows the case of a cleared box: after a success the tray is still
        // started, but without "--open". After a failure the tray depends on tray_closed alone.
        const row rows[] = {
            {true, false, true, "[--open]"},
            {true, false, false, "[]"},
            {false, true, true, "[]"},
            {false, false, true, ""},
        };
        for (const auto& r : rows) {
            ::unlink((out + "/started").c_str());
            record->succeed = r.succeed;
            record->answer.tray_closed = r.tray_closed;
            wizard& w = open(false);
            click(id_next);
            act("toggle", id_accept, 1);
            click(id_next);
            click(id_next);
            click(id_next);
            wait_for_end();
            // Written between the end of the work and the click on Finish, and removed again after
            // each row, so the folder checks of the next round find the programs folder empty.
            ASSERT_TRUE(write_file_atomic(tray, tray_script));
            ::chmod(tray.c_str(), 0755);
            // The box is hidden after a failure, so it is cleared just for the successful row that
            // asks for it.
            if (r.succeed && !r.launch)
                act("toggle", id_launch, 0);
            click(id_next);
            EXPECT_TRUE(w.closed());
            std::string started;
            // The tray runs as a separate process, so its mark may come after the window has
            // closed. The wait ends when the file can be read, or after 500 rounds of 20 ms.
            for (int i = 0; i < 500 && !read_file(out + "/started", started, 1024); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!*r.started)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            read_file(out + "/started", started, 1024);
            EXPECT_EQ(started, r.started) << r.succeed << r.tray_closed << r.launch;
            wiz.reset();
            ::unlink(tray.c_str());
        }
        // The environment belongs to the whole process; an unset variable is removed again rather
        // than left as an empty one.
        if (old_sudo)
            ::setenv("SUDO_UID", kept.c_str(), 1);
        else
            ::unsetenv("SUDO_UID");
    }

    // A worker that has posted its message may still be waking the window
    // when the window closes the queue: close() waits for that wake, so that
    // the backend, which goes with the window, is not reached after it.
    TEST(wizard_messages, closing_the_queue_waits_for_a_wake_under_way)
    {
        // A recorder whose post stops halfway: it announces that it was entered and then waits
        // until the test releases it. This keeps a wake under way for as long as the test needs.
        struct held_recorder : ui::recorder
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool entered = false;
            bool released = false;
            void post(std::function<void()> fn) override
            {
                std::unique_lock<std::mutex> lock(mutex);
                entered = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
                // Unlocked before the real post, so the recorder's own work does not run under the
                // test's mutex.
                lock.unlock();
                ui::recorder::post(std::move(fn));
            }
        };
        auto made = std::make_unique<held_recorder>();
        // Stays valid after the move, since the object itself keeps its address and just changes
        // its owner.
        held_recorder& held = *made;
        ui::set_current_backend(std::move(made));
        auto queue = std::make_shared<message_queue>();
        std::thread worker([queue] {
            posted_message end;
            end.code = end_message;
            EXPECT_TRUE(queue->post(std::move(end)));
        });
        {
            // The window may be closed only once the worker is inside the wake. If close came
            // first, the post would be refused and there would be no wake to wait for.
            std::unique_lock<std::mutex> lock(held.mutex);
            held.changed.wait(lock, [&] { return held.entered; });
        }
        // Written by the window thread and read by this one while both run, hence atomic.
        std::atomic<bool> closed{false};
        std::thread window([&] {
            queue->close();
            closed = true;
        });
        // Whatever the timing, close() cannot return while the wake is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The check cannot fail by chance: if the window thread has not yet reached close, the
        // flag is false as well.
        EXPECT_FALSE(closed.load());
        {
            const std::lock_guard<std::mutex> lock(held.mutex);
            held.released = true;
        }
        held.changed.notify_all();
        // Both threads end before the backend is taken away and before the variables they refer to
        // go out of scope.
        worker.join();
        window.join();
        EXPECT_TRUE(closed.load());
        posted_message late;
        late.code = end_message;
        // After close a message is turned away, and post says so by returning false.
        EXPECT_FALSE(queue->post(std::move(late)));
        ui::set_current_backend(nullptr);
    }

    TEST(wizard_messages, progress_and_end_carry_their_values_and_payloads_to_the_window_thread)
    {
        ui::set_current_backend(std::make_unique<ui::recorder>());
        auto queue = std::make_shared<message_queue>();
        const setup_progress progress = report_progress(queue);
        progress(350, "Copying morvantel", true);
        progress(1000, "Done", false);
        auto taken = queue->take();
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[0].code, 0x8001u);
        // The number and the detail flag share one value: 350 in the low bits and 0x100000 for the
        // true, together 0x10015e. Progress up to 1000 stays far below that bit. The second
        // message has no flag, so its value is 1000 alone.
        EXPECT_EQ(taken[0].first, 350u | 0x100000u);
        ASSERT_TRUE(taken[0].text);
        EXPECT_EQ(*taken[0].text, "Copying morvantel");
        EXPECT_EQ(taken[1].first, 1000u);
        EXPECT_TRUE(queue->take().empty()) << "each message is taken once";
        // Once the window is gone the messages, with what they hold, are freed at once.
        queue->close();
        posted_message end;
        end.code = end_message;
        // The message owns its outcome, so turning the message away must also free what it
        // carries.
        end.outcome = std::make_unique<setup_outcome>();
        EXPECT_FALSE(queue->post(std::move(end)));
        // A worker can still report progress after the window has gone. The call has to return
        // without effect, and the queue stays empty.
        progress(10, "lost", false);
        EXPECT_TRUE(queue->take().empty());
        ui::set_current_backend(nullptr);
    }

    TEST(wizard_sizes, sizes_read_in_the_current_language)
    {
        // The units step by 1024: 1023 is still bytes, and 1536 / 1024 gives 1.5. Gigabytes have
        // two decimals, the smaller units one. French writes a comma and "o" for bytes, while the
        // German row keeps the point and "KB".
        const std::tuple<const char*, std::uint64_t, const char*> rows[] = {
            {"en", 0, "0 B"},          {"en", 1023, "1023 B"},          {"en", 1536, "1.5 KB"},
            {"en", 1048576, "1.0 MB"}, {"en", 3221225472ull, "3.00 GB"}, {"fr", 1536, "1,5 Ko"},
            {"fr", 999, "999 o"},      {"fr", 1610612736ull, "1,50 Go"}, {"de", 1536, "1.5 KB"},
        };
        for (const auto& [language, n, text] : rows) {
            choose_language(language);
            EXPECT_EQ(size_text(n), text) << language << " " << n;
        }
        // These tests run without a fixture, so the language is set back by hand.
        choose_language("en");
    }
}
