// The assistant: the installer's one window, with its picture band, title,
// text, the controls of the current page and three buttons. It leads
// through an installation (welcome, licence, folders, options, progress,
// finish), an update (welcome, licence, progress, finish) or an
// uninstallation (confirmation, progress, result). Every control exists
// for the whole life of the window; a page shows its own and hides the
// others. The work runs on a worker thread that reports back through the
// message queue of wizard_worker.h.
#pragma once

#include "clients/common/ui_routines.h"
#include "setup/setup_options.h"
#include "setup/wizard_worker.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvantel::setup
{
    // Pages.
    enum wizard_page
    {
        page_welcome = 0,
        page_license = 1,
        page_folders = 2,
        page_options = 3,
        page_progress = 4,
        page_finish = 5,
        page_uninstall = 6,
        page_uninstall_result = 7,
    };

    // Control identifiers.
    enum wizard_control
    {
        id_title = 100,
        id_text = 101,
        id_language_label = 102,
        id_language = 103,
        id_license = 104,
        id_accept = 105,
        id_programs_label = 106,
        id_programs = 107,
        id_programs_browse = 108,
        id_space = 109,
        id_autostart = 110,
        id_desktop = 111,
        id_trust = 112,
        id_context_menu = 113,
        id_port_label = 114,
        id_port = 115,
        id_step = 116,
        id_progress = 117,
        id_detail = 118,
        id_launch = 119,
        id_keep_data = 120,
        id_back = 121,
        id_next = 122,
        id_cancel = 123,
        id_data_label = 124,
        id_data = 125,
        id_data_browse = 126,
        id_drive_label = 127,
        id_drive = 128,
        id_drive_note = 129,
    };

    inline constexpr int client_width = 780;
    inline constexpr int client_height = 520;
    inline constexpr int side_picture = 202;
    inline constexpr int license_resource = 301;
    inline constexpr int space_timer = 1;
    inline constexpr std::chrono::milliseconds space_delay{400};
    inline constexpr std::uint32_t title_color = 0x0052241C;
    inline constexpr std::uint32_t separator_color = 0x00EEE5E2;
    inline constexpr std::uint32_t license_background = 0x00FFFFFF;

    class wizard
    {
    public:
        explicit wizard(bool uninstall, wizard_work work = wizard_work::standard());
        ~wizard();
        wizard(const wizard&) = delete;
        wizard& operator=(const wizard&) = delete;

        // Reads the installed product and the payload, then makes the window
        // and shows the first page. False, after the not-installed message,
        // when an uninstallation finds nothing installed.
        bool open();
        // What the window procedure does with an event of the window or a control.
        void handle(const ui::event& e);
        // Runs what is pending on the window thread for at most wait, then
        // the messages of the worker.
        void pump(std::chrono::milliseconds wait);
        bool closed() const { return closed_; }
        // 0 when the last work succeeded or the assistant uninstalled, else 1.
        int exit_code() const;

        int page() const { return page_; }
        bool working() const { return working_; }
        bool updating() const { return update_; }
        ui::widget_id window() const { return window_; }
        ui::widget_id control(int id) const;
        // The text of a page's control as the assistant set it.
        std::string text_of(int id) const;

    private:
        void create_controls();
        ui::widget_id register_control(int id, ui::widget_id control, int font_kind);
        ui::widget_id add_check_box(int id, const std::string& text, bool checked);
        ui::widget_id add_edit(int id, const std::string& text);
        void apply_texts();
        void show_page(int page);
        void layout_wizard();
        // The window reached a screen of another density.
        void change_density(const ui::rect& suggested);
        void show_space();
        bool validate_folder_page();
        std::string uninstall_page_text() const;
        std::string selected_drive_letter() const;
        void finish_wizard();
        void start_work();
        void take_message(posted_message& m);
        void ask_cancel();
        void choose_folder(int edit);
        void close_window();

        void set_text_if_changed(int id, const std::string& text);
        void enable_control(int id, bool enabled);
        void show_control(int id, bool visible);
        bool is_checked(int id) const;
        std::string window_text(int id) const;
        std::string filled(const char* key) const;

        bool uninstall_;
        wizard_work work_;
        std::shared_ptr<message_queue> queue_;
        ui::widget_id window_ = ui::no_widget;
        ui::widget_id side_ = ui::no_widget;
        ui::widget_id separator_ = ui::no_widget;
        int page_ = 0;
        bool update_ = false;
        bool installed_newer_ = false;
        std::string installed_version_;
        std::string installed_folder_;
        std::uint64_t payload_size_ = 0;
        bool working_ = false;
        bool succeeded_ = false;
        std::string error_;
        std::string notes_;
        bool tray_closed_ = false;
        bool rolled_back_ = false;
        int side_width_ = 0;
        int side_height_ = 0;
        bool closed_ = false;
        std::map<int, ui::widget_id> controls_;
        std::map<ui::widget_id, int> ids_;
        std::map<ui::widget_id, int> font_kinds_;
        // What the controls show: texts, check states, selections, and
        // whether each is enabled and visible.
        std::map<int, std::string> texts_;
        std::map<int, int> values_;
        std::map<int, bool> enabled_;
        std::map<int, bool> visible_;
        std::vector<std::string> drive_list_;
    };

    // Runs the assistant until its window is closed; its exit code.
    int run_wizard(bool uninstall, wizard_work work = wizard_work::standard());

    // A short text of a size in the current language ("o", "Ko" … in French).
    std::string size_text(std::uint64_t bytes);
    // The number of mebibytes with one decimal, as the space texts give it.
    std::string megabytes_text(std::uint64_t bytes);
    // The licence text of the program's resource.
    std::string license_text();
}
