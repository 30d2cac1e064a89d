// The GTK backend on a screen of scale factor 2 (GDK_SCALE=2, a process of
// its own): the density is 192 dots per inch and the layer's lengths are
// pixels of the screen, so a window of 420 x 260 and a picture of 16 x 16
// take that many pixels of the screenshot, not twice as many each way.
#include <gtest/gtest.h>

#include "clients/common/ui_routines.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <X11/Xlib.h>

#include "tests/clients/desktop_fixture.h"

#include <cstdlib>

namespace
{
    using namespace morvantel;
    using namespace morvantel::testing;
    using namespace std::chrono_literals;

    // Builds one small window through the backend it is given, so that the same calls run on a
    // recorder, which supplies the expected widget tree, and on the GTK backend, which shows the
    // window on an Xvfb screen. The test compares both trees, then counts colours in a screenshot
    // to see where the window and picture landed. GDK_SCALE must be set before the GTK backend is
    // made, and run_pending must handle the toolkit's events before the tree and the screen are
    // read.
    void build_program(ui::backend& b)
    {
        const ui::widget_id window = b.create(ui::widget_kind::window, ui::no_widget, "Morvantel setup", 0);
        b.set_colors(window, background_color(), text_color());
        b.move(window, {40, 40, 420, 260});
        b.set_resizable(window, false);
        const ui::widget_id label = b.create(ui::widget_kind::label, window, "Installation folder", 1);
        b.set_colors(label, ui::no_color, text_color());
        b.move(label, {20, 16, 380, 32});
        const ui::widget_id picture = b.create(ui::widget_kind::picture, window, "", 2);
        ui::picture_pixels red{16, 16, {}};
        for (int i = 0; i < 16 * 16; ++i)
            red.rgba.insert(red.rgba.end(), {255, 0, 0, 255});
        b.set_picture(picture, red);
        b.move(picture, {200, 120, 16, 16});
        b.show(window, true);
    }

    TEST(windowing_gtk_scale, lengths_are_pixels_of_the_screen_at_a_scale_factor_of_two)
    {
        MVT_OPEN_VIRTUAL_DISPLAY(display);
        ::setenv("GDK_SCALE", "2", 1);
        std::unique_ptr<ui::backend> gtk = ui::make_gtk_backend();
        ASSERT_TRUE(gtk != nullptr);
        EXPECT_EQ(gtk->dpi(ui::no_widget), 192);
        EXPECT_EQ(gtk->work_area(), (ui::rect{0, 0, 800, 600})) << "the whole screen of the X server";

        ui::recorder recorded;
        build_program(recorded);
        build_program(*gtk);
        gtk->run_pending(500ms);
        EXPECT_EQ(gtk->tree(), recorded.tree());

        const fs::path shot = keep_folder() / "scale-2-window.png";
        ASSERT_TRUE(screenshot(display.name(), shot));
        const GdkRectangle window{40, 40, 420, 260};
        // The window ends at x = 40 + 420 = 460 and y = 40 + 260 = 300, so both strips start two
        // pixels past its edges. Lengths taken twice would give 840 x 520 and spill the background
        // colour into them.
        const GdkRectangle right_of_window{462, 40, 200, 260};
        const GdkRectangle below_window{40, 302, 420, 200};
        // The limit is 87360 of the window's 109200 pixels; the rest leaves room for the label's
        // letters and the picture.
        EXPECT_GT(pixels_near(shot, 0xFA, 0xFB, 0xFE, &window), 420 * 260 * 8 / 10) << "the window fills its place";
        EXPECT_EQ(pixels_near(shot, 0xFA, 0xFB, 0xFE, &right_of_window), 0) << "and ends at x = 460";
        EXPECT_EQ(pixels_near(shot, 0xFA, 0xFB, 0xFE, &below_window), 0) << "and at y = 300";
        // The window's corner plus the picture's place in it: 40 + 200 and 40 + 120.
        const GdkRectangle picture{240, 160, 16, 16};
        EXPECT_EQ(pixels_near(shot, 0xFF, 0x00, 0x00, &picture), 16 * 16) << "the picture at 200,120 of the window";
        // This count covers the whole screen, so a picture drawn at 32 x 32 would show as 1024 red
        // pixels instead of 256.
        EXPECT_EQ(pixels_near(shot, 0xFF, 0x00, 0x00), 16 * 16) << "one pixel of the screen for each of the picture";
        gtk.reset();
    }
}
