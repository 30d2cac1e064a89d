// The routines the window programs draw and open with: colours, scaling for
// the screen's density, fonts by kind, buttons and labels, the message box
// with the product caption, opening an address or a folder, and placing a
// control. They run on the thread that owns the windows; the font cache is
// also safe from other threads.
#pragma once

#include "platform/windowing/windowing.h"

#include <cstdint>
#include <string>

namespace morvantel
{
    namespace ui = platform::windowing;

    // 0x00BBGGRR.
    std::uint32_t background_color();
    std::uint32_t accent_color();
    std::uint32_t text_color();

    // Prepares the windowing layer; false when it runs without a display.
    bool init_ui();
    // The window's density in dots per inch, at least 1.
    int window_dpi(ui::widget_id window);
    // length × dpi ÷ 96, rounded to the nearest.
    int scale_for_dpi(ui::widget_id window, int length);

    struct font_spec
    {
        std::string face;
        int points = 9;
        int weight = 400;
        // Negative: a character height in pixels at the window's density.
        int height = 0;
    };
    // Whether the system has a font family of exactly that name.
    bool font_exists(const std::string& family);
    // The font of a kind (0 text, 1 semibold, 2 small, 3 and 4 display, 5
    // monospace) at the window's density, made once per (density, kind).
    const font_spec& ui_font(ui::widget_id window, int kind);
    // Gives a control that font (the window message WM_SETFONT).
    void set_control_font(ui::widget_id control, const font_spec& font);

    ui::widget_id create_button(ui::widget_id parent, const std::string& caption, int control_id);
    ui::widget_id create_label(ui::widget_id parent, const std::string& text, int control_id, int font_kind);
    // Moves the control unless it has that place already.
    void move_control(ui::widget_id control, int x, int y, int width, int height);
    // A message box captioned "Morvantel"; the button pressed.
    int show_message(const std::u16string& text, ui::message_icon icon,
                     ui::message_buttons buttons = ui::message_buttons::ok);
    // Opens an address or a folder with the desktop's program for it,
    // started with an argument vector; false when it cannot be started.
    bool shell_open(const std::string& target);
}
