/*
 * Simulates a desktop in memory: widgets are records in a map, shown as a text tree, while many
 * calls also leave a line in a log. User input comes from injected events and from a script file
 * beside the log file, and dialogs and menus take their results from a queue of prepared answers.
 * Everything meets in run_pending, which runs posted functions, then applies each event to its
 * widget and hands it to the handler. Posted functions and injected events share one mutex; the
 * rest of the state has no lock, so it belongs to the thread that calls run_pending.
 */
#include "platform/windowing/windowing.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <sstream>

namespace morvantel::platform::windowing
{
    namespace
    {
        // Control characters and quotes of a text written in a log line.
        std::string quoted(const std::string& text)
        {
            // The result never contains a line break, so one log or tree entry stays one line
            // whatever the text holds.
            std::string out = "\"";
            for (const char c : text) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8,
                    // would be negative there and count as control characters. With it they fall
                    // through to the last branch unchanged.
                    out += c;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\x";
                    // High digit first: a newline, 0x0A, gives hex[0] and hex[10], so it is
                    // written as \x0a.
                    out += hex[(c >> 4) & 15];
                    out += hex[c & 15];
                } else {
                    out += c;
                }
            }
            return out + "\"";
        }
    }

    // Writes one widget as one line, two spaces of indent per depth, which must not be negative.
    // Fields at their usual value are left out, so only differences show: a visible, enabled
    // button "OK" with id 3 at depth 1 gives `  button "OK" id=3 at 10,20 80x24`.
    std::string format_tree_line(const tree_line& w, int depth)
    {
        std::string out(static_cast<std::size_t>(depth) * 2, ' ');
        out += kind_name(w.kind);
        out += ' ' + quoted(w.text);
        if (w.control_id != 0)
            out += " id=" + std::to_string(w.control_id);
        // Zero is left out but -1 is not: a drop-down with nothing selected shows value=-1, and
        // one on its first item shows no value at all.
        if (w.value != 0)
            out += " value=" + std::to_string(w.value);
        if (!w.enabled)
            out += " disabled";
        if (!w.visible)
            out += " hidden";
        if (w.picture_width != 0)
            out += " picture=" + std::to_string(w.picture_width) + "x" + std::to_string(w.picture_height);
        if (!w.font.empty())
            out += " font=" + quoted(w.font);
        if (!w.items.empty())
            out += " items=" + quoted(w.items);
        if (!w.colors.empty())
            out += " colors=" + w.colors;
        if (w.is_default)
            out += " default";
        if (w.fixed_size)
            out += " fixed";
        if (w.icon_width != 0)
            out += " icon=" + std::to_string(w.icon_width) + "x" + std::to_string(w.icon_height);
        if (w.digits_only)
            out += " digits";
        out += " at " + std::to_string(w.place.x) + "," + std::to_string(w.place.y) + " " +
               std::to_string(w.place.width) + "x" + std::to_string(w.place.height) + "\n";
        return out;
    }

    // Gives "background/text", with "-" for a colour that is not set, for example "#ffffff/-".
    std::string color_text(std::uint32_t background, std::uint32_t text)
    {
        const auto one = [](std::uint32_t c) {
            if (c == no_color)
                return std::string("-");
            // Seven characters and the terminating zero fit exactly.
            char buffer[8];
            // Red is in the lowest byte, so the bytes come out in reverse of the number's own hex
            // digits: 0x000080FF becomes "#ff8000".
            std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            return std::string(buffer);
        };
        return one(background) + "/" + one(text);
    }

    const char* kind_name(widget_kind kind)
    {
        switch (kind) {
        case widget_kind::window: return "window";
        case widget_kind::label: return "label";
        case widget_kind::button: return "button";
        case widget_kind::picture: return "picture";
        case widget_kind::progress: return "progress";
        case widget_kind::check_box: return "check_box";
        case widget_kind::text_field: return "text_field";
        case widget_kind::drop_down: return "drop_down";
        case widget_kind::text_area: return "text_area";
        }
        // Reached only by a value outside the named kinds, so the caller always gets a usable
        // string and never a null pointer.
        return "widget";
    }

    const char* icon_name(message_icon icon)
    {
        switch (icon) {
        case message_icon::none: return "none";
        case message_icon::information: return "information";
        case message_icon::warning: return "warning";
        case message_icon::error: return "error";
        case message_icon::question: return "question";
        }
        return "none";
    }

    // All data behind the recorder, with the helpers that read the script and answers and write
    // the log. The helpers take no lock themselves.
    struct recorder::state
    {
        struct widget
        {
            widget_kind kind = widget_kind::window;
            widget_id parent = no_widget;
            std::string text;
            int control_id = 0;
            int value = 0;
            bool enabled = true;
            bool visible = false;
            rect place;
            int picture_width = 0;
            int picture_height = 0;
            std::string font;
            std::vector<std::string> items;
            std::string colors;
            // Kept as an id, not a pointer, so it may outlive the button. Users look it up again
            // and find nothing once the button is destroyed.
            widget_id default_button = no_widget;
            bool resizable = true;
            int icon_width = 0;
            int icon_height = 0;
            bool digits_only = false;
            // A window's own density (0: the recorder's).
            int dpi = 0;
        };

        // Ordered by id, and ids only grow, so walking the map visits widgets in the order they
        // were created.
        std::map<widget_id, widget> widgets;
        widget_id next = 1;
        int dpi = 96;
        // Set by a test; else a 1920 x 1040 area at the recorder's scale.
        std::optional<rect> work_area;
        std::vector<std::string> log;
        std::string log_file;
        std::deque<std::string> answers;
        event_handler handler;
        // Guards posted and injected, the two queues that other threads may fill. Hold it only to
        // touch them, never while running a callback.
        std::mutex post_mutex;
        std::condition_variable posted_signal;
        std::deque<std::function<void()>> posted;
        std::deque<event> injected;
        std::map<int, std::chrono::milliseconds> timers;
        bool icon = false;
        std::string tip;
        // The script of user actions: lines not yet taken, and since when
        // a wait has been holding them.
        bool script_read = false;
        std::deque<std::string> script;
        std::chrono::steady_clock::time_point waiting_since{};
        bool waiting = false;

        // An event changes the widget as the user's action would; false
        // when the widget refuses it (a text that is not all digits in a
        // field of digits), which then sends no event.
        bool apply(const event& e)
        {
            const auto found = widgets.find(e.widget);
            // An event for an unknown widget still goes to the handler; there is just nothing to
            // change here first. The same holds for kinds not named below, such as "click" and
            // "cancel".
            if (found == widgets.end())
                return true;
            if (e.kind == "toggle" || e.kind == "select") {
                found->second.value = e.value;
            } else if (e.kind == "edit") {
                // An empty text passes, since it holds no character that is not a digit; a field
                // can therefore be cleared. "12a" is refused and logged.
                if (found->second.digits_only &&
                    e.text.find_first_not_of("0123456789") != std::string::npos) {
                    note("refused " + quoted(e.text));
                    return false;
                }
                found->second.text = e.text;
            }
            return true;
        }

        // Returns the oldest widget with this id when several share it. Id 0 is what widgets
        // without an id of their own carry, so 0 finds the first of those.
        widget_id by_control(int control_id) const
        {
            for (const auto& [id, w] : widgets)
                if (w.control_id == control_id)
                    return id;
            return no_widget;
        }

        std::string tree_text() const
        {
            std::string out;
            tree_of(no_widget, 0, out);
            return out;
        }

        // The script's lines that may run now, as events.
        std::vector<event> script_events()
        {
            // Without a log file there is no script, as its name is made from the log's.
            std::vector<event> out;
            if (log_file.empty())
                return out;
            if (!script_read) {
                // Set before reading, so the file is read once and whole. A missing file counts as
                // an empty script, and lines added to it later are not seen.
                script_read = true;
                std::ifstream in(log_file + ".events");
                for (std::string line; std::getline(in, line);)
                    if (!line.empty())
                        script.push_back(line);
            }
            // Waits already fulfilled are dropped in one go; the loop ends at the first
            // unfulfilled wait, after one action, or when the script is empty.
            while (!script.empty()) {
                std::istringstream words(script.front());
                std::string kind;
                int control = 0;
                words >> kind >> control;
                if (kind == "wait") {
                    std::string wanted;
                    // The rest of the line is the wanted text, spaces included: "wait 12 All done"
                    // needs "All done" somewhere in the text of control 12. With no text given, it
                    // is enough that the widget exists.
                    std::getline(words >> std::ws, wanted);
                    const auto found = widgets.find(by_control(control));
                    if (found == widgets.end() || found->second.text.find(wanted) == std::string::npos) {
                        const auto now = std::chrono::steady_clock::now();
                        // The clock starts when this wait is first found unfulfilled, not when the
                        // script is read. The line stays at the front and is tested again on the
                        // next call, so the limit of 120 seconds is noticed only while run_pending
                        // keeps being called.
                        if (!waiting) {
                            waiting = true;
                            waiting_since = now;
                        } else if (now - waiting_since > std::chrono::seconds(120)) {
                            note("script: wait timed out: " + script.front());
                            // The tree goes into the log so that the state the wait was stuck on
                            // can be seen after the process has ended.
                            note(tree_text());
                            // Ends the process at once, without running destructors or flushing
                            // open streams. The two notes above are not lost, because note closes
                            // its file after each line.
                            std::_Exit(script_timeout_exit_code);
                        }
                        return out;
                    }
                    // Cleared so that the next wait gets its own full time.
                    waiting = false;
                    script.pop_front();
                    continue;
                }
                event e;
                e.kind = kind;
                e.widget = by_control(control);
                // The number comes before the text: "edit 5 0 hello" gives control 5, value 0 and
                // text "hello".
                words >> e.value;
                std::getline(words >> std::ws, e.text);
                note("script: " + script.front());
                script.pop_front();
                out.push_back(e);
                // One action at a time, so that its effects come before the next line is read.
                break;
            }
            return out;
        }

        // Keeps the line in memory and, once a path is set, appends it to the file. The stream
        // lives for this one statement, so the line has left the program's buffers when note
        // returns and survives an abrupt exit.
        void note(const std::string& line)
        {
            log.push_back(line);
            if (!log_file.empty())
                std::ofstream(log_file, std::ios::app) << line << '\n';
        }

        // Takes the next prepared answer; those queued in memory go before those in the file. An
        // empty string means there was none, or that an empty one was queued, and callers treat
        // both as no answer.
        std::string next_answer()
        {
            if (answers.empty() && !log_file.empty()) {
                // Answers queued by a test for a program it runs.
                std::ifstream in(log_file + ".answers");
                // All lines must be read before the file is opened for writing below, since that
                // empties it. Writing back all but the first makes the file a queue: of "6" and
                // "7", this call returns "6" and leaves "7".
                std::vector<std::string> lines;
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                if (!lines.empty()) {
                    const std::string first = lines.front();
                    std::ofstream out(log_file + ".answers", std::ios::trunc);
                    for (std::size_t i = 1; i < lines.size(); ++i)
                        out << lines[i] << '\n';
                    return first;
                }
            }
            if (answers.empty())
                return "";
            std::string first = answers.front();
            answers.pop_front();
            return first;
        }

        // Appends the children of parent, each followed at once by its own subtree one level
        // deeper. Siblings come in order of creation. Widgets whose chain of parents does not lead
        // up to the starting id are not reached.
        void tree_of(widget_id parent, int depth, std::string& out) const
        {
            for (const auto& [id, w] : widgets) {
                if (w.parent != parent)
                    continue;
                std::string items;
                // Joined with a bar between entries only, so "a" and "b" give "a|b".
                for (std::size_t i = 0; i < w.items.size(); ++i)
                    items += (i == 0 ? "" : "|") + w.items[i];
                const auto owner = widgets.find(w.parent);
                // The mark is stored on the parent, so a button shows as default only when it is a
                // direct child of the window that names it.
                const bool is_default = owner != widgets.end() && owner->second.default_button == id;
                out += format_tree_line({w.kind, w.text, w.control_id, w.value, w.enabled, w.visible,
                                         w.picture_width, w.picture_height, w.font, w.place, items, w.colors,
                                         is_default, w.kind == widget_kind::window && !w.resizable,
                                         w.icon_width, w.icon_height, w.digits_only},
                                        depth);
                tree_of(id, depth + 1, out);
            }
        }
    };

    recorder::recorder() : state_(std::make_unique<state>()) {}
    recorder::~recorder() = default;

    // Also switches on the two files named after the path: for "run.log", the script
    // "run.log.events" and the answers "run.log.answers". The log is appended to, not emptied, and
    // lines noted before this call stay in memory only.
    void recorder::log_to(const std::string& path) { state_->log_file = path; }
    void recorder::answer(const std::string& value) { state_->answers.push_back(value); }
    void recorder::set_dpi(int dpi) { state_->dpi = dpi; }
    void recorder::set_work_area(const rect& area) { state_->work_area = area; }

    // Turns a key into the event a desktop would make of it. The event is only queued here and
    // reaches the handler in a later run_pending. Other keys are logged and do nothing more.
    void recorder::press_key(widget_id window, const std::string& key)
    {
        const auto found = state_->widgets.find(window);
        if (found == state_->widgets.end())
            return;
        state_->note("key " + quoted(key));
        if (key == "Escape") {
            inject({"cancel", window, 0, ""});
        } else if (key == "Return") {
            const auto button = state_->widgets.find(found->second.default_button);
            // A default button that is gone, disabled or hidden takes no click.
            if (button != state_->widgets.end() && button->second.enabled && button->second.visible)
                inject({"click", button->first, 0, ""});
        }
    }

    // Acts as if the window had moved to a screen of another density. The window's density changes
    // at once, but its place does not: the event only carries the suggested rectangle, and the
    // handler has to call move to take it.
    void recorder::change_dpi(widget_id window, int dpi)
    {
        const auto found = state_->widgets.find(window);
        if (found == state_->widgets.end() || dpi < 1)
            return;
        // Read before the new value is stored, because the scaling needs the ratio of the two. It
        // is also the divisor below.
        const int old = found->second.dpi > 0 ? found->second.dpi : state_->dpi;
        found->second.dpi = dpi;
        // Adding half the divisor rounds to the nearest pixel: a width of 101 from 96 to 144 is
        // (14544 + 48) / 96 = 152. The product is formed in long long so that it cannot overflow
        // an int.
        const auto scaled = [&](int n) { return static_cast<int>((static_cast<long long>(n) * dpi + old / 2) / old); };
        const rect& was = found->second.place;
        event e{"dpi_changed", window, dpi, ""};
        e.place = {was.x, was.y, scaled(was.width), scaled(was.height)};
        state_->note("dpi_changed " + std::to_string(dpi));
        inject(e);
    }

    // May be called from any thread, as it touches nothing but the guarded queue. It also wakes a
    // run_pending that is waiting.
    void recorder::inject(const event& e)
    {
        const std::lock_guard<std::mutex> lock(state_->post_mutex);
        state_->injected.push_back(e);
        state_->posted_signal.notify_all();
    }

    std::string recorder::tree() const { return state_->tree_text(); }

    // A reference to the live list, which grows with later calls; copy it to compare two moments.
    const std::vector<std::string>& recorder::log() const { return state_->log; }
    std::string recorder::name() const { return "recorder"; }

    int recorder::dpi(widget_id window)
    {
        const auto found = state_->widgets.find(window);
        // Looks at the given entry alone and not at its parents, so a child of a window with its
        // own density still reports the recorder's unless it was changed itself.
        return found != state_->widgets.end() && found->second.dpi > 0 ? found->second.dpi : state_->dpi;
    }
    // A screen of 1920 × 1080 with a panel of 40 pixels at the bottom, at the recorder's density.
    rect recorder::work_area()
    {
        if (state_->work_area)
            return *state_->work_area;
        // Multiplied before dividing, as 120 / 96 would be cut to 1. A density of 120 gives 2400 x
        // 1300.
        return {0, 0, 1920 * state_->dpi / 96, 1040 * state_->dpi / 96};
    }

    widget_id recorder::create(widget_kind kind, widget_id parent, const std::string& text, int control_id)
    {
        // Ids are not reused, so an id kept after destroy finds nothing and cannot hit a newer
        // widget.
        const widget_id id = state_->next++;
        state::widget& w = state_->widgets[id];
        w.kind = kind;
        w.parent = parent;
        w.text = text;
        w.control_id = control_id;
        if (kind == widget_kind::drop_down)
            w.value = -1;
        // Controls show with their parent; windows wait for show().
        w.visible = kind != widget_kind::window;
        state_->note(std::string("create ") + kind_name(kind) + " " + quoted(text));
        return id;
    }

    // Removes the widget and everything below it, children first. An unknown id with no children
    // changes nothing.
    void recorder::destroy(widget_id widget)
    {
        // The children are collected first because the recursive calls erase from the map, which
        // would invalidate an iterator still walking it.
        std::vector<widget_id> children;
        for (const auto& [id, w] : state_->widgets)
            if (w.parent == widget)
                children.push_back(id);
        for (const widget_id child : children)
            destroy(child);
        state_->widgets.erase(widget);
    }

    // Like the setters below, does nothing for an unknown id and sends no event; only users'
    // actions reach the handler. The rule for fields of digits is not applied to text set by the
    // program.
    void recorder::set_text(widget_id widget, const std::string& text)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.text = text;
    }

    void recorder::set_value(widget_id widget, int value)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.value = value;
    }

    void recorder::set_enabled(widget_id widget, bool enabled)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.enabled = enabled;
    }

    void recorder::set_picture(widget_id widget, const picture_pixels& pixels)
    {
        const auto found = state_->widgets.find(widget);
        if (found == state_->widgets.end())
            return;
        // Just the size is kept, for the tree; the pixels are not stored.
        found->second.picture_width = pixels.width;
        found->second.picture_height = pixels.height;
    }

    void recorder::set_font(widget_id widget, const std::string& face, int points, int weight, int pixels)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.font =
                face + "/" + std::to_string(points) + "/" + std::to_string(weight) + "/" + std::to_string(pixels) + "px";
    }

    void recorder::set_items(widget_id widget, const std::vector<std::string>& items)
    {
        const auto found = state_->widgets.find(widget);
        if (found == state_->widgets.end())
            return;
        found->second.items = items;
        // A selection made in the old list would point into the wrong one, so it is dropped.
        found->second.value = -1;
    }

    void recorder::set_colors(widget_id widget, std::uint32_t background, std::uint32_t text)
    {
        const auto found = state_->widgets.find(widget);
        // Both colours unset still gives "-/-", which the tree prints, unlike a widget that never
        // had this call.
        if (found != state_->widgets.end())
            found->second.colors = color_text(background, text);
    }

    void recorder::set_default_button(widget_id window, widget_id button)
    {
        const auto found = state_->widgets.find(window);
        if (found != state_->widgets.end())
            found->second.default_button = button;
    }

    void recorder::set_resizable(widget_id window, bool resizable)
    {
        const auto found = state_->widgets.find(window);
        if (found != state_->widgets.end())
            found->second.resizable = resizable;
    }

    void recorder::set_window_icon(widget_id window, const picture_pixels& icon)
    {
        const auto found = state_->widgets.find(window);
        // Ignored for anything but a window.
        if (found == state_->widgets.end() || found->second.kind != widget_kind::window)
            return;
        found->second.icon_width = icon.width;
        found->second.icon_height = icon.height;
    }

    void recorder::set_digits_only(widget_id field, bool digits_only)
    {
        const auto found = state_->widgets.find(field);
        if (found != state_->widgets.end() && found->second.kind == widget_kind::text_field)
            found->second.digits_only = digits_only;
    }

    void recorder::move(widget_id widget, const rect& place)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.place = place;
    }

    rect recorder::place_of(widget_id widget)
    {
        const auto found = state_->widgets.find(widget);
        return found == state_->widgets.end() ? rect{} : found->second.place;
    }

    void recorder::show(widget_id widget, bool visible)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.visible = visible;
    }

    // Replaces any earlier handler. An empty one is allowed: events then still change their
    // widgets but are reported to nobody.
    void recorder::set_handler(event_handler handler) { state_->handler = std::move(handler); }

    // Returns at once. The box is logged before the answer is taken, so the log shows it even if
    // the answer cannot be read.
    int recorder::message_box(const std::string& caption, const std::string& text, message_icon icon,
                              message_buttons buttons)
    {
        state_->note("message_box " + quoted(caption) + " " + icon_name(icon) + " " + quoted(text));
        const std::string answer = state_->next_answer();
        if (!answer.empty())
            return std::stoi(answer);
        // With no answer queued, the box is turned down where it can be: no, or cancel, and ok
        // only when neither is offered.
        return buttons == message_buttons::yes_no ? answer_no
               : buttons == message_buttons::ok_cancel ? answer_cancel
                                                        : answer_ok;
    }

    std::string recorder::choose_path(const path_request& request)
    {
        // An empty suggested name marks a request for a folder. The answer is returned as it is,
        // without a check that the path exists.
        state_->note(std::string(request.suggested_name.empty() ? "choose_folder " : "choose_file ") +
                     quoted(request.title) + " " + quoted(request.suggested_name) + " " +
                     quoted(request.start_folder));
        return state_->next_answer();
    }

    namespace
    {
        // Appends the items to the line, submenus in brackets by recursion. A default item 5, a
        // separator and a submenu with a disabled item 6 give ` 5:"Open"(default) - >"More" [
        // 6:"Quit"(disabled) ]`. A separator's other fields are not looked at, and a submenu's own
        // command is not written.
        void menu_line(const std::vector<menu_item>& items, std::string& line)
        {
            for (const menu_item& item : items) {
                if (item.separator) {
                    line += " -";
                } else if (!item.submenu.empty()) {
                    line += " >" + quoted(item.text) + (item.enabled ? "" : "(disabled)") + " [";
                    menu_line(item.submenu, line);
                    line += " ]";
                } else {
                    line += " " + std::to_string(item.command) + ":" + quoted(item.text) +
                            (item.enabled ? "" : "(disabled)") + (item.is_default ? "(default)" : "");
                }
            }
        }
    }

    int recorder::popup_menu(const std::vector<menu_item>& items)
    {
        std::string line = "popup_menu";
        menu_line(items, line);
        state_->note(line);
        const std::string answer = state_->next_answer();
        // 0 stands for nothing chosen. An answer is not compared with the items, so a disabled or
        // absent command can be returned too.
        return answer.empty() ? 0 : std::stoi(answer);
    }

    bool recorder::show_icon(const picture_pixels& icon, const std::string& tip)
    {
        state_->icon = true;
        state_->tip = tip;
        state_->note("icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height) + " " + quoted(tip));
        return true;
    }

    void recorder::set_icon_tip(const std::string& tip)
    {
        state_->tip = tip;
        state_->note("icon_tip " + quoted(tip));
    }

    void recorder::remove_icon()
    {
        state_->icon = false;
        state_->note("icon_removed");
    }

    void recorder::show_balloon(const std::string& title, const std::string& text, message_icon icon)
    {
        state_->note("balloon " + quoted(title) + " " + icon_name(icon) + " " + quoted(text));
    }

    void recorder::set_timer(int id, std::chrono::milliseconds period)
    {
        // A second call with the same id replaces the period.
        state_->timers[id] = period;
        state_->note("timer " + std::to_string(id) + " " + std::to_string(period.count()) + "ms");
    }

    void recorder::kill_timer(int id) { state_->timers.erase(id); }

    // Queues a function from any thread; it runs on the thread that calls run_pending, in the
    // order posted.
    void recorder::post(std::function<void()> fn)
    {
        const std::lock_guard<std::mutex> lock(state_->post_mutex);
        state_->posted.push_back(std::move(fn));
        state_->posted_signal.notify_all();
    }

    // One turn of the event loop: posted functions first, then the script's action, then injected
    // events.
    void recorder::run_pending(std::chrono::milliseconds wait)
    {
        std::deque<std::function<void()>> posted;
        std::deque<event> injected;
        // Read before the lock is taken, as it works on the widgets and files and not on the
        // guarded queues.
        const std::vector<event> scripted = state_->script_events();
        {
            std::unique_lock<std::mutex> lock(state_->post_mutex);
            // A script action is ready to run, so there is no reason to sleep. Otherwise this
            // waits until something is queued or the time is up; testing the queues also covers
            // what arrived earlier and wake-ups without cause.
            if (scripted.empty())
                state_->posted_signal.wait_for(lock, wait,
                                               [this] { return !state_->posted.empty() || !state_->injected.empty(); });
            // Swapping empties the shared queues in a moment and lets the callbacks run without
            // the lock. They may then call post or inject, which would otherwise block on the same
            // mutex; what they add runs in the next call.
            posted.swap(state_->posted);
            injected.swap(state_->injected);
        }
        for (auto& fn : posted)
            fn();
        injected.insert(injected.begin(), scripted.begin(), scripted.end());
        for (const event& e : injected) {
            // The widget is changed first, so the handler already sees the new text or value. A
            // refused event stops here.
            if (state_->apply(e) && state_->handler)
                state_->handler(e);
        }
    }
}
