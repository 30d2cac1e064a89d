#include "setup/wizard.h"

#include "clients/common/program_resources.h"
#include "clients/common/text_table.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "foundation/version_compare.h"
#include "platform/sandbox_root.h"
#include "setup/folder_validation.h"
#include "setup/installed_product.h"
#include "setup/payload_staging.h"
#include "setup/setup_entry.h"
#include "setup/setup_transaction.h"
#include "setup/tray_start.h"
#include "setup/zip_reader.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        constexpr const char* language_names[text_language_count] = {"English", "Fran\u00E7ais", "Deutsch", "Italiano",
                                                                      "Espa\u00F1ol"};

        // The controls that pages show and hide.
        constexpr int page_controls[] = {id_text,        id_language_label, id_language, id_license,     id_accept,
                                         id_programs_label, id_programs,    id_programs_browse, id_space, id_autostart,
                                         id_desktop,     id_trust,          id_context_menu, id_port_label, id_port,
                                         id_step,        id_progress,       id_detail,   id_launch,      id_keep_data,
                                         id_data_label,  id_data,           id_data_browse, id_drive_label, id_drive,
                                         id_drive_note};

        // Each fixed text: control and key.
        constexpr std::pair<int, const char*> fixed_texts[] = {
            {id_language_label, "lbl_language"}, {id_accept, "license_accept"},   {id_programs_label, "folder_programs"},
            {id_data_label, "folder_data"},      {id_programs_browse, "browse"},  {id_data_browse, "browse"},
            {id_drive_label, "opt_drive"},       {id_drive_note, "opt_drive_note"}, {id_autostart, "opt_autostart"},
            {id_desktop, "opt_desktop"},         {id_trust, "opt_trust"},          {id_context_menu, "opt_context_menu"},
            {id_port_label, "opt_port"},         {id_launch, "opt_launch"},        {id_keep_data, "uninstall_keep_data"},
            {id_back, "btn_back"},               {id_cancel, "btn_cancel"},
        };

        int mul_div(int a, int b, int c)
        {
            return c == 0 ? 0 : static_cast<int>(static_cast<long long>(a) * b / c);
        }

        ui::backend& windows() { return ui::current_backend(); }
    }

    std::string size_text(std::uint64_t n)
    {
        const bool french = current_language() == language_index("fr");
        char buffer[64];
        if (n < 1024)
            std::snprintf(buffer, sizeof buffer, "%llu %s", static_cast<unsigned long long>(n), french ? "o" : "B");
        else if (n < 1048576)
            std::snprintf(buffer, sizeof buffer, "%.1f %s", static_cast<double>(n) / 1024, french ? "Ko" : "KB");
        else if (n < 1073741824)
            std::snprintf(buffer, sizeof buffer, "%.1f %s", static_cast<double>(n) / 1048576, french ? "Mo" : "MB");
        else
            std::snprintf(buffer, sizeof buffer, "%.2f %s", static_cast<double>(n) / 1073741824, french ? "Go" : "GB");
        std::string text = buffer;
        if (french)
            std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }

    std::string megabytes_text(std::uint64_t n)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(n) / 1048576);
        std::string text = buffer;
        if (current_language() == language_index("fr"))
            std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }

    std::string license_text() { return std::string(load_rcdata(license_resource)); }

    wizard::wizard(bool uninstall, wizard_work work)
        : uninstall_(uninstall), work_(std::move(work)), queue_(std::make_shared<message_queue>())
    {
    }

    wizard::~wizard()
    {
        queue_->close();
        if (!closed_ && window_ != ui::no_widget)
            close_window();
    }

    bool wizard::open()
    {
        if (uninstall_ && installed_location().empty()) {
            show_message(lookup_text_wide("not_installed"), ui::message_icon::information);
            return false;
        }
        if (!uninstall_) {
            update_ = find_installed_product(installed_version_, installed_folder_);
            if (update_)
                installed_newer_ = compare_versions(installed_version_, installer_version) > 0;
            else
                installed_version_.clear();
        }
        const payload_view payload = payload_bytes();
        zip_archive archive;
        std::string error;
        if (payload.bytes != nullptr && zip_open(archive, payload.bytes, payload.size, error))
            payload_size_ = zip_total_size(archive);

        ui::backend& b = windows();
        const int dpi = window_dpi(ui::no_widget);
        const int width = mul_div(client_width, dpi, 96);
        const int height = mul_div(client_height, dpi, 96);
        const ui::rect work = b.work_area();
        window_ = b.create(ui::widget_kind::window, ui::no_widget, "Morvantel", 0);
        if (window_ == ui::no_widget)
            return false;
        b.move(window_, {work.x + (work.width - width) / 2, work.y + (work.height - height) / 2, width, height});
        b.set_resizable(window_, false);
        b.set_colors(window_, background_color(), text_color());
        set_program_icon(window_);
        create_controls();
        b.show(window_, true);
        return true;
    }

    ui::widget_id wizard::control(int id) const
    {
        const auto found = controls_.find(id);
        return found == controls_.end() ? ui::no_widget : found->second;
    }

    std::string wizard::text_of(int id) const { return window_text(id); }

    int wizard::exit_code() const { return succeeded_ || uninstall_ ? 0 : 1; }

    ui::widget_id wizard::register_control(int id, ui::widget_id made, int font_kind)
    {
        controls_[id] = made;
        ids_[made] = id;
        font_kinds_[made] = font_kind;
        set_control_font(made, ui_font(window_, font_kind));
        enabled_[id] = true;
        visible_[id] = true;
        return made;
    }

    ui::widget_id wizard::add_check_box(int id, const std::string& text, bool checked)
    {
        ui::backend& b = windows();
        const ui::widget_id made = b.create(ui::widget_kind::check_box, window_, text, id);
        b.move(made, {0, 0, 10, 10});
        b.set_value(made, checked ? 1 : 0);
        b.set_colors(made, background_color(), text_color());
        values_[id] = checked ? 1 : 0;
        texts_[id] = text;
        return register_control(id, made, 0);
    }

    ui::widget_id wizard::add_edit(int id, const std::string& text)
    {
        ui::backend& b = windows();
        const ui::widget_id made = b.create(ui::widget_kind::text_field, window_, text, id);
        b.move(made, {0, 0, 10, 10});
        texts_[id] = text;
        return register_control(id, made, 0);
    }

    void wizard::create_controls()
    {
        ui::backend& b = windows();
        side_ = b.create(ui::widget_kind::picture, window_, "", 0);
        separator_ = b.create(ui::widget_kind::picture, window_, "", 0);
        const auto label = [&](int id, int kind) {
            const ui::widget_id made = create_label(window_, "", id, kind);
            b.set_colors(made, ui::no_color, id == id_title ? title_color : text_color());
            texts_[id] = "";
            register_control(id, made, kind);
        };
        const auto button = [&](int id) {
            texts_[id] = "";
            register_control(id, create_button(window_, "", id), 0);
        };
        const auto list = [&](int id) {
            const ui::widget_id made = b.create(ui::widget_kind::drop_down, window_, "", id);
            b.move(made, {0, 0, 10, 10});
            values_[id] = -1;
            register_control(id, made, 0);
        };
        const setup_options options = installer_options();

        label(id_title, 3);
        label(id_text, 0);
        label(id_language_label, 0);
        list(id_language);
        {
            const ui::widget_id made = b.create(ui::widget_kind::text_area, window_, "", id_license);
            b.move(made, {0, 0, 10, 10});
            b.set_colors(made, license_background, text_color());
            register_control(id_license, made, 2);
        }
        add_check_box(id_accept, "", false);
        label(id_programs_label, 1);
        add_edit(id_programs, options.programs_folder);
        button(id_programs_browse);
        label(id_data_label, 1);
        add_edit(id_data, options.data_folder);
        button(id_data_browse);
        label(id_space, 0);
        label(id_drive_label, 0);
        list(id_drive);
        label(id_drive_note, 2);
        add_check_box(id_context_menu, "", options.context_menu);
        add_check_box(id_autostart, "", options.autostart);
        add_check_box(id_desktop, "", options.desktop_shortcut);
        add_check_box(id_trust, "", options.trust_authority);
        label(id_port_label, 0);
        add_edit(id_port, std::to_string(options.port));
        b.set_digits_only(control(id_port), true);
        label(id_step, 1);
        register_control(id_progress, b.create(ui::widget_kind::progress, window_, "", id_progress), 0);
        b.move(control(id_progress), {0, 0, 10, 10});
        label(id_detail, 2);
        add_check_box(id_launch, "", true);
        add_check_box(id_keep_data, "", true);
        button(id_back);
        button(id_next);
        button(id_cancel);
        // Enter presses Next (while it is enabled); Escape does nothing here.
        b.set_default_button(window_, control(id_next));

        // The language list, on the current language.
        std::vector<std::string> names(std::begin(language_names), std::end(language_names));
        b.set_items(control(id_language), names);
        values_[id_language] = current_language();
        b.set_value(control(id_language), current_language());

        b.set_text(control(id_license), license_text());

        // The drive list: no drive, then the letters free for the configured one.
        drive_list_.assign(1, "");
        for (const std::string& letter : free_drive_letters(options.drive_letter))
            drive_list_.push_back(letter);
        int selected = 0;
        for (std::size_t i = 1; i < drive_list_.size(); ++i)
            if (drive_list_[i] == options.drive_letter)
                selected = static_cast<int>(i);
        if (selected == 0 && !options.drive_letter.empty() && drive_list_.size() > 1)
            selected = 1;
        values_[id_drive] = selected;

        if (update_) {
            // An installed product stays in its folders.
            enable_control(id_programs, false);
            enable_control(id_data, false);
            enable_control(id_programs_browse, false);
            enable_control(id_data_browse, false);
        }
        apply_texts();
        layout_wizard();
        show_page(uninstall_ ? page_uninstall : page_welcome);
    }

    void wizard::apply_texts()
    {
        const char* caption = uninstall_ ? "uninstall_title" : update_ ? "update_title" : "setup_title";
        windows().set_text(window_, lookup_text(caption));
        for (const auto& [id, key] : fixed_texts)
            set_text_if_changed(id, lookup_text(key));
        if (!drive_list_.empty()) {
            std::vector<std::string> items;
            for (const std::string& letter : drive_list_)
                items.push_back(letter.empty() ? lookup_text("opt_drive_none") : letter + ":");
            windows().set_items(control(id_drive), items);
            windows().set_value(control(id_drive), values_[id_drive]);
        }
    }

    std::string wizard::filled(const char* key) const
    {
        return fill_placeholder_list(lookup_text(key), {{"v", installer_version},
                                                        {"o", installed_version_},
                                                        {"d", installed_folder_},
                                                        {"e", error_},
                                                        {"p", window_text(id_programs)}});
    }

    void wizard::show_page(int n)
    {
        page_ = n;
        std::string title;
        std::string text;
        std::vector<int> shown;
        switch (n) {
        case page_welcome:
            title = lookup_text(update_ ? "update_title" : "welcome_title");
            text = filled(installed_newer_ ? "update_newer" : update_ ? "update_text" : "welcome_text");
            shown = {id_text, id_language_label, id_language};
            break;
        case page_license:
            title = lookup_text("license_title");
            shown = {id_license, id_accept};
            break;
        case page_folders:
            title = lookup_text("folder_title");
            shown = {id_programs_label, id_programs, id_programs_browse, id_data_label, id_data, id_data_browse, id_space};
            break;
        case page_options:
            title = lookup_text("options_title");
            shown = {id_drive_label, id_drive, id_drive_note, id_context_menu, id_autostart, id_desktop,
                     id_trust,       id_port_label, id_port};
            break;
        case page_progress:
            title = lookup_text(uninstall_ ? "uninstall_progress" : update_ ? "update_progress" : "progress_title");
            shown = {id_step, id_progress, id_detail};
            break;
        case page_finish:
            if (update_) {
                title = lookup_text(succeeded_ ? "update_done_title" : "update_title");
                text = filled(succeeded_ ? "update_done_text" : "update_failed");
                if (!succeeded_ && rolled_back_)
                    text += "\n\n" + filled("update_rolled_back");
            } else {
                title = lookup_text(succeeded_ ? "finish_title" : "error_title");
                text = filled(succeeded_ ? "finish_text" : "error_failed");
                if (!succeeded_ && rolled_back_)
                    text += "\n\n" + filled("install_rolled_back");
            }
            if (succeeded_ && !notes_.empty())
                text += "\n\n" + notes_;
            shown = {id_text};
            if (succeeded_)
                shown.push_back(id_launch);
            break;
        case page_uninstall:
            title = lookup_text("uninstall_title");
            text = filled(uninstall_page_text().c_str());
            shown = {id_text, id_keep_data};
            break;
        case page_uninstall_result:
            title = lookup_text("uninstall_title");
            text = succeeded_ ? lookup_text("uninstall_done") : error_;
            if (succeeded_ && !notes_.empty())
                text += "\n\n" + notes_;
            shown = {id_text};
            break;
        }
        set_text_if_changed(id_title, title);
        set_text_if_changed(id_text, text);
        for (const int id : page_controls)
            show_control(id, std::find(shown.begin(), shown.end(), id) != shown.end());

        bool back = false;
        bool cancel = true;
        bool cancel_enabled = true;
        std::string next = lookup_text("btn_next");
        bool next_enabled = true;
        switch (n) {
        case page_welcome: next_enabled = !installed_newer_; break;
        case page_license:
            back = true;
            next = lookup_text(update_ ? "btn_update" : "btn_next");
            next_enabled = is_checked(id_accept);
            break;
        case page_folders: back = true; break;
        case page_options:
            back = true;
            next = lookup_text("btn_install");
            break;
        case page_progress:
            next_enabled = false;
            cancel_enabled = false;
            break;
        case page_finish:
        case page_uninstall_result:
            next = lookup_text("btn_finish");
            cancel = false;
            break;
        case page_uninstall: next = lookup_text("btn_uninstall"); break;
        }
        show_control(id_back, back);
        show_control(id_cancel, cancel);
        enable_control(id_cancel, cancel_enabled);
        set_text_if_changed(id_next, next);
        enable_control(id_next, next_enabled);
        if (n == page_folders)
            show_space();
    }

    void wizard::layout_wizard()
    {
        ui::backend& b = windows();
        const ui::rect client = b.place_of(window_);
        const int W = client.width;
        const int H = client.height;
        const auto s = [this](int n) { return scale_for_dpi(window_, n); };
        const int side = s(220);
        if (side != side_width_ || H != side_height_) {
            const auto [pw, ph] = png_size(side_picture);
            const int wanted = ph > 0 ? mul_div(H, pw, ph) : side;
            const ui::picture_pixels full = load_png(side_picture, std::max(wanted, side), H);
            // A wider picture is centred in the band.
            ui::picture_pixels band;
            if (!full.rgba.empty()) {
                band.width = side;
                band.height = H;
                band.rgba.resize(static_cast<std::size_t>(side) * H * 4);
                const int from = std::max(0, (full.width - side) / 2);
                for (int y = 0; y < H; ++y)
                    std::copy_n(full.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * full.width + from) * 4, side * 4,
                                band.rgba.begin() + static_cast<std::ptrdiff_t>(y) * side * 4);
            }
            b.move(side_, {0, 0, side, H});
            draw_bitmap_alpha(side_, band);
            side_width_ = side;
            side_height_ = H;
        }
        // The line above the buttons.
        {
            const int line_top = H - s(62);
            const int line_height = std::max(1, s(1));
            ui::picture_pixels line;
            line.width = std::max(1, W - side);
            line.height = line_height;
            line.rgba.reserve(static_cast<std::size_t>(line.width) * line.height * 4);
            for (int i = 0; i < line.width * line.height; ++i)
                line.rgba.insert(line.rgba.end(), {static_cast<std::uint8_t>(separator_color & 0xFF),
                                                   static_cast<std::uint8_t>((separator_color >> 8) & 0xFF),
                                                   static_cast<std::uint8_t>((separator_color >> 16) & 0xFF), 255});
            if (b.place_of(separator_) != ui::rect{side, line_top, line.width, line_height}) {
                b.move(separator_, {side, line_top, line.width, line_height});
                b.set_picture(separator_, line);
            }
        }
        const int m = s(24);
        const int x = side + m;
        const int w = W - side - 2 * m;
        const int t = s(76);
        const int bottom = H - s(30) - s(16);
        const int y4 = t + s(88) + 4 * s(34);
        const auto place = [&](int id, int px, int py, int pw, int ph) { move_control(control(id), px, py, pw, ph); };
        place(id_title, x, s(22), w, s(40));
        place(id_text, x, t, w, s(170));
        place(id_language_label, x, t + s(190), s(120), s(22));
        place(id_language, x + s(126), t + s(186), s(200), s(30));
        place(id_keep_data, x, t + s(150), w, s(40));
        place(id_launch, x, t + s(150), w, s(24));
        place(id_license, x, t, w, bottom - s(56) - t);
        place(id_accept, x, bottom - s(44), w, s(24));
        place(id_programs_label, x, t, w, s(20));
        // The browse buttons are wide enough for the longest caption of the five languages.
        const int browse = s(130);
        place(id_programs, x, t + s(22), w - browse - s(10), s(26));
        place(id_programs_browse, x + w - browse, t + s(21), browse, s(28));
        place(id_data_label, x, t + s(60), w, s(20));
        place(id_data, x, t + s(60) + s(22), w - browse - s(10), s(26));
        place(id_data_browse, x + w - browse, t + s(60) + s(21), browse, s(28));
        place(id_space, x, t + s(130), w, s(64));
        // Wide enough for the longest caption of the five languages.
        place(id_drive_label, x, t + s(4), s(330), s(22));
        place(id_drive, x + s(336), t, s(140), s(30));
        place(id_drive_note, x, t + s(32), w, s(52));
        int y = t + s(88);
        for (const int id : {id_context_menu, id_autostart, id_desktop, id_trust}) {
            place(id, x, y, w, s(32));
            y += s(34);
        }
        place(id_port_label, x, y4 + s(10), s(200), s(22));
        place(id_port, x + s(206), y4 + s(6), s(90), s(26));
        place(id_step, x, t + s(10), w, s(22));
        place(id_progress, x, t + s(40), w, s(18));
        place(id_detail, x, t + s(66), w, s(40));
        // The row of buttons: 120 wide, for "Fertigstellen" and "Aktualisieren".
        const int button = s(120);
        place(id_cancel, W - button - m, bottom, button, s(30));
        place(id_next, W - 2 * button - s(8) - m, bottom, button, s(30));
        place(id_back, W - 3 * button - s(16) - m, bottom, button, s(30));
    }

    void wizard::change_density(const ui::rect& suggested)
    {
        // Every control takes the font of its kind at the new density; the
        // window takes the suggested place and the page is laid out again.
        for (const auto& [made, kind] : font_kinds_)
            set_control_font(made, ui_font(window_, kind));
        windows().move(window_, suggested);
        layout_wizard();
    }

    void wizard::show_space()
    {
        std::string folder = window_text(id_programs);
        if (folder.empty())
            folder = platform::system_root();
        const std::uint64_t free = work_.free_space ? work_.free_space(folder) : free_space_of(folder);
        std::string text = fill_placeholder_list(lookup_text("space_required"),
                                                 {{"s", size_text(payload_size_)}, {"mb", megabytes_text(payload_size_)}});
        text += "\n" + fill_placeholder_list(lookup_text("space_available"),
                                              {{"s", size_text(free)}, {"mb", megabytes_text(free)}});
        const bool enough = free >= payload_size_ + space_margin;
        if (!enough)
            text += "\n" + lookup_text("space_insufficient");
        set_text_if_changed(id_space, text);
        enable_control(id_next, enough);
    }

    bool wizard::validate_folder_page()
    {
        const std::string programs = window_text(id_programs);
        const std::string data = window_text(id_data);
        std::string refused = programs;
        std::string code = validate_programs_folder(programs);
        if (code.empty()) {
            code = validate_data_folder(data, programs);
            refused = data;
        }
        if (code.empty())
            return true;
        show_message(to_wide(folder_message(code, refused)), ui::message_icon::warning);
        return false;
    }

    std::string wizard::uninstall_page_text() const
    {
        return is_checked(id_keep_data) ? "uninstall_text_keep" : "uninstall_text";
    }

    std::string wizard::selected_drive_letter() const
    {
        const auto found = values_.find(id_drive);
        const int index = found == values_.end() ? 0 : found->second;
        if (index > 0 && index < static_cast<int>(drive_list_.size()))
            return drive_list_[static_cast<std::size_t>(index)];
        return "";
    }

    void wizard::finish_wizard()
    {
        if (!uninstall_ && (succeeded_ || tray_closed_)) {
            const std::string tray = join_path(window_text(id_programs), tray_program);
            std::vector<std::string> arguments;
            if (succeeded_ && is_checked(id_launch))
                arguments.push_back("--open");
            if (::access(tray.c_str(), F_OK) == 0)
                start_tray(tray, arguments);
        }
        close_window();
    }

    void wizard::close_window()
    {
        windows().kill_timer(space_timer);
        windows().destroy(window_);
        window_ = ui::no_widget;
        controls_.clear();
        ids_.clear();
        closed_ = true;
    }

    void wizard::start_work()
    {
        working_ = true;
        show_page(page_progress);
        bool started = false;
        if (uninstall_) {
            started = start_uninstall_worker(queue_, work_, is_checked(id_keep_data));
        } else {
            setup_options options = installer_options();
            if (!update_) {
                options.programs_folder = window_text(id_programs);
                options.data_folder = window_text(id_data);
                options.drive_letter = selected_drive_letter();
                // The language "auto" would give: the system's, else English.
                const int system = std::max(0, language_index(system_language_code()));
                options.language = current_language() == system ? "auto" : language_codes[current_language()];
                options.context_menu = is_checked(id_context_menu);
                options.autostart = is_checked(id_autostart);
                options.desktop_shortcut = is_checked(id_desktop);
                options.trust_authority = is_checked(id_trust);
                const long port = read_decimal(window_text(id_port));
                if (port >= 1024 && port <= 65535)
                    options.port = static_cast<int>(port);
            }
            started = start_install_worker(queue_, work_, options, update_);
        }
        if (!started) {
            // Without a thread nothing ran: the finish page says so and lets the user out.
            working_ = false;
            succeeded_ = false;
            error_ = "the work could not be started";
            show_page(uninstall_ ? page_uninstall_result : page_finish);
        }
    }

    void wizard::take_message(posted_message& m)
    {
        if (closed_)
            return;
        ui::backend& b = windows();
        if (m.code == progress_message) {
            const int value = static_cast<int>(m.first & progress_value_mask);
            // The bar counts in per mille, the layer's bars in percent.
            b.set_value(control(id_progress), value / 10);
            values_[id_progress] = value;
            const std::string text = m.text ? *m.text : "";
            if (m.first & progress_detail_bit) {
                set_text_if_changed(id_detail, text);
            } else {
                set_text_if_changed(id_step, text);
                set_text_if_changed(id_detail, "");
            }
        } else if (m.code == end_message) {
            working_ = false;
            succeeded_ = (m.first & 1) != 0;
            if (m.outcome) {
                error_ = m.outcome->error;
                notes_ = m.outcome->notes;
                tray_closed_ = m.outcome->tray_closed;
                rolled_back_ = m.outcome->rolled_back;
            }
            show_page(uninstall_ ? page_uninstall_result : page_finish);
        }
        // The text and the outcome go with the message.
    }

    void wizard::ask_cancel()
    {
        if (show_message(lookup_text_wide("cancel_confirm"), ui::message_icon::question, ui::message_buttons::yes_no) ==
            ui::answer_yes)
            close_window();
    }

    void wizard::choose_folder(int edit)
    {
        ui::path_request request;
        request.title = lookup_text("folder_title");
        request.start_folder = window_text(edit);
        std::string chosen = windows().choose_path(request);
        if (chosen.empty())
            return;
        while (chosen.size() > 1 && chosen.back() == '/')
            chosen.pop_back();
        if (file_name_of(chosen) != "Morvantel")
            chosen = join_path(chosen, "Morvantel");
        set_text_if_changed(edit, chosen);
        show_space();
    }

    void wizard::handle(const ui::event& e)
    {
        if (closed_)
            return;
        if (e.kind == "close" && e.widget == window_) {
            if (working_)
                return;
            if (page_ == page_finish || page_ == page_uninstall_result)
                close_window();
            else
                ask_cancel();
            return;
        }
        if (e.kind == "dpi_changed" && e.widget == window_) {
            change_density(e.place);
            return;
        }
        if (e.kind == "timer") {
            if (e.value == space_timer) {
                windows().kill_timer(space_timer);
                if (page_ == page_folders)
                    show_space();
            }
            return;
        }
        const auto found = ids_.find(e.widget);
        if (found == ids_.end())
            return;
        const int id = found->second;
        if (e.kind == "toggle") {
            values_[id] = e.value;
            if (id == id_accept && page_ == page_license)
                enable_control(id_next, e.value != 0);
            if (id == id_keep_data && page_ == page_uninstall)
                set_text_if_changed(id_text, filled(uninstall_page_text().c_str()));
            return;
        }
        if (e.kind == "edit") {
            texts_[id] = e.text;
            if (id == id_programs && page_ == page_folders)
                windows().set_timer(space_timer, space_delay);
            return;
        }
        if (e.kind == "select") {
            if (e.value < 0)
                return;
            values_[id] = e.value;
            if (id == id_language && e.value < static_cast<int>(text_language_count)) {
                choose_language(language_codes[e.value]);
                apply_texts();
                show_page(page_);
            }
            return;
        }
        if (e.kind != "click" || !enabled_[id] || !visible_[id])
            return;
        switch (id) {
        case id_programs_browse: choose_folder(id_programs); break;
        case id_data_browse: choose_folder(id_data); break;
        case id_back:
            if (page_ >= page_license && page_ <= page_options)
                show_page(page_ - 1);
            break;
        case id_next:
            switch (page_) {
            case page_welcome: show_page(page_license); break;
            case page_license:
                if (update_)
                    start_work();
                else
                    show_page(page_folders);
                break;
            case page_folders:
                if (validate_folder_page())
                    show_page(page_options);
                break;
            case page_options:
            case page_uninstall: start_work(); break;
            case page_finish:
            case page_uninstall_result: finish_wizard(); break;
            default: break;
            }
            break;
        case id_cancel:
            if (!working_)
                ask_cancel();
            break;
        default: break;
        }
    }

    void wizard::pump(std::chrono::milliseconds wait)
    {
        windows().run_pending(wait);
        for (posted_message& m : queue_->take())
            take_message(m);
    }

    void wizard::set_text_if_changed(int id, const std::string& text)
    {
        const auto found = texts_.find(id);
        if (found != texts_.end() && found->second == text)
            return;
        texts_[id] = text;
        if (const ui::widget_id made = control(id))
            windows().set_text(made, text);
    }

    void wizard::enable_control(int id, bool enabled)
    {
        enabled_[id] = enabled;
        if (const ui::widget_id made = control(id))
            windows().set_enabled(made, enabled);
    }

    void wizard::show_control(int id, bool visible)
    {
        visible_[id] = visible;
        if (const ui::widget_id made = control(id))
            windows().show(made, visible);
    }

    bool wizard::is_checked(int id) const
    {
        const auto found = values_.find(id);
        return found != values_.end() && found->second != 0;
    }

    std::string wizard::window_text(int id) const
    {
        const auto found = texts_.find(id);
        return found == texts_.end() ? "" : found->second;
    }

    int run_wizard(bool uninstall, wizard_work work)
    {
        wizard w(uninstall, std::move(work));
        ui::backend& b = windows();
        b.set_handler([&w](const ui::event& e) { w.handle(e); });
        if (!w.open()) {
            b.set_handler(nullptr);
            return 1;
        }
        while (!w.closed())
            w.pump(std::chrono::milliseconds(100));
        b.set_handler(nullptr);
        return w.exit_code();
    }
}
