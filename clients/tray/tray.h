// The notification-area program: one state record owned by the window
// thread, every request to the service on a detached thread whose result
// comes back as a posted call, the polling of the service, the menu and its
// actions, the balloons and the about window.
#pragma once

#include "clients/common/service_client.h"
#include "clients/common/ui_routines.h"
#include "foundation/json.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvantel
{
    // The version built into the program.
    inline constexpr const char* tray_version = "1.0.11";
    inline constexpr const char* tray_product = "Morvantel Lantern";
    inline constexpr const char* tray_service_name = "Morvantel";
    // The single-instance lock: "<runtime folder>/MorvantelTray0.lock".
    inline constexpr const char* tray_lock_name = "MorvantelTray";
    inline constexpr std::chrono::milliseconds relaunch_wait{15000};
    inline constexpr int poll_fast_ms = 2000;
    inline constexpr int poll_slow_ms = 5000;
    inline constexpr int result_group_ms = 1500;
    inline constexpr int request_timeout_s = 5;
    inline constexpr std::uint64_t setup_result_limit = 65536;
    inline constexpr std::uint64_t setup_check_period_ms = 10000;
    inline constexpr std::uint64_t version_check_period_ms = 60000;
    inline constexpr std::size_t tooltip_limit = 127;
    inline constexpr std::size_t balloon_title_limit = 63;
    inline constexpr std::size_t balloon_text_limit = 255;
    inline constexpr std::size_t menu_line_limit = 160;
    // The hand-over page of the browser is removed this long after it opened.
    inline constexpr std::uint64_t handoff_lifetime_ms = 30000;

    // Menu commands and action tags.
    enum tray_command : int
    {
        cmd_open = 100,
        cmd_drive = 101,
        cmd_updates = 102,
        cmd_install_update = 103,
        cmd_restart = 104,
        cmd_start_service = 105,
        cmd_docs = 106,
        cmd_about = 107,
        cmd_quit = 108,
        cmd_refused = 109,
        cmd_stop_service = 110,
    };
    enum action_tag : int
    {
        tag_update_check = 1,
        tag_update_apply = 2,
        tag_restart = 3,
        tag_restart_manager = 4,
        tag_stop = 5,
        tag_start = 6,
    };

    // The requests a second instance forwards to the first, sent on the
    // tray's socket as {"request": name}.
    inline constexpr const char* forward_open = "open";
    inline constexpr const char* forward_about = "about";

    // What the tray asks of the system; tests replace the members.
    struct tray_system
    {
        // Milliseconds since the computer started.
        std::function<std::uint64_t()> tick_ms;
        // Seconds since 1970.
        std::function<std::int64_t()> now_s;
        // {"state", "auto"} of the service as the service manager sees it.
        std::function<json()> query_service_state;
        // Stop and start through the service manager: true when done.
        std::function<bool()> stop_service;
        std::function<bool(bool restart)> start_service;
        // Starts the installer with administrator rights and these arguments.
        std::function<void(const std::vector<std::string>& arguments)> run_setup_elevated;
        // Starts the tray's own file again with these arguments.
        std::function<void(const std::vector<std::string>& arguments)> relaunch;
        // The version of the tray's own file on disk (its version section),
        // empty when none.
        std::function<std::string()> own_file_version;
        // Opens an address, a file or a folder with the desktop's program.
        std::function<bool(const std::string& target)> open;
        // The shell is told that the drive with this root came or went.
        std::function<void(bool added, const std::string& root)> drive_notice;
        // The current user's security identifier in text form.
        std::function<std::string()> user_sid;

        // The real system.
        static tray_system standard();
    };

    // The text of a failed update check (code's err_ text, else the error).
    std::u16string update_error_text(const json& updates);
    // Every "&" doubled.
    std::u16string menu_escape(const std::u16string& text);
    // The last component of an event's "path".
    std::string event_file_name(const json& event);

    struct pending_result
    {
        bool ok = false;
        std::u16string text;
        std::string name;
        std::string error;
    };

    struct tray_state
    {
        ui::widget_id about_window = ui::no_widget;
        service_client client;
        json last_info;
        json last_updates;
        bool reachable = false;
        bool reached_once = false;
        std::uint64_t first_failure_tick = 0;
        bool down_notified = false;
        std::string last_state;
        bool user_stop = false;
        bool open_pending = false;
        std::uint64_t last_click_tick = 0;
        bool poll_running = false;
        int icon_index = -1;
        std::u16string tooltip;
        std::string announced_update;
        bool update_check_pending = false;
        bool relaunch_requested = false;
        std::uint64_t version_check_tick = 0;
        int poll_period = poll_fast_ms;
        std::int64_t events_since = -1;
        bool skip_events = true;
        std::string last_drive_error;
        std::string announced_letter;
        std::vector<pending_result> pending_results;
        std::int64_t start_time = 0;
        std::int64_t setup_result_time = 0;
        std::uint64_t setup_check_tick = 0;
        bool show_setup_result_always = false;
    };

    class tray
    {
    public:
        explicit tray(tray_system system = tray_system::standard());
        ~tray();
        tray(const tray&) = delete;
        tray& operator=(const tray&) = delete;

        tray_state& state() { return state_; }
        const tray_system& system() const { return system_; }

        // Entry steps once the instance holds its lock: the icon, timer 1
        // and the first poll.
        void start();
        // The window's close: the about window, the icon and the loop end.
        void close();
        bool closed() const { return closed_; }

        // Events of the windowing layer (icon clicks, the about window's
        // buttons and close box).
        void on_event(const ui::event& e);
        // The timers of the hidden window, run when due.
        void run_due_timers();
        // Milliseconds until the next timer is due (at most limit).
        std::chrono::milliseconds next_timer_wait(std::chrono::milliseconds limit) const;
        // Timer 1 and timer 2, as their ticks.
        void on_timer(int id);
        // A message of the tray's socket: a command result, or a request
        // forwarded by a second instance.
        void on_socket_message(const json& message);
        // Requests of a second instance and of the command line.
        void request_open();

        // Polling and service state.
        void poll();
        void apply_poll_result(const json& result);
        bool check_own_version();
        std::string mounted_letter() const;
        void announce_drive_letter();

        // Menu and actions.
        std::vector<ui::menu_item> tray_menu();
        void show_tray_menu();
        void on_command(int command);
        void post_action(const std::string& path, int tag, int timeout_seconds);
        void on_action_done(int tag, const json& result);
        std::string interface_address(const std::string& page) const;
        void open_interface();
        std::string user_refused_folder() const;

        // Notifications.
        void show_balloon(const std::u16string& title, const std::u16string& text, bool warning);
        void take_command_result(const json& message);
        void show_command_results();
        void show_drive_events(const json& events);
        void show_setup_result();

        // The about window.
        void show_about();
        void about_layout();

        // The icon.
        bool add_tray_icon();
        void set_icon(int index);
        void set_tooltip(const std::u16string& text);

        // Runs job on a detached thread; its result (or {"error": what} when
        // it threw) comes back to deliver on the window thread.
        void run_in_background(std::function<json()> job, std::function<void(tray&, const json&)> deliver);
        // Jobs whose result has not been delivered yet.
        int jobs_in_flight() const { return *jobs_; }
        // The hand-over pages not removed yet.
        std::vector<std::string> handoff_pages() const;

    private:
        void set_timer(int id, int period_ms);
        void kill_timer(int id);
        void set_poll_period(int period_ms);
        // The job of a stop, start or restart through the service manager.
        void control_service(int tag);
        bool open_with_handoff(const std::string& address);
        void remove_handoff_pages(bool all);
        void on_about_event(const ui::event& e);
        void close_about();
        std::string poll_tooltip_drive_line() const;

        tray_system system_;
        tray_state state_;
        bool closed_ = false;
        bool icon_shown_ = false;
        std::shared_ptr<std::atomic<int>> jobs_ = std::make_shared<std::atomic<int>>(0);
        // Alive while this tray is; posted results check it.
        std::shared_ptr<int> alive_ = std::make_shared<int>(0);
        struct timer
        {
            int period_ms = 0;
            std::uint64_t due = 0;
            bool one_shot = false;
        };
        std::map<int, timer> timers_;
        struct handoff
        {
            std::string path;
            std::uint64_t remove_at = 0;
        };
        std::vector<handoff> handoffs_;
        // The about window's controls and picture.
        ui::widget_id about_title_ = ui::no_widget;
        ui::widget_id about_text_ = ui::no_widget;
        ui::widget_id about_project_ = ui::no_widget;
        ui::widget_id about_close_ = ui::no_widget;
        ui::widget_id about_picture_ = ui::no_widget;
        int picture_width_ = 0;
        int picture_height_ = 0;
    };

    // The program: lock, forwarding to a running instance, the socket's
    // listener, the loop and SIGTERM as the window's close. Exit code 0.
    int run_tray_program(const std::string& command_line);
}
