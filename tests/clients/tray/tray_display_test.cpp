// The tray on a real display: under Xvfb, with a system tray of the test
// and a stand-in service of the test, the icon, tooltip and menu follow the service
// through its start, an update, an error and its stop; balloons show a
// command result, a drive event and a failed update; the about window.
// Screenshots of each state are kept in the test folder.
#include <gtest/gtest.h>

#include "clients/common/program_resources.h"
#include "tests/clients/tray/stand_in_service.h"

#include "tests/clients/desktop_fixture.h"

#include <X11/extensions/XTest.h>

#include <thread>

namespace morvantel::testing
{
    namespace
    {
        using namespace std::chrono_literals;

        void pump(ui::backend& b, tray& t, std::chrono::milliseconds at_least)
        {
            b.run_pending(at_least);
            for (int i = 0; i < 500 && t.jobs_in_flight() > 0; ++i)
                b.run_pending(10ms);
        }

        void poll_now(ui::backend& b, tray& t)
        {
            t.poll();
            pump(b, t, 200ms);
        }

        // Takes a screenshot while the menu is open, then closes the menu.
        void shoot_menu(ui::backend& b, tray& t, const std::string& display, const fs::path& out, bool& shot)
        {
            std::thread([&b, display, out, &shot] {
                std::this_thread::sleep_for(800ms);
                shot = screenshot(display, out);
                b.post([] {
                    // The open menu is the child of a popup window.
                    GList* windows = gtk_window_list_toplevels();
                    for (GList* w = windows; w != nullptr; w = w->next) {
                        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
                        if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(child))
                            gtk_menu_shell_deactivate(GTK_MENU_SHELL(child));
                    }
                    g_list_free(windows);
                });
            }).detach();
            t.show_tray_menu();
        }

