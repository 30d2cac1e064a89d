// A small windowing layer of our own, standing in for the window system,
// its controls, dialogs and the notification icon. Every widget, text,
// state and event goes through a backend: the recorder keeps them as a
// tree and takes injected events (what the logic tests drive), the GTK
// backend shows real windows. Everything runs on the thread that owns the
// windows; post() is the one call other threads may make.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvantel::platform::windowing
{
    using widget_id = int;
    inline constexpr widget_id no_widget = 0;

    enum class widget_kind
    {
        window,
        label,
        button,
        picture,
        progress,
        check_box,
        text_field,
        // A drop-down list of items; its value is the selected index.
        drop_down,
        // Multi-line text the user reads and scrolls but does not edit.
        text_area,
    };

    // A colour as 0x00BBGGRR; no_color keeps the theme's.
    inline constexpr std::uint32_t no_color = 0xFFFFFFFF;

    enum class message_icon
    {
        none,
        information,
        warning,
        error,
        question,
    };

    // Buttons of a message box, and the answers it gives.
    enum class message_buttons
    {
        ok,
        ok_cancel,
        yes_no,
    };
    inline constexpr int answer_ok = 1;
    inline constexpr int answer_cancel = 2;
    inline constexpr int answer_yes = 6;
    inline constexpr int answer_no = 7;

    struct rect
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const rect&) const = default;
    };

    // Pixels of straight RGBA, rows top down.
    struct picture_pixels
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
    };

    struct path_request
    {
        std::string title;
        // A file name to suggest (save dialog); empty asks for a folder.
        std::string suggested_name;
        std::string start_folder;
    };

    struct menu_item
    {
        int command = 0;
        std::string text;
        bool enabled = true;
        bool separator = false;
        // The default item, shown in bold.
        bool is_default = false;
        // Items of a submenu titled text (command unused).
        std::vector<menu_item> submenu;
    };

    // What a widget tells its owner: a click, a check box toggled, a text
    // edited, an item of a drop-down list selected ("select", value the
    // index), a menu command, the window closed, a click on the icon or a
    // balloon, a timer. "dpi_changed" tells a window that the density of
    // its screen changed: value the new dots per inch, place the client
    // rectangle suggested for it (the old one scaled to the new density).
    // Changes the program makes itself send no event.
    struct event
    {
        std::string kind;
        widget_id widget = no_widget;
        int value = 0;
        std::string text;
        rect place{};
    };
    using event_handler = std::function<void(const event&)>;

    class backend
    {
    public:
        virtual ~backend() = default;
        virtual std::string name() const = 0;
        // The scale of the screen in percent of 96 dots per inch.
        virtual int dpi(widget_id window) = 0;
        // The part of the main screen that windows may take (no panels).
        virtual rect work_area() = 0;

        virtual widget_id create(widget_kind kind, widget_id parent, const std::string& text, int control_id) = 0;
        virtual void destroy(widget_id widget) = 0;
        virtual void set_text(widget_id widget, const std::string& text) = 0;
        virtual void set_value(widget_id widget, int value) = 0;
        virtual void set_enabled(widget_id widget, bool enabled) = 0;
        virtual void set_picture(widget_id widget, const picture_pixels& pixels) = 0;
        // The font of a control's text: family, size in points, weight, and
        // the character height in pixels that size has at the window's
        // density (GTK scales the points itself; the height tells which
        // density the font was made for).
        virtual void set_font(widget_id widget, const std::string& face, int points, int weight, int pixels) = 0;
        // The items of a drop-down list (the selection goes to none).
        virtual void set_items(widget_id widget, const std::vector<std::string>& items) = 0;
        // Background and text colours of a window or a control.
        virtual void set_colors(widget_id widget, std::uint32_t background, std::uint32_t text) = 0;
        // The button of its window that Enter presses (unless another
        // button has the focus, which Enter then presses); it starts with
        // the focus. While it is disabled or hidden Enter presses nothing.
        // Escape in any window gives that window the event "cancel".
        virtual void set_default_button(widget_id window, widget_id button) = 0;
        // A window the user cannot resize (nor maximise).
        virtual void set_resizable(widget_id window, bool resizable) = 0;
        // The picture the desktop shows for a window (title bar, task list).
        virtual void set_window_icon(widget_id window, const picture_pixels& icon) = 0;
        // A text field that takes digits only: a typed or pasted text
        // holding anything else is refused whole, the field keeping its
        // text (texts the program sets are taken as they are).
        virtual void set_digits_only(widget_id field, bool digits_only) = 0;
        virtual void move(widget_id widget, const rect& place) = 0;
        virtual rect place_of(widget_id widget) = 0;
        virtual void show(widget_id widget, bool visible) = 0;
        virtual void set_handler(event_handler handler) = 0;

        virtual int message_box(const std::string& caption, const std::string& text, message_icon icon,
                                message_buttons buttons) = 0;
        // The chosen path, or empty when cancelled.
        virtual std::string choose_path(const path_request& request) = 0;
        // A context menu at the pointer; the chosen command or 0.
        virtual int popup_menu(const std::vector<menu_item>& items) = 0;

        // The notification icon, with its tip, and balloons near it.
        virtual bool show_icon(const picture_pixels& icon, const std::string& tip) = 0;
        virtual void set_icon_tip(const std::string& tip) = 0;
        virtual void remove_icon() = 0;
        virtual void show_balloon(const std::string& title, const std::string& text, message_icon icon) = 0;

        // A repeating timer; its events have kind "timer" and value id.
        virtual void set_timer(int id, std::chrono::milliseconds period) = 0;
        virtual void kill_timer(int id) = 0;
        // Runs fn on the window thread; safe from any thread.
        virtual void post(std::function<void()> fn) = 0;
        // Handles what is pending, waiting at most wait for something.
        virtual void run_pending(std::chrono::milliseconds wait) = 0;

        // The widget tree: one line per widget, indented under its parent,
        // with its kind, text, control id, value, state, picture size and
        // place, as the backend's own widgets hold them.
        virtual std::string tree() const = 0;
    };

    // One line of a tree (shared by the backends, so trees compare).
    struct tree_line
    {
        widget_kind kind = widget_kind::window;
        std::string text;
        int control_id = 0;
        int value = 0;
        bool enabled = true;
        bool visible = true;
        int picture_width = 0;
        int picture_height = 0;
        // "face/points/weight", empty for the default font.
        std::string font;
        rect place;
        // The items of a drop-down list, joined by "|".
        std::string items;
        // "#rrggbb/#rrggbb" (background/text, "-" for the theme's), empty
        // when neither was set.
        std::string colors;
        // A window's default button; a window the user cannot resize.
        bool is_default = false;
        bool fixed_size = false;
        // The size of a window's icon; a text field taking digits only.
        int icon_width = 0;
        int icon_height = 0;
        bool digits_only = false;
    };
    std::string color_text(std::uint32_t background, std::uint32_t text);
    std::string format_tree_line(const tree_line& line, int depth);

    // The recorder: every call kept as the widget tree and as lines of a
    // log; dialogs take the answers queued with answer(), cancelling when
    // none is queued. An injected toggle, edit or select changes the
    // widget as the user's action would.
    class recorder : public backend
    {
    public:
        recorder();
        ~recorder() override;
        // Appends each log line to this file as well (the recorder of a
        // program under test).
        void log_to(const std::string& path);
        // The next dialog's answer: a button number or a path.
        void answer(const std::string& value);
        // Events injected as if the user made them.
        void inject(const event& e);
        // A key ("Return" or "Escape") pressed in a window, turned into the
        // event the GTK backend gives for it.
        void press_key(widget_id window, const std::string& key);
        // The density of every window without one of its own.
        void set_dpi(int dpi);
        // The window moved to a screen of another density: it takes that
        // density and gets the "dpi_changed" event with the suggested
        // client rectangle, its place scaled from the old density.
        void change_dpi(widget_id window, int dpi);
        void set_work_area(const rect& area);
        std::string tree() const override;
        const std::vector<std::string>& log() const;

        std::string name() const override;
        int dpi(widget_id window) override;
        rect work_area() override;
        widget_id create(widget_kind kind, widget_id parent, const std::string& text, int control_id) override;
        void destroy(widget_id widget) override;
        void set_text(widget_id widget, const std::string& text) override;
        void set_value(widget_id widget, int value) override;
        void set_enabled(widget_id widget, bool enabled) override;
        void set_picture(widget_id widget, const picture_pixels& pixels) override;
        void set_font(widget_id widget, const std::string& face, int points, int weight, int pixels) override;
        void set_items(widget_id widget, const std::vector<std::string>& items) override;
        void set_colors(widget_id widget, std::uint32_t background, std::uint32_t text) override;
        void set_default_button(widget_id window, widget_id button) override;
        void set_resizable(widget_id window, bool resizable) override;
        void set_window_icon(widget_id window, const picture_pixels& icon) override;
        void set_digits_only(widget_id field, bool digits_only) override;
        void move(widget_id widget, const rect& place) override;
        rect place_of(widget_id widget) override;
        void show(widget_id widget, bool visible) override;
        void set_handler(event_handler handler) override;
        int message_box(const std::string& caption, const std::string& text, message_icon icon,
                        message_buttons buttons) override;
        std::string choose_path(const path_request& request) override;
        int popup_menu(const std::vector<menu_item>& items) override;
        bool show_icon(const picture_pixels& icon, const std::string& tip) override;
        void set_icon_tip(const std::string& tip) override;
        void remove_icon() override;
        void show_balloon(const std::string& title, const std::string& text, message_icon icon) override;
        void set_timer(int id, std::chrono::milliseconds period) override;
        void kill_timer(int id) override;
        void post(std::function<void()> fn) override;
        void run_pending(std::chrono::milliseconds wait) override;

    private:
        struct state;
        std::unique_ptr<state> state_;
    };

    // The GTK 3 backend; null when GTK cannot open a display.
    std::unique_ptr<backend> make_gtk_backend();

    // The backend of the program, made at first use from MORVANTEL_WINDOWING:
    // "record:<file>" a recorder logging to that file (answers queued in
    // "<file>.answers", one a line; user actions scripted in
    // "<file>.events", see recorder_script below), "gtk" or unset the GTK
    // backend when a display opens, else a recorder that logs to the
    // standard error.
    backend& current_backend();
    // Replaces the program's backend (tests).
    void set_current_backend(std::unique_ptr<backend> replacement);

    // A script of user actions for the recorder of a program under test,
    // one a line, taken in order while the program handles its events:
    //   <kind> <control id> [<value> [<text>]]  an event of the first widget
    //                                           with that control id
    //   wait <control id> <text>                holds the lines after it
    //                                           until that widget's text
    //                                           holds the text
    // A wait that is not met within 120 s writes "script: wait timed out"
    // and the tree to the log and ends the program with exit code 99.
    inline constexpr int script_timeout_exit_code = 99;

    // The names of the kinds, icons and buttons in the tree and the log.
    const char* kind_name(widget_kind kind);
    const char* icon_name(message_icon icon);
}
