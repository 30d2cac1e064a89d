// The assistant on a real display: under Xvfb, every page of the
// installation, the update and the uninstallation in English and German,
// with a stand-in work that holds on page 4 until its screenshot is taken.
// Each visible label has the height its wrapped text needs, and the
// screenshots are kept in the test folder (screenshots/setup).
#include <gtest/gtest.h>

#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/registry.h"
#include "setup/wizard.h"
#include "tests/support/sandbox.h"

#include "tests/clients/desktop_fixture.h"

#include <condition_variable>
#include <mutex>

namespace
{
    using namespace morvantel;
    using namespace morvantel::setup;
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    namespace reg = platform::registry;

    struct gate
    {
        // Guards open and succeed, which the test thread writes while the worker thread may be
        // waiting on them.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool succeed = true;

        bool pass(const setup_progress& progress, setup_outcome& outcome)
        {
            progress(0, lookup_text("step_stop"), false);
            // The true marks this text as a detail line. through_work polls for that line to know
            // that the worker has reached the gate's wait or is about to.
            progress(420, fill_placeholder_list(lookup_text("step_files"), {{"f", "libmorvantel-engine-avx2.so"}}), true);
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers a gate opened before the wait begins: open is then already true
            // and the call returns at once.
            changed.wait(lock, [this] { return open; });
            if (!succeed) {
                outcome.error = "the service did not start within 30 seconds";
                outcome.rolled_back = true;
            }
            return succeed;
        }
    };

    // The lambdas hold the shared pointer by value, so the gate lives as long as the work does,
    // even after the fixture has replaced its own pointer.
    wizard_work gated(const std::shared_ptr<gate>& g)
    {
        wizard_work w;
        w.install = [g](const setup_options&, bool, bool, const setup_progress& p, setup_outcome& o) {
            return g->pass(p, o);
        };
        w.uninstall = [g](bool, const setup_progress& p, setup_outcome& o) { return g->pass(p, o); };
        return w;
    }

    // The labels of the window whose wrapped text needs more height than they have.
    std::string cut_labels()
    {
        std::string out;
        // The list belongs to the caller and is freed at the end, but the windows in it do not.
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            // The assistant is recognised by its layout: a visible window whose direct child is a
            // GtkFixed. Other top-level windows GTK may keep are passed over.
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
            if (!child || !GTK_IS_FIXED(child) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
                continue;
            GList* controls = gtk_container_get_children(GTK_CONTAINER(child));
            for (GList* c = controls; c != nullptr; c = c->next) {
                GtkWidget* control = GTK_WIDGET(c->data);
                if (!gtk_widget_get_visible(control))
                    continue;
                GtkAllocation place;
                gtk_widget_get_allocation(control, &place);
                int minimum = 0;
                int natural = 0;
                // Asks how high the control would be at the width it really has, which for a label
                // includes the lines its text wraps into. A label laid out 40 high whose text
                // needs 54 at that width gives "needs 54 of 40".
                gtk_widget_get_preferred_height_for_width(control, place.width, &minimum, &natural);
                int requested_width = 0;
                int requested_height = 0;
                // The requested size is the place the layout gave the control. The allocation
                // cannot stand in for it, since GTK may enlarge that to fit the content, which
                // would hide a text that is too long.
                gtk_widget_get_size_request(control, &requested_width, &requested_height);
                if (GTK_IS_LABEL(control) && natural > requested_height)
                    out += std::string(gtk_label_get_text(GTK_LABEL(control))) + " needs " + std::to_string(natural) +
                           " of " + std::to_string(requested_height) + "\n";
                // A control whose text does not fit its place grows past it.
                if (place.width > requested_width + 1 || place.height > requested_height + 1)
                    out += "a control grew past its place: " +
                           std::string(GTK_IS_BUTTON(control) ? gtk_button_get_label(GTK_BUTTON(control)) ?: ""
                                       : GTK_IS_LABEL(control) ? gtk_label_get_text(GTK_LABEL(control))
                                                               : G_OBJECT_TYPE_NAME(control)) +
                           " " + std::to_string(place.width) + "x" + std::to_string(place.height) + " for " +
                           std::to_string(requested_width) + "x" + std::to_string(requested_height) + "\n";
            }
            g_list_free(controls);
        }
        g_list_free(windows);
        return out;
    }

    // Opens the real assistant on the virtual display with the gated work behind it. A test calls
    // open, moves through the pages with click and act, and takes pictures with shoot;
    // through_work covers the page on which the worker runs.
    class wizard_display : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (!morvantel::testing::have("Xvfb") || !morvantel::testing::have("import"))
                GTEST_SKIP() << "Xvfb or ImageMagick's import is not installed";
            // GTK opens its display once per process: one X server serves every test.
            static morvantel::testing::virtual_display shared;
            display = &shared;
            if (display->name().empty())
                GTEST_SKIP() << "no display server could be started";
            ::setenv("DISPLAY", display->name().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            // The raw pointer is kept before ownership moves to the current backend. It stays
            // usable until TearDown replaces that backend.
            std::unique_ptr<ui::backend> made = ui::make_gtk_backend();
            ASSERT_TRUE(made != nullptr);
            gtk = made.get();
            ui::set_current_backend(std::move(made));
            shots = morvantel::testing::keep_folder() / "setup";
            fs::create_directories(shots);
        }
        void TearDown() override
        {
            // The window goes first, while the backend that made it still exists.
            wiz.reset();
            // TearDown also runs after a skip in SetUp, and then no backend was set and gtk is
            // still null.
            if (gtk)
                ui::set_current_backend(nullptr);
            choose_language("en");
        }