        // Presses and releases a key in the window of that title through the
        // X server's test extension, as a keyboard would: the window takes
        // the keyboard's focus first.
        bool type_key(const std::string& title, guint key)
        {
            GdkWindow* target = nullptr;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w != nullptr; w = w->next)
                if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
                    title == (gtk_window_get_title(GTK_WINDOW(w->data)) ? gtk_window_get_title(GTK_WINDOW(w->data)) : ""))
                    target = gtk_widget_get_window(GTK_WIDGET(w->data));
            g_list_free(windows);
            Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
            int event = 0, error = 0, major = 0, minor = 0;
            if (!target || !XTestQueryExtension(x, &event, &error, &major, &minor))
                return false;
            XSetInputFocus(x, GDK_WINDOW_XID(target), RevertToParent, CurrentTime);
            const KeyCode code = XKeysymToKeycode(x, key);
            XTestFakeKeyEvent(x, code, True, CurrentTime);
            XTestFakeKeyEvent(x, code, False, CurrentTime);
            XFlush(x);
            return code != 0;
        }

        TEST(tray_display, icon_tooltip_menu_balloons_and_about_window_follow_the_service)
        {
            MVT_OPEN_VIRTUAL_DISPLAY(display);
            ::unsetenv("XDG_RUNTIME_DIR");
            sandbox box;
            fs::create_directories(box / "tmp");
            std::unique_ptr<ui::backend> made = ui::make_gtk_backend();
            ASSERT_TRUE(made != nullptr);
            ui::backend& gtk = *made;
            ui::set_current_backend(std::move(made));
            choose_language("en");
            const fs::path shots = keep_folder() / "tray";
            fs::create_directories(shots);

            test_tray system_tray;
            gtk.run_pending(300ms);
            auto seen = std::make_shared<system_calls>();
            auto owned = std::make_unique<tray>(recorded_system(seen));
            tray& t = *owned;
            t.start();
            pump(gtk, t, 700ms);
            EXPECT_EQ(system_tray.docked, 1);
            // No service yet: the grey icon and the outage's tooltip.
            EXPECT_EQ(t.state().icon_index, 1);
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel: the service does not answer");
            ASSERT_TRUE(screenshot(display.name(), shots / "1-not-answering.png"));
            const int blue_icon = pixels_near(shots / "1-not-answering.png", 0x3D, 0x6B, 0xFF);
            bool shot = false;
            shoot_menu(gtk, t, display.name(), shots / "2-menu-not-answering.png", shot);
            EXPECT_TRUE(shot);

            stand_in service(box / "service");
            if (!service.ready())
                GTEST_SKIP() << "openssl could not make the test's certificates";
            service.set_answer("/v1/info", 200, R"({"version":"1.0.11","drive":{"letter":"M","mounted":true},"records":12})");
            // The failed poll reads the new settings; the next one answers.
            poll_now(gtk, t);
            if (!t.state().reachable)
                poll_now(gtk, t);
            ASSERT_TRUE(t.state().reachable);
            EXPECT_EQ(t.state().icon_index, 0);
            EXPECT_EQ(to_utf8(t.state().tooltip), "Morvantel Lantern 1.0.11\nMorvantel: drive M: ready\n12 files protected");
            gtk.run_pending(300ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "3-running.png"));
            EXPECT_GT(pixels_near(shots / "3-running.png", 0x3D, 0x6B, 0xFF), blue_icon + 50)
                << "the blue icon replaces the grey one";

            // An update is ready: the icon with its mark and one balloon.
            service.set_answer("/v1/updates", 200, R"({"state":"ready","latest":"1.0.12"})");
            poll_now(gtk, t);
            EXPECT_EQ(t.state().icon_index, 2);
            gtk.run_pending(500ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "4-update-ready.png"));
            EXPECT_GT(pixels_near(shots / "4-update-ready.png", 0x2E, 0xAD, 0x4B), 10) << "the update mark";
            shoot_menu(gtk, t, display.name(), shots / "5-menu-update-ready.png", shot);
            EXPECT_TRUE(shot);

            // A failed check: its text in the menu, greyed.
            service.set_answer("/v1/updates", 200, R"({"state":"error","code":"update_download","args":{"e":"the feed timed out"}})");
            t.state().update_check_pending = true;
            poll_now(gtk, t);
            gtk.run_pending(500ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "6-check-failed.png"));
            shoot_menu(gtk, t, display.name(), shots / "7-menu-check-failed.png", shot);
            EXPECT_TRUE(shot);

            // Balloons: a command result, a drive event, a failed update.
            json result = json::empty_object();
            result["ok"] = true;
            result["text"] = "letter.docx is protected: 4 values replaced.";
            result["name"] = "letter.docx";
            result["error"] = "";
            t.take_command_result(result);
            t.show_command_results();
            gtk.run_pending(400ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "8-balloon-command.png"));
            t.state().skip_events = false;
            t.show_drive_events(parsed(R"([{"id":1,"kind":"refused","path":"in/scan.xyz","message":"Morvantel does not process the files of this kind."}])"));
            gtk.run_pending(400ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "9-balloon-drive.png"));
            write_text(fs::path(data_folder()) / "logs/setup-result.json",
                       R"({"ok":false,"rolled_back":true,"version":"1.0.12","previous":"1.0.11","error":"disk full","time":)" +
                           std::to_string(seen->now + 10) + "}");
            t.state().setup_check_tick = 0;
            t.show_setup_result();
            gtk.run_pending(400ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "10-balloon-update-failed.png"));

            // The service stops: the grey icon again.
            service.stop();
            poll_now(gtk, t);
            EXPECT_FALSE(t.state().reachable);
            EXPECT_EQ(t.state().icon_index, 1);
            gtk.run_pending(300ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "11-stopped.png"));

            // The about window: in the middle of the work area (the test's
            // screen has no panels), its picture across the top, its title
            // in the accent colour and its text in the text colour on the
            // background colour.
            EXPECT_EQ(gtk.work_area(), (ui::rect{0, 0, 800, 600}));
            t.show_about();
            gtk.run_pending(800ms);
            ASSERT_NE(t.state().about_window, ui::no_widget);
            ASSERT_TRUE(screenshot(display.name(), shots / "12-about.png"));
            const fs::path about = shots / "12-about.png";
            EXPECT_GT(pixels_near(about, 0x1F, 0x3A, 0x8A), 1000) << "the picture is drawn";
            const GdkRectangle title{100 + 18, 20 + 162, 564, 36};
            const GdkRectangle text{100 + 18, 20 + 202, 564, 260};
            EXPECT_GT(pixels_near(about, 0x3D, 0x6B, 0xFF, &title), 40) << "the title in the accent colour";
            EXPECT_EQ(pixels_near(about, 0x17, 0x1A, 0x2B, &title), 0) << "no title letter in the text colour";
            EXPECT_GT(pixels_near(about, 0x17, 0x1A, 0x2B, &text), 150) << "the text in the text colour";
            EXPECT_GT(pixels_near(about, 0xFA, 0xFB, 0xFE, &text), 564 * 200) << "on the background colour";
            const GdkRectangle left_of_window{0, 200, 100, 300};
            EXPECT_EQ(pixels_near(about, 0xFA, 0xFB, 0xFE, &left_of_window), 0) << "the window starts at x = 100";
            const std::string tree = gtk.tree();
            EXPECT_NE(tree.find("window \"About Morvantel\" colors=#fafbfe/#171a2b fixed icon=32x32 at 100,20 600x560"),
                      std::string::npos)
                << tree;
            EXPECT_NE(tree.find("colors=#fafbfe/#3d6bff at 18,162 564x36"), std::string::npos) << tree;
            EXPECT_NE(tree.find("button \"Close\" id=3003 font=\"Segoe UI/9/400/12px\" colors=#fafbfe/#171a2b default"),
                      std::string::npos)
                << tree;
            // Escape, then Enter, typed on the X server's keyboard, close it.
            for (const guint key : {GDK_KEY_Escape, GDK_KEY_Return}) {
                if (t.state().about_window == ui::no_widget) {
                    t.show_about();
                    gtk.run_pending(500ms);
                }
                ASSERT_TRUE(type_key("About Morvantel", key)) << key;
                gtk.run_pending(400ms);
                EXPECT_EQ(t.state().about_window, ui::no_widget) << key;
                EXPECT_EQ(gtk.tree().find("About Morvantel"), std::string::npos) << key;
            }
            t.show_about();
            gtk.run_pending(300ms);
            t.close();
            gtk.run_pending(200ms);
            EXPECT_EQ(gtk.tree().find("About Morvantel"), std::string::npos);
            owned.reset();
            ui::set_current_backend(nullptr);
        }
    }
}
