#include "platform/windowing/windowing.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>

namespace morvantel::platform::windowing
{
    namespace
    {
        // Control characters and quotes of a text written in a log line.
        std::string quoted(const std::string& text)
        {
            std::string out = "\"";
            for (const char c : text) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += c;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\x";
                    out += hex[(c >> 4) & 15];
                    out += hex[c & 15];
                } else {
                    out += c;
                }
            }
            return out + "\"";
        }
    }

    std::string format_tree_line(const tree_line& w, int depth)
    {
        std::string out(static_cast<std::size_t>(depth) * 2, ' ');
        out += kind_name(w.kind);
        out += ' ' + quoted(w.text);
        if (w.control_id != 0)
            out += " id=" + std::to_string(w.control_id);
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
        if (!w.colors.empty())
            out += " colors=" + w.colors;
        if (w.is_default)
            out += " default";
        if (w.fixed_size)
            out += " fixed";
        out += " at " + std::to_string(w.place.x) + "," + std::to_string(w.place.y) + " " +
               std::to_string(w.place.width) + "x" + std::to_string(w.place.height) + "\n";
        return out;
    }

    std::string colors_text(std::uint32_t text, std::uint32_t background)
    {
        static const char hex[] = "0123456789abcdef";
        const auto one = [](std::uint32_t bgr) {
            std::string out = "#";
            for (const int shift : {0, 8, 16}) {
                const unsigned byte = (bgr >> shift) & 0xFF;
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
            return out;
        };
        return one(text) + "/" + one(background);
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
        }
        return "widget";
    }

    const char* icon_name(message_icon icon)
    {
        switch (icon) {
        case message_icon::none: return "none";
        case message_icon::information: return "information";
        case message_icon::warning: return "warning";
        case message_icon::error: return "error";
        }
        return "none";
    }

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
            std::string colors;
            widget_id default_button = no_widget;
            bool resizable = true;
        };

        std::map<widget_id, widget> widgets;
        widget_id next = 1;
        int dpi = 96;
        rect work_area{0, 0, 1920, 1040};
        std::vector<std::string> log;
        std::string log_file;
        std::deque<std::string> answers;
        event_handler handler;
        std::mutex post_mutex;
        std::condition_variable posted_signal;
        std::deque<std::function<void()>> posted;
        std::deque<event> injected;
        std::map<int, std::chrono::milliseconds> timers;
        bool icon = false;
        std::string tip;

        void note(const std::string& line)
        {
            log.push_back(line);
            if (!log_file.empty())
                std::ofstream(log_file, std::ios::app) << line << '\n';
        }

        std::string next_answer()
        {
            if (answers.empty() && !log_file.empty()) {
                // Answers queued by a test for a program it runs.
                std::ifstream in(log_file + ".answers");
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

        void tree_of(widget_id parent, int depth, std::string& out) const
        {
            for (const auto& [id, w] : widgets) {
                if (w.parent != parent)
                    continue;
                const auto owner = widgets.find(w.parent);
                const bool is_default = owner != widgets.end() && owner->second.default_button == id;
                out += format_tree_line({w.kind, w.text, w.control_id, w.value, w.enabled, w.visible,
                                         w.picture_width, w.picture_height, w.font, w.colors, is_default,
                                         w.kind == widget_kind::window && !w.resizable, w.place},
                                        depth);
                tree_of(id, depth + 1, out);
            }
        }
    };

    recorder::recorder() : state_(std::make_unique<state>()) {}
    recorder::~recorder() = default;

    void recorder::log_to(const std::string& path) { state_->log_file = path; }
    void recorder::answer(const std::string& value) { state_->answers.push_back(value); }
    void recorder::set_dpi(int dpi) { state_->dpi = dpi; }
    void recorder::set_work_area(const rect& area) { state_->work_area = area; }

    void recorder::press_key(widget_id window, const std::string& key)
    {
        const auto found = state_->widgets.find(window);
        if (found == state_->widgets.end())
            return;
        state_->note("key " + quoted(key));
        if (key == "Escape")
            inject({"cancel", window, 0, ""});
        else if (key == "Return" && found->second.default_button != no_widget)
            inject({"click", found->second.default_button, 0, ""});
    }

    void recorder::inject(const event& e)
    {
        const std::lock_guard<std::mutex> lock(state_->post_mutex);
        state_->injected.push_back(e);
        state_->posted_signal.notify_all();
    }

    std::string recorder::tree() const
    {
        std::string out;
        state_->tree_of(no_widget, 0, out);
        return out;
    }

    const std::vector<std::string>& recorder::log() const { return state_->log; }
    std::string recorder::name() const { return "recorder"; }

    int recorder::dpi(widget_id) { return state_->dpi; }

    widget_id recorder::create(widget_kind kind, widget_id parent, const std::string& text, int control_id)
    {
        const widget_id id = state_->next++;
        state::widget& w = state_->widgets[id];
        w.kind = kind;
        w.parent = parent;
        w.text = text;
        w.control_id = control_id;
        // Controls show with their parent; windows wait for show().
        w.visible = kind != widget_kind::window;
        state_->note(std::string("create ") + kind_name(kind) + " " + quoted(text));
        return id;
    }

    void recorder::destroy(widget_id widget)
    {
        std::vector<widget_id> children;
        for (const auto& [id, w] : state_->widgets)
            if (w.parent == widget)
                children.push_back(id);
        for (const widget_id child : children)
            destroy(child);
        state_->widgets.erase(widget);
    }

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
        found->second.picture_width = pixels.width;
        found->second.picture_height = pixels.height;
    }

    void recorder::set_font(widget_id widget, const std::string& face, int points, int weight)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.font = face + "/" + std::to_string(points) + "/" + std::to_string(weight);
    }

    void recorder::set_colors(widget_id widget, std::uint32_t text, std::uint32_t background)
    {
        const auto found = state_->widgets.find(widget);
        if (found != state_->widgets.end())
            found->second.colors = colors_text(text, background);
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

    rect recorder::work_area() { return state_->work_area; }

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

    void recorder::set_handler(event_handler handler) { state_->handler = std::move(handler); }

    int recorder::message_box(const std::string& caption, const std::string& text, message_icon icon,
                              message_buttons buttons)
    {
        state_->note("message_box " + quoted(caption) + " " + icon_name(icon) + " " + quoted(text));
        const std::string answer = state_->next_answer();
        if (!answer.empty())
            return std::stoi(answer);
        return buttons == message_buttons::yes_no ? answer_no
               : buttons == message_buttons::ok_cancel ? answer_cancel
                                                        : answer_ok;
    }

    std::string recorder::choose_path(const path_request& request)
    {
        state_->note(std::string(request.suggested_name.empty() ? "choose_folder " : "choose_file ") +
                     quoted(request.title) + " " + quoted(request.suggested_name) + " " +
                     quoted(request.start_folder));
        return state_->next_answer();
    }

    namespace
    {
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
        state_->timers[id] = period;
        state_->note("timer " + std::to_string(id) + " " + std::to_string(period.count()) + "ms");
    }

    void recorder::kill_timer(int id) { state_->timers.erase(id); }

    void recorder::post(std::function<void()> fn)
    {
        const std::lock_guard<std::mutex> lock(state_->post_mutex);
        state_->posted.push_back(std::move(fn));
        state_->posted_signal.notify_all();
    }

    void recorder::run_pending(std::chrono::milliseconds wait)
    {
        std::deque<std::function<void()>> posted;
        std::deque<event> injected;
        {
            std::unique_lock<std::mutex> lock(state_->post_mutex);
            state_->posted_signal.wait_for(lock, wait,
                                           [this] { return !state_->posted.empty() || !state_->injected.empty(); });
            posted.swap(state_->posted);
            injected.swap(state_->injected);
        }
        for (auto& fn : posted)
            fn();
        for (const event& e : injected)
            if (state_->handler)
                state_->handler(e);
    }
}
