/*
 * Builds and runs the tray's about window: a picture across the top, a title, a block of text and
 * two buttons. Showing it creates the controls once and then lays them out; the layout measures
 * the window and derives each place from its size and density. Events lead either to a new layout,
 * to the project page or to closing, which clears the stored widget ids so that the next showing
 * starts afresh. The window id in state_ tells all of them whether the window exists.
 */
#include "clients/common/program_resources.h"
#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/product_publisher.h"
#include "foundation/text_conversion.h"

#include <algorithm>

namespace morvantel
{
    namespace
    {
        // Width and height at 96 dots per inch; show_about scales them, so a density of 144 gives
        // 900 by 840.
        constexpr int about_width = 600;
        constexpr int about_height = 560;
        constexpr int about_picture = 201;
        // These ids only go to the create calls; on_about_event recognises controls by their
        // widget ids instead.
        constexpr int id_title = 3000;
        constexpr int id_text = 3001;
        constexpr int id_project = 3002;
        constexpr int id_close = 3003;

        int mul_div(int a, int b, int c) { return c == 0 ? 0 : static_cast<int>((static_cast<long long>(a) * b + c / 2) / c); }

        // The version, the purpose, the author, the library and the
        // copyright, in that order.
        std::string about_text()
        {
            const std::string author = std::string(publisher_name) + " <" + publisher_contact + ">";
            std::string text = to_utf8(lookup_text_filled("about_version", {{"p", tray_product}, {"v", tray_version}}));
            text += "\n" + to_utf8(lookup_text_wide("about_purpose")) + "\n\n";
            text += to_utf8(lookup_text_filled("about_written", {{"a", author}})) + "\n";
            text += to_utf8(lookup_text_wide("about_built")) + "\n\n";
            text += std::string(copyright_line) + "\n";
            text += to_utf8(lookup_text_wide("about_license"));
            return text;
        }

        // Half the free room of the work area before the window, never
        // below its start.
        ui::rect centred(const ui::rect& area, int width, int height)
        {
            // A 600 wide window in an area 1920 wide starts 660 from its left edge. When the
            // window is larger than the area, max keeps the offset at 0, so its top left corner
            // stays in view.
            return {area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2),
                    width, height};
        }
    }

    void tray::show_about()
    {
        ui::backend& b = ui::current_backend();
        // At most one about window exists; a second request shows the one already open.
        if (state_.about_window != ui::no_widget) {
            b.show(state_.about_window, true);
            return;
        }
        // No window exists yet to ask, so the density is taken without one.
        const int dpi = window_dpi(ui::no_widget);
        const int width = mul_div(about_width, dpi, 96);
        const int height = mul_div(about_height, dpi, 96);
        const ui::widget_id window = b.create(ui::widget_kind::window, ui::no_widget, to_utf8(lookup_text_wide("about_title")), 0);
        // The state is still untouched here, so a later request tries again.
        if (window == ui::no_widget)
            return;
        state_.about_window = window;
        // A window of fixed size in the middle of the primary monitor's
        // work area, in the background colour.
        b.set_resizable(window, false);
        b.move(window, centred(b.work_area(), width, height));
        b.set_colors(window, background_color(), text_color());
        set_program_icon(window);
        about_picture_ = b.create(ui::widget_kind::picture, window, "", 0);
        about_title_ = create_label(window, "Morvantel", id_title, 3);
        about_text_ = create_label(window, about_text(), id_text, 0);
        about_project_ = create_button(window, to_utf8(lookup_text_wide("btn_project")), id_project);
        about_close_ = create_button(window, to_utf8(lookup_text_wide("btn_close")), id_close);
        // The title in the accent colour, every other control in the text
        // colour, all on the background colour.
        b.set_colors(about_title_, background_color(), accent_color());
        for (const ui::widget_id control : {about_text_, about_project_, about_close_})
            b.set_colors(control, background_color(), text_color());
        // Enter presses Close; Escape cancels the window.
        b.set_default_button(window, about_close_);
        // Zero matches no real width, which makes the first layout draw the picture.
        picture_width_ = 0;
        picture_height_ = 0;
        about_layout();
        b.show(window, true);
    }

    // Works from the top down for picture, title and text, and from the bottom up for the buttons.
    // With a window of 600 by 560 at 96 dots per inch and a picture 200 high, the title starts at
    // 212, the text runs from 252 to 494 and the buttons start at 512.
    void tray::about_layout()
    {
        if (state_.about_window == ui::no_widget)
            return;
        ui::backend& b = ui::current_backend();
        const ui::widget_id w = state_.about_window;
        const ui::rect client = b.place_of(w);
        const int W = client.width;
        const int H = client.height;
        const int m = scale_for_dpi(w, 18);
        const auto [pw, ph] = png_size(about_picture);
        // The height that keeps the picture's proportions at full window width; an image without a
        // width gets 0.
        const int P = pw > 0 ? mul_div(W, ph, pw) : 0;
        // Decoding and scaling the picture is the costly step, so it is repeated only when the
        // target size differs from the last one drawn.
        if (W != picture_width_ || P != picture_height_) {
            picture_width_ = W;
            picture_height_ = P;
            b.move(about_picture_, {0, 0, W, P});
            draw_bitmap_alpha(about_picture_, load_png(about_picture, W, P));
        }
        const int title_top = P + scale_for_dpi(w, 12);
        move_control(about_title_, m, title_top, W - 2 * m, scale_for_dpi(w, 36));
        const int text_top = title_top + scale_for_dpi(w, 40);
        // Two margins and the button height are left free below the text, one margin above the
        // buttons and one beneath them.
        move_control(about_text_, m, text_top, W - 2 * m, H - text_top - 2 * m - scale_for_dpi(w, 30));
        const int bw = scale_for_dpi(w, 110);
        const int pbw = scale_for_dpi(w, 150);
        const int bh = scale_for_dpi(w, 30);
        move_control(about_close_, W - m - bw, H - m - bh, bw, bh);
        move_control(about_project_, m, H - m - bh, pbw, bh);
    }

    void tray::on_about_event(const ui::event& e)
    {
        if ((e.kind == "close" || e.kind == "cancel") && e.widget == state_.about_window) {
            close_about();
        } else if (e.kind == "dpi_changed" && e.widget == state_.about_window) {
            // The fonts at the new density, the suggested place, the layout
            // again (which decodes the picture at the new width).
            for (const ui::widget_id control : {about_text_, about_project_, about_close_})
                set_control_font(control, ui_font(state_.about_window, 0));
            set_control_font(about_title_, ui_font(state_.about_window, 3));
            // The move comes before the layout, which reads the window's size back from the
            // backend.
            ui::current_backend().move(state_.about_window, e.place);
            about_layout();
        } else if (e.kind == "click" && e.widget == about_close_) {
            close_about();
        } else if (e.kind == "click" && e.widget == about_project_) {
            system_.open(project_page);
        }
    }

    void tray::close_about()
    {
        if (state_.about_window == ui::no_widget)
            return;
        ui::current_backend().destroy(state_.about_window);
        // Without this reset show_about would try to show a destroyed window instead of creating a
        // new one.
        state_.about_window = ui::no_widget;
        about_title_ = about_text_ = about_project_ = about_close_ = about_picture_ = ui::no_widget;
        picture_width_ = picture_height_ = 0;
    }
}
