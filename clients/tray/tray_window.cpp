#include "clients/common/program_resources.h"
#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/text_conversion.h"

#include <thread>

namespace morvantel
{
    namespace
    {
        // Icon pictures by index: 0 serving, 1 not answering, 2 update ready.
        int icon_resource(int index)
        {
            switch (index) {
            case 0: return 101;
            case 2: return 104;
            default: return 103;
            }
        }

        constexpr int small_icon_size = 24;
        constexpr int poll_timer = 1;
        constexpr int result_timer = 2;
        // How long two clicks count as one double click.
        constexpr std::uint64_t double_click_ms = 400;
    }

    tray::tray(tray_system system) : system_(std::move(system))
    {
        state_.client.keep_get_connection(true);
    }

    tray::~tray()
    {
        remove_handoff_pages(true);
    }

    void tray::start()
    {
        ui::current_backend().set_handler([this](const ui::event& e) { on_event(e); });
        state_.start_time = system_.now_s();
        add_tray_icon();
        set_timer(poll_timer, poll_fast_ms);
        poll();
    }

    void tray::close()
    {
        if (closed_)
            return;
        close_about();
        if (icon_shown_)
            ui::current_backend().remove_icon();
        icon_shown_ = false;
        timers_.clear();
        remove_handoff_pages(true);
        closed_ = true;
    }

    void tray::on_event(const ui::event& e)
    {
        if (closed_)
            return;
        if (e.kind == "icon_click") {
            const std::uint64_t now = system_.tick_ms();
            const bool second = state_.last_click_tick != 0 && now - state_.last_click_tick <= double_click_ms;
            state_.last_click_tick = now;
            if (second)
                return;
            if (state_.reachable)
                open_interface();
            else
                show_tray_menu();
        } else if (e.kind == "icon_menu") {
            show_tray_menu();
        } else if (e.kind == "timer") {
            on_timer(e.value);
        } else if (state_.about_window != ui::no_widget) {
            on_about_event(e);
        }
    }

    void tray::set_timer(int id, int period_ms)
    {
        timers_[id] = {period_ms, system_.tick_ms() + static_cast<std::uint64_t>(period_ms), id == result_timer};
    }

    void tray::kill_timer(int id) { timers_.erase(id); }

    void tray::set_poll_period(int period_ms)
    {
        if (state_.poll_period == period_ms)
            return;
        state_.poll_period = period_ms;
        set_timer(poll_timer, period_ms);
    }

    void tray::run_due_timers()
    {
        const std::uint64_t now = system_.tick_ms();
        std::vector<int> due;
        for (auto& [id, t] : timers_)
            if (t.due <= now)
                due.push_back(id);
        for (int id : due) {
            const auto found = timers_.find(id);
            if (found == timers_.end())
                continue;
            if (found->second.one_shot)
                timers_.erase(found);
            else
                found->second.due = now + static_cast<std::uint64_t>(found->second.period_ms);
            on_timer(id);
        }
        // The hand-over pages live only a short time.
        remove_handoff_pages(false);
    }

    std::chrono::milliseconds tray::next_timer_wait(std::chrono::milliseconds limit) const
    {
        const std::uint64_t now = system_.tick_ms();
        std::chrono::milliseconds wait = limit;
        for (const auto& [id, t] : timers_) {
            const auto left = std::chrono::milliseconds(t.due > now ? t.due - now : 0);
            wait = std::min(wait, left);
        }
        return wait;
    }

    void tray::on_timer(int id)
    {
        if (id == poll_timer)
            poll();
        else if (id == result_timer)
            show_command_results();
    }

    void tray::on_socket_message(const json& message)
    {
        if (closed_)
            return;
        const std::string request = message.member("request").string_or("");
        if (message.member("request").is_string() && !message.has_member("ok")) {
            if (request == forward_open)
                request_open();
            else if (request == forward_about)
                show_about();
            return;
        }
        take_command_result(message);
    }

    void tray::request_open()
    {
        if (state_.reachable)
            open_interface();
        else
            state_.open_pending = true;
    }

    bool tray::add_tray_icon()
    {
        ui::backend& b = ui::current_backend();
        state_.tooltip = u"Morvantel";
        icon_shown_ = b.show_icon(load_png(icon_resource(1), small_icon_size, small_icon_size), "Morvantel");
        state_.icon_index = 1;
        return icon_shown_;
    }

    void tray::set_icon(int index)
    {
        if (index == state_.icon_index)
            return;
        state_.icon_index = index;
        icon_shown_ = ui::current_backend().show_icon(
            load_png(icon_resource(index), small_icon_size, small_icon_size), to_utf8(state_.tooltip));
    }

    void tray::set_tooltip(const std::u16string& text)
    {
        const std::u16string cut = text.substr(0, tooltip_limit);
        if (cut == state_.tooltip)
            return;
        state_.tooltip = cut;
        ui::current_backend().set_icon_tip(to_utf8(cut));
    }

    void tray::run_in_background(std::function<json()> job, std::function<void(tray&, const json&)> deliver)
    {
        ++*jobs_;
        std::weak_ptr<int> alive = alive_;
        std::shared_ptr<std::atomic<int>> jobs = jobs_;
        std::thread([this, job = std::move(job), deliver = std::move(deliver), alive, jobs]() mutable {
            auto value = std::make_shared<json>();
            try {
                *value = job();
            } catch (const std::exception& e) {
                *value = json::empty_object();
                (*value)["error"] = e.what() ? e.what() : "";
            }
            // Delivered on the window thread while this tray lives; freed
            // with the posted call otherwise.
            ui::current_backend().post([this, value, deliver = std::move(deliver), alive, jobs] {
                if (!alive.expired() && !closed_)
                    deliver(*this, *value);
                --*jobs;
            });
        }).detach();
    }
}
