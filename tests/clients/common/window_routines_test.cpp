// The window routines over the windowing layer: scaling and fonts by
// density, placing controls, the message box; one small program built
// through the recorder and through GTK under Xvfb gives the same tree, and
// screenshots show its window, the notification icon in a system tray of
// the test and a balloon beside it.
#include <gtest/gtest.h>

#include "clients/common/ui_routines.h"

#include "clients/common/output_names.h"
#include "clients/common/program_resources.h"
#include "tests/support/sandbox.h"

// The X headers come last: their macros (None, Status...) clash with others.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <X11/Xlib.h>

#include "tests/clients/desktop_fixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvantel::testing
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;

        // A recorder that counts the moves it is asked for.
        class counting_recorder : public ui::recorder
        {
        public:
            // Passes the move on after counting it, so the tree still shows the new place.
            void move(ui::widget_id widget, const ui::rect& place) override
            {
                ++moves;
                recorder::move(widget, place);
            }
            int moves = 0;
        };

        // Ownership goes to the current backend, but the object itself stays where it is, so the
        // returned reference holds until another backend is set. The density is set first, before
        // any routine can ask for it.
        counting_recorder& use_recorder(int dpi)
        {
            auto made = std::make_unique<counting_recorder>();
            made->set_dpi(dpi);
            counting_recorder& kept = *made;
            ui::set_current_backend(std::move(made));
            return kept;
        }

        TEST(window_routines, scaling_fonts_and_places_follow_the_density)
        {
            counting_recorder& screen = use_recorder(144);
            // At 144 dpi the factor is 144 / 96 = 1.5. 18 becomes 27, and 1 becomes 1.5, which is
            // rounded up to 2.
            EXPECT_EQ(scale_for_dpi(ui::no_widget, 18), 27);
            EXPECT_EQ(scale_for_dpi(ui::no_widget, 1), 2);
            const font_spec& normal = ui_font(ui::no_widget, 0);
            // Nine points at 144 dpi are 9 * 144 / 72 = 18 pixels, kept as a negative height. At
            // 96 dpi the same font gives -12, which the tree shows as 12px.
            EXPECT_EQ(normal.height, -18);
            EXPECT_EQ(normal.weight, 400);
            // Compares addresses, not values: a second request must return the same stored font.
            EXPECT_EQ(&ui_font(ui::no_widget, 0), &normal);
            EXPECT_EQ(ui_font(ui::no_widget, 3).points, 17);
            EXPECT_EQ(ui_font(ui::no_widget, 3).weight, 600);
            // An index beyond the fonts gives the 9 points of font 0 and does not fail.
            EXPECT_EQ(ui_font(ui::no_widget, 99).points, 9);
            // Without the variable families the text face is the plain one.
            if (!font_exists("Segoe UI Variable Text"))
                EXPECT_EQ(normal.face, "Segoe UI");
            // A new density gets its own stored font. The one for 144 dpi must stay alive, because
            // normal.face is still read further down.
            screen.set_dpi(96);
            EXPECT_NE(&ui_font(ui::no_widget, 0), &normal);
            EXPECT_EQ(ui_font(ui::no_widget, 0).height, -12);

            const ui::widget_id window = screen.create(ui::widget_kind::window, ui::no_widget, "Morvantel", 0);
            const ui::widget_id label = create_label(window, "Tom & Jerry", 7, 0);
            // Taken after the label exists, so that a move made while creating it does not count.
            const int before = screen.moves;
            move_control(label, 10, 20, 100, 30);
            // Repeats the same place on purpose: move_control must not pass an unchanged rectangle
            // on to the backend, so the counter rises by one and not by two.
            move_control(label, 10, 20, 100, 30);
            EXPECT_EQ(screen.moves, before + 1);
            EXPECT_NE(screen.tree().find("label \"Tom & Jerry\" id=7 font=\"" + normal.face + "/9/400/12px\" at 10,20 100x30"),
                      std::string::npos)
                << screen.tree();
            const ui::widget_id button = create_button(window, "&Close", 8);
            (void)button;
            EXPECT_NE(screen.tree().find("button \"&Close\" id=8 font=\"" + normal.face + "/9/400/12px\""), std::string::npos);

            EXPECT_EQ(show_message(u"a.txt is restored.", ui::message_icon::information), ui::answer_ok);
            // Sets the reply for the next question, and "7" comes back as answer_no. The message
            // before it had no reply set and gave answer_ok.
            screen.answer("7");
            EXPECT_EQ(show_message(u"Stop?", ui::message_icon::warning, ui::message_buttons::yes_no), ui::answer_no);
            EXPECT_EQ(screen.log().back(), "message_box \"Morvantel\" warning \"Stop?\"");
            // No reply is set for this choice, and the result is an empty name.
            EXPECT_EQ(choose_output(u"Save the original of a.txt", "a.txt"), "");
            // Gives up the recorder, so screen refers to nothing from here on.
            ui::set_current_backend(nullptr);
        }

        TEST(program_pictures, pictures_come_from_the_program_itself_at_the_size_asked)
        {
            EXPECT_EQ(png_size(101), std::make_pair(32, 32));
            // The raw bytes are still an encoded PNG file. The escape \x89 ends before the P,
            // which is no hexadecimal digit.
            EXPECT_TRUE(load_rcdata(101).starts_with("\x89PNG"));
            // The two sides differ on purpose: the square 32x32 source is stretched to exactly the
            // size asked, not fitted into it.
            const ui::picture_pixels icon = load_png(101, 16, 24);
            ASSERT_EQ(icon.width, 16);
            ASSERT_EQ(icon.height, 24);
            // Four bytes a pixel make 1536. The size is asserted first because the checks below
            // index straight into the buffer.
            ASSERT_EQ(icon.rgba.size(), 16u * 24 * 4);
            // The corner is transparent, the middle of the padlock's body opaque.
            EXPECT_EQ(icon.rgba[3], 0);
            // Row 18, column 8 is pixel 18 * 16 + 8 = 296, and its alpha is byte 296 * 4 + 3 =
            // 1187.
            EXPECT_EQ(icon.rgba[(18 * 16 + 8) * 4 + 3], 255);
            // A side of zero and an unknown number both give an empty picture, which callers can
            // test through rgba.
            EXPECT_TRUE(load_png(101, 0, 16).rgba.empty());
            EXPECT_TRUE(load_png(999, 16, 16).rgba.empty());
            EXPECT_EQ(png_size(999), std::make_pair(0, 0));

            counting_recorder& screen = use_recorder(96);
            const ui::widget_id window = screen.create(ui::widget_kind::window, ui::no_widget, "About", 0);
            const ui::widget_id picture = screen.create(ui::widget_kind::picture, window, "", 1);
            draw_bitmap_alpha(picture, load_png(101, 48, 48));
            // Drawing an empty picture must leave the earlier one in place, so the tree still
            // reports 48x48.
            draw_bitmap_alpha(picture, load_png(999, 16, 16));
            EXPECT_NE(screen.tree().find("picture \"\" id=1 picture=48x48"), std::string::npos);
            ui::set_current_backend(nullptr);
        }

        // The small program both backends run.
        void build_program(ui::backend& b)
        {
            // Works on the backend it is given, not on the current one, so the same calls can go
            // to both. Texts, ids, places and states end up in the tree, and a change here may
            // need the expected lines of the test below changed too.
            const ui::widget_id window = b.create(ui::widget_kind::window, ui::no_widget, "About Morvantel", 0);
            b.move(window, {40, 40, 420, 260});
            b.set_window_icon(window, load_png(program_icon, 32, 32));
            const ui::widget_id title = b.create(ui::widget_kind::label, window, "Morvantel 1.0.11", 1);
            b.set_font(title, "DejaVu Sans", 17, 600, 23);
            b.move(title, {20, 16, 380, 32});
            const ui::widget_id text =
                b.create(ui::widget_kind::label, window, "Protects the personal data of your documents & files.", 2);
            b.move(text, {20, 56, 380, 40});
            const ui::widget_id check = b.create(ui::widget_kind::check_box, window, "&Start with the session", 3);
            b.move(check, {20, 104, 380, 24});
            b.set_value(check, 1);
            const ui::widget_id progress = b.create(ui::widget_kind::progress, window, "", 4);
            b.move(progress, {20, 140, 380, 16});
            b.set_value(progress, 40);
            const ui::widget_id field = b.create(ui::widget_kind::text_field, window, "8444", 5);
            b.move(field, {20, 166, 120, 28});
            b.set_digits_only(field, true);
            const ui::widget_id picture = b.create(ui::widget_kind::picture, window, "", 6);
            // All four channels are 0xFF, which makes 16x16 opaque white pixels in 1024 bytes.
            ui::picture_pixels pixels{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xFF)};
            b.set_picture(picture, pixels);
            b.move(picture, {360, 166, 16, 16});
            const ui::widget_id close = b.create(ui::widget_kind::button, window, "&Close", 7);
            b.move(close, {300, 210, 100, 32});
            const ui::widget_id later = b.create(ui::widget_kind::button, window, "Later", 8);
            b.move(later, {190, 210, 100, 32});
            b.set_enabled(later, false);
            b.show(window, true);
        }


        TEST(windowing_gtk, the_same_program_gives_the_same_tree_shows_a_window_an_icon_and_a_balloon)
        {
            // The display has to be there before the GTK backend is made, since GTK connects to a
            // display when it starts.
            MVT_OPEN_VIRTUAL_DISPLAY(display);
            std::unique_ptr<ui::backend> gtk = ui::make_gtk_backend();
            ASSERT_TRUE(gtk != nullptr);
            ui::recorder recorded;
            build_program(recorded);
            build_program(*gtk);
            // GTK lays out and draws its widgets in the event loop, so the loop runs for a while
            // before the tree is read and the screen is captured.
            gtk->run_pending(500ms);
            EXPECT_EQ(gtk->tree(), recorded.tree());
            EXPECT_NE(recorded.tree().find("button \"Later\" id=8 disabled at 190,210 100x32"), std::string::npos);
            EXPECT_NE(recorded.tree().find("window \"About Morvantel\" icon=32x32 at 40,40 420x260"), std::string::npos)
                << recorded.tree();
            EXPECT_NE(recorded.tree().find("text_field \"8444\" id=5 digits at 20,166 120x28"), std::string::npos);
            EXPECT_EQ(gtk->dpi(ui::no_widget), 96);

            const fs::path shots = keep_folder();
            // The limit below is nine tenths of 800x600, or 432000 pixels near black. The window
            // covers 420 * 260 = 109200 pixels, so a light window leaves about 370800.
            ASSERT_TRUE(screenshot(display.name(), shots / "window.png"));
            // The window is drawn: the screen is not all black any more.
            EXPECT_LT(pixels_near(shots / "window.png", 0, 0, 0), 800 * 600 * 9 / 10);

            // Events come back from the real widgets.
            std::vector<ui::event> events;
            // Set only after the program is built, so events from building it do not reach the
            // list. The handler keeps a reference to events, which must therefore outlive its use
            // by the backend.
            gtk->set_handler([&](const ui::event& e) { events.push_back(e); });

            // The field of digits refuses an inserted text (typed or pasted)
            // that holds anything else, whole; digits go in.
            GtkEntry* entry = nullptr;
            // Looks for the entry through GTK itself, since the backend's ids do not lead to the
            // widget. The list belongs to the caller and is freed below, but the widgets in it do
            // not.
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w && !entry; w = w->next) {
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
                // A window counts only if its single child is a container, because the controls
                // are expected directly inside that child.
                if (!child || !GTK_IS_CONTAINER(child))
                    continue;
                GList* controls = gtk_container_get_children(GTK_CONTAINER(child));
                for (GList* c = controls; c && !entry; c = c->next)
                    if (GTK_IS_ENTRY(c->data))
                        entry = GTK_ENTRY(c->data);
                // Frees the list on every round, also when the entry was found; entry stays valid
                // because the window holds the widget.
                g_list_free(controls);
            }
            g_list_free(windows);
            ASSERT_NE(entry, nullptr);
            struct insert
            {
                const char* text;
                const char* after;
            };
            for (const insert& i : {insert{"9a", "8444"}, insert{" 1", "8444"}, insert{"-", "8444"}, insert{"12", "844412"}}) {
                // Read anew for each text, because GTK moves the position behind what it inserts.
                // The -1 below tells GTK to take the text up to its terminating zero.
                int at = gtk_entry_get_text_length(entry);
                gtk_editable_insert_text(GTK_EDITABLE(entry), i.text, -1, &at);
                EXPECT_STREQ(gtk_entry_get_text(entry), i.after) << i.text;
            }
            // The three refused texts must raise no event at all. The count is asserted because
            // events[0] is read next.
            ASSERT_EQ(events.size(), 1u) << "only the digits made an edit";
            EXPECT_EQ(events[0].kind, "edit");
            EXPECT_EQ(events[0].text, "844412");
            events.clear();
            // The timer and the posted call both need the running loop. 300 ms leave room for
            // several ticks of 50 ms, so the checks look for one event of each kind and not for a
            // fixed number or order.
            gtk->set_timer(9, 50ms);
            gtk->post([&] { events.push_back({"posted", ui::no_widget, 0, ""}); });
            gtk->run_pending(300ms);
            // Stopped here, or it would go on adding events during the later runs of the loop.
            gtk->kill_timer(9);
            ASSERT_FALSE(events.empty());
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const ui::event& e) { return e.kind == "posted"; }));
            EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                    [](const ui::event& e) { return e.kind == "timer" && e.value == 9; }));

            // The tray must be on the display before the icon is shown, so that the icon has
            // somewhere to dock.
            test_tray tray;
            gtk->run_pending(300ms);
            // The program's own icon, whose blue is easy to find.
            ASSERT_TRUE(gtk->show_icon(load_png(101, 24, 24), "Morvantel: 3 records"));
            // Docking is an exchange of X messages between icon and tray, so the loop has to run
            // before docked is read.
            gtk->run_pending(700ms);
            EXPECT_EQ(tray.docked, 1);
            gtk->show_balloon("Drive M:", "letter.txt is anonymized: 3 values replaced.", ui::message_icon::information);
            gtk->run_pending(700ms);
            ASSERT_TRUE(screenshot(display.name(), shots / "tray.png"));
            // Each colour must cover more than 200 pixels, so a few stray matches are not enough.
            // For scale, a 24x24 icon has 576 pixels.
            EXPECT_GT(pixels_near(shots / "tray.png", 0x3D, 0x6B, 0xFF), 200);
            EXPECT_GT(pixels_near(shots / "tray.png", 0x20, 0x40, 0xA0), 200);
            // The icon goes first, then the backend, while the tray, the display and the list of
            // events still exist. Left to the end of the scope, the backend would outlive the tray
            // and the list.
            gtk->remove_icon();
            gtk.reset();
        }
    }
}