        // The language is chosen before the window is built so that its first texts are already in
        // it. The handler reaches the assistant through the fixture, so after a second open the
        // events go to the new window.
        void open(bool uninstall, const std::string& language)
        {
            choose_language(language);
            g = std::make_shared<gate>();
            wiz = std::make_unique<wizard>(uninstall, gated(g));
            gtk->set_handler([this](const ui::event& e) { wiz->handle(e); });
            ASSERT_TRUE(wiz->open());
            wiz->pump(300ms);
        }

        // The event is handed straight to the assistant instead of coming from the mouse, so a
        // toggle has to set the box's value itself first; otherwise the control and the event
        // would disagree.
        void act(const char* kind, int id, int value = 0)
        {
            if (std::string(kind) == "toggle")
                gtk->set_value(wiz->control(id), value);
            wiz->handle({kind, wiz->control(id), value, ""});
            wiz->pump(150ms);
        }

        // Pumping first lets GTK lay out and paint the page. The count of pixels near the band's
        // colour then shows that the picture holds a painted window and not an empty screen.
        void shoot(const std::string& name)
        {
            wiz->pump(250ms);
            const fs::path file = shots / (name + ".png");
            ASSERT_TRUE(morvantel::testing::screenshot(display->name(), file)) << file;
            EXPECT_GT(morvantel::testing::pixels_near(file, 0x3d, 0x6b, 0xff), 1000) << name << ": the picture band";
            EXPECT_EQ(cut_labels(), "") << name;
        }

        // Presses the button that starts the work, waits up to 2 seconds (100 times 20 ms) for the
        // detail line, and takes the picture while the worker is held. After that it opens the
        // gate and waits up to 4 seconds for the work to end.
        void through_work(const std::string& name, bool succeed = true)
        {
            click(id_next);
            for (int i = 0; i < 100 && wiz->text_of(id_detail).empty(); ++i)
                wiz->pump(20ms);
            shoot(name);
            {
                // Setting the values under the mutex keeps the change from falling between the
                // worker's check of open and its going to sleep, where the notification would be
                // lost.
                const std::lock_guard<std::mutex> lock(g->mutex);
                g->open = true;
                g->succeed = succeed;
            }
            g->changed.notify_all();
            for (int i = 0; i < 200 && wiz->working(); ++i)
                wiz->pump(20ms);
            ASSERT_FALSE(wiz->working());
        }

        void click(int id) { act("click", id); }

        // Leaves the traces by which the assistant recognises an installation: the service file,
        // the version and the location. With these in place open(false) shows the update pages and
        // open(true) the uninstallation.
        void install_product()
        {
            const std::string folder = (box / "opt/Morvantel").string();
            ASSERT_TRUE(create_folders(folder));
            ASSERT_TRUE(write_file_atomic(folder + "/morvantel-service", "x"));
            ASSERT_TRUE(reg::write_value(reg::hive::local_machine, uninstall_key, "DisplayVersion",
                                         reg::value::text("1.0.9")));
            ASSERT_TRUE(reg::write_value(reg::hive::local_machine, uninstall_key, "InstallLocation",
                                         reg::value::text(folder)));
        }

        // Declared first and therefore destroyed last, after the assistant that works with its
        // folders.
        morvantel::testing::sandbox box;
        // Points at the static display in SetUp, which outlives the fixture; it is not owned here.
        morvantel::testing::virtual_display* display = nullptr;
        ui::backend* gtk = nullptr;
        fs::path shots;
        std::shared_ptr<gate> g;
        std::unique_ptr<wizard> wiz;
    };

    TEST_F(wizard_display, every_page_of_an_installation)
    {
        for (const std::string language : {"en", "de"}) {
            open(false, language);
            shoot(language + "-install-0-welcome");
            click(id_next);
            act("toggle", id_accept, 1);
            shoot(language + "-install-1-license");
            click(id_next);
            shoot(language + "-install-2-folders");
            click(id_next);
            shoot(language + "-install-3-options");
            // The click that leaves the options page happens inside through_work, so there is none
            // before this line.
            through_work(language + "-install-4-progress");
            shoot(language + "-install-5-finish");
            click(id_next);
            EXPECT_TRUE(wiz->closed());
        }
    }

    // Goes the same way as a successful installation, but the gate answers with an error and a
    // roll-back, which gives the finish page its longest text to fit: the error and the roll-back
    // message. The pages before the work are not pictured again.
    TEST_F(wizard_display, a_failed_installation)
    {
        for (const std::string language : {"en", "de"}) {
            open(false, language);
            click(id_next);
            act("toggle", id_accept, 1);
            click(id_next);
            click(id_next);
            through_work(language + "-failed-4-progress", false);
            shoot(language + "-failed-5-finish");
            click(id_next);
        }
    }

    // An update has no folder and option pages: the button of the licence page starts the work, so
    // the picture names jump from 1 to 4.
    TEST_F(wizard_display, every_page_of_an_update)
    {
        install_product();
        for (const std::string language : {"en", "de"}) {
            open(false, language);
            shoot(language + "-update-0-welcome");
            click(id_next);
            act("toggle", id_accept, 1);
            shoot(language + "-update-1-license");
            through_work(language + "-update-4-progress");
            shoot(language + "-update-5-finish");
            click(id_next);
        }
    }

    TEST_F(wizard_display, every_page_of_an_uninstallation)
    {
        install_product();
        for (const std::string language : {"en", "de"}) {
            open(true, language);
            shoot(language + "-uninstall-6-confirm");
            // Clearing the box changes the text of the page, and the new text has to fit its label
            // too, hence the second picture.
            act("toggle", id_keep_data, 0);
            shoot(language + "-uninstall-6-confirm-purge");
            through_work(language + "-uninstall-4-progress");
            shoot(language + "-uninstall-7-result");
            click(id_next);
        }
    }
}
