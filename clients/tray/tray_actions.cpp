/*
 * Builds the tray's menu from the state the last poll left behind and carries out the command the
 * user picks. Commands that involve the service run as background jobs on copies of what they
 * need; their results come back on the window thread to on_action_done, which reports them and
 * speeds up polling. The browser is sent to the service's pages either directly or, when the
 * address carries the token, through a short-lived private page file. Those files stay listed in
 * handoffs_ until remove_handoff_pages deletes them.
 */
#include "clients/common/text_table.h"
#include "clients/tray/tray.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "platform/random_source.h"
#include "platform/user_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        std::string menu_text(const std::u16string& text) { return to_utf8(menu_escape(text)); }

        // Text is escaped here, so callers pass it plain; escaping it beforehand would double
        // every "&" twice. Command 0 is for lines without an action of their own, since
        // show_tray_menu passes no 0 on.
        ui::menu_item item(int command, const std::u16string& text, bool enabled)
        {
            ui::menu_item made;
            made.command = command;
            made.text = menu_text(text);
            made.enabled = enabled;
            return made;
        }

        ui::menu_item separator()
        {
            ui::menu_item made;
            made.separator = true;
            return made;
        }

        // The page that moves the browser on to the address: the address,
        // token and all, stays in this file and never reaches a command line.
        std::string handoff_page(const std::string& address)
        {
            // The JSON form of the address, with its quotes and escapes, also serves as the
            // JavaScript string literal handed to location.replace.
            std::string quoted;
            write_json_string(quoted, address);
            std::string script;
            // Nothing in the string may close the script element.
            for (char c : quoted)
                script += c == '<' ? std::string("\\u003c") : std::string(1, c);
            // location.replace leaves no history entry for this page, so the Back button does not
            // lead to a file that is soon deleted. The referrer policy keeps the page's own
            // address out of the request that follows.
            return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                   "<meta name=\"referrer\" content=\"no-referrer\"><title>Morvantel</title>"
                   "<script>location.replace(" +
                   script + ");</script></head><body></body></html>\n";
        }
    }

    std::u16string menu_escape(const std::u16string& text)
    {
        // "R&D" becomes "R&&D", which a menu that reads "&" as an access-key mark shows as "R&D".
        std::u16string out;
        for (char16_t c : text) {
            out += c;
            if (c == u'&')
                out += u'&';
        }
        return out;
    }

    std::vector<ui::menu_item> tray::tray_menu()
    {
        std::vector<ui::menu_item> items;
        // last_info survives a failed poll, so the drive and refused-folder lines test this flag
        // as well; the stored letter alone could belong to a service that no longer answers.
        const bool up = state_.reachable;
        ui::menu_item open = item(cmd_open, lookup_text_wide("tray_open"), up);
        open.is_default = true;
        items.push_back(open);
        const std::string letter = mounted_letter();
        if (up && !letter.empty())
            items.push_back(item(cmd_drive, lookup_text_filled("tray_drive", {{"l", letter}}), true));
        if (up && !user_refused_folder().empty())
            items.push_back(item(cmd_refused, lookup_text_wide("tray_refused"), true));
        items.push_back(separator());
        items.push_back(item(cmd_updates, lookup_text_wide("tray_updates"), up));
        if (up) {
            const std::string update_state = state_.last_updates.member("state").string_or("");
            if (update_state == "error") {
                std::u16string line = update_error_text(state_.last_updates);
                // A text of 200 units keeps its first 159 and gains the ellipsis, which makes
                // exactly 160.
                if (line.size() > menu_line_limit)
                    line = line.substr(0, menu_line_limit - 1) + u"\u2026";
                items.push_back(item(0, line, false));
            } else if (update_state == "ready") {
                const std::string latest = state_.last_updates.member("latest").string_or("");
                items.push_back(item(cmd_install_update, lookup_text_filled("tray_install_update", {{"v", latest}}), true));
            }
        }
        ui::menu_item service = item(0, lookup_text_wide("tray_service"), true);
        // An answering service counts as running whatever the service manager said. Otherwise this
        // is the state from the last failed poll, empty when none is known.
        const std::string s = up ? std::string("running") : state_.last_state;
        service.submenu.push_back(item(cmd_restart, lookup_text_wide("tray_restart"), s == "running"));
        // Restart is followed by either Stop or Start. "starting" shows Stop greyed, "stopping"
        // shows Start greyed, and an empty state leaves Start usable so the user can still try.
        if (s == "running" || s == "starting")
            service.submenu.push_back(item(cmd_stop_service, lookup_text_wide("tray_stop_service"), s == "running"));
        else
            service.submenu.push_back(
                item(cmd_start_service, lookup_text_wide("tray_start_service"), s == "stopped" || s.empty()));
        items.push_back(service);
        items.push_back(separator());
        items.push_back(item(cmd_docs, lookup_text_wide("tray_docs"), up));
        items.push_back(item(cmd_about, lookup_text_wide("tray_about"), true));
        items.push_back(separator());
        items.push_back(item(cmd_quit, lookup_text_wide("tray_quit"), true));
        return items;
    }

    void tray::show_tray_menu()
    {
        // A result of 0 means nothing was chosen.
        const int chosen = ui::current_backend().popup_menu(tray_menu());
        if (chosen != 0)
            on_command(chosen);
    }

    void tray::on_command(int command)
    {
        switch (command) {
        case cmd_open: open_interface(); break;
        case cmd_drive:
            // The letter is looked up again instead of being carried over from the menu, so a
            // drive that is no longer mounted opens nothing. Letter "D" opens "D:\".
            if (!mounted_letter().empty())
                system_.open(mounted_letter() + ":\\");
            break;
        case cmd_updates: post_action("/v1/updates/check", tag_update_check, 30); break;
        case cmd_install_update: post_action("/v1/updates/apply", tag_update_apply, 30); break;
        case cmd_restart: post_action("/v1/restart", tag_restart, 15); break;
        case cmd_start_service:
            // Ends the silence that a stop by the user put on outage balloons.
            state_.user_stop = false;
            control_service(tag_start);
            break;
        case cmd_docs: open_with_handoff(interface_address("docs/")); break;
        case cmd_about: show_about(); break;
        case cmd_quit: close(); break;
        case cmd_refused: {
            const std::string folder = user_refused_folder();
            if (!folder.empty())
                system_.open(folder);
            break;
        }
        case cmd_stop_service:
            // While this is set, apply_poll_result holds back the outage balloon for the states
            // "stopped" and "stopping". Clearing down_notified lets a failure in another state be
            // announced even if an earlier one already was.
            state_.user_stop = true;
            state_.down_notified = false;
            control_service(tag_stop);
            break;
        default: break;
        }
    }

    void tray::control_service(int tag)
    {
        // The job takes a copy of system_ because it runs off the window thread and must not touch
        // the tray. A false return from the service manager call leads to the installer; the empty
        // object returned at the end counts as success in on_action_done.
        run_in_background(
            [system = system_, tag] {
                // Without the right to control the service, the installer
                // does it with administrator rights.
                if (tag == tag_stop && !system.stop_service())
                    system.run_setup_elevated({"/service", "stop"});
                else if (tag == tag_start && !system.start_service(false))
                    system.run_setup_elevated({"/service", "start"});
                else if (tag == tag_restart_manager && !system.start_service(true))
                    system.run_setup_elevated({"/service", "restart"});
                return json::empty_object();
            },
            [tag](tray& t, const json& result) { t.on_action_done(tag, result); });
    }

    void tray::post_action(const std::string& path, int tag, int timeout_seconds)
    {
        run_in_background(
            [client = state_.client, path, timeout_seconds] {
                // The captured client is const inside this lambda, so the request is made on a
                // copy that belongs to the job alone.
                service_client copy = client;
                json answer;
                std::string error;
                if (copy.send_json("POST", path, json::empty_object(), answer, error, timeout_seconds))
                    return answer;
                return service_error(answer, error);
            },
            [tag](tray& t, const json& result) { t.on_action_done(tag, result); });
    }

    void tray::on_action_done(int tag, const json& result)
    {
        // Comes before the checks below, so a failed action also brings the next polls closer
        // together.
        set_poll_period(poll_fast_ms);
        // The service answers a restart with the code "service" when the service manager has to do
        // it. The second attempt carries another tag, so its result cannot come back into this
        // branch and repeat.
        if (tag == tag_restart && result.member("code").string_or("") == "service") {
            control_service(tag_restart_manager);
            return;
        }
        if (result.is_object() && !result.member("error").string_or("").empty()) {
            show_message(service_error_text(result), ui::message_icon::warning);
            return;
        }
        switch (tag) {
        // The answer only says that the check was accepted. The flag makes apply_poll_result
        // report the outcome once a poll shows the check is over.
        case tag_update_check: state_.update_check_pending = true; break;
        case tag_update_apply:
        case tag_restart:
        case tag_restart_manager: show_balloon(u"Morvantel", lookup_text_wide("notify_restarting"), false); break;
        case tag_stop: show_balloon(u"Morvantel", lookup_text_wide("notify_service_stopping"), false); break;
        case tag_start: show_balloon(u"Morvantel", lookup_text_wide("notify_service_starting"), false); break;
        default: break;
        }
    }

    std::string tray::interface_address(const std::string& page) const
    {
        // The page name is appended as it stands. The token goes behind "#", a part that browsers
        // do not send to the server, and that same "#" tells open_with_handoff to use a page file.
        std::string address = state_.client.base_url() + page;
        if (!state_.client.token().empty())
            address += "#admin=" + state_.client.token();
        return address;
    }

    void tray::open_interface() { open_with_handoff(interface_address("")); }

    bool tray::open_with_handoff(const std::string& address)
    {
        if (address.find('#') == std::string::npos)
            return system_.open(address);
        // The token must not travel on the opener's command line (readable
        // by every local user): a private page carries it instead.
        const std::string folder = platform::user_runtime_folder();
        // Eight random bytes give sixteen hexadecimal digits, high half first: 0xa3 adds "a3" to
        // the name.
        unsigned char random[8];
        if (folder.empty() || !platform::system_random_bytes(random, sizeof random))
            return false;
        std::string name = "open-";
        for (unsigned char b : random) {
            static const char digits[] = "0123456789abcdef";
            name += digits[b >> 4];
            name += digits[b & 15];
        }
        const std::string path = join_path(folder, name + ".html");
        // O_EXCL refuses any name that already exists, a symbolic link included, so the token is
        // written only to a file created here. O_CLOEXEC keeps the descriptor out of programs
        // started meanwhile.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string page = handoff_page(address);
        // The process's umask can take bits away from the mode given to open; this sets exactly
        // read and write for the owner.
        bool written = ::fchmod(fd, 0600) == 0;
        std::size_t done = 0;
        // write may take only part of the page, so the loop continues from what is done.
        while (written && done < page.size()) {
            const ssize_t n = ::write(fd, page.data() + done, page.size() - done);
            if (n <= 0)
                written = false;
            else
                done += static_cast<std::size_t>(n);
        }
        // close stands first in the condition so that the descriptor is released even after a
        // failed write.
        written = ::close(fd) == 0 && written;
        if (!written) {
            ::unlink(path.c_str());
            return false;
        }
        // Listed before the opening is tried, so the page is removed later even when no program
        // takes it. Opened at tick 100000, it is due at 130000.
        handoffs_.push_back({path, system_.tick_ms() + handoff_lifetime_ms});
        return system_.open(path);
    }

    void tray::remove_handoff_pages(bool all)
    {
        const std::uint64_t now = all ? 0 : system_.tick_ms();
        // An entry leaves the list whether or not unlink succeeds, so a file that is already gone
        // is not tried again. With all set, the due times are ignored.
        std::erase_if(handoffs_, [&](const handoff& h) {
            if (!all && h.remove_at > now)
                return false;
            ::unlink(h.path.c_str());
            return true;
        });
    }

    std::vector<std::string> tray::handoff_pages() const
    {
        std::vector<std::string> paths;
        for (const handoff& h : handoffs_)
            paths.push_back(h.path);
        return paths;
    }

    std::string tray::user_refused_folder() const
    {
        const std::string root = state_.last_info.member("drive").member("refused_folder").string_or("");
        if (root.empty())
            return "";
        const std::string sid = system_.user_sid();
        if (sid.empty())
            return "";
        const std::string candidate = join_path(root, sid);
        // The refused folder holds one subfolder per user, named by security identifier. Until the
        // current user's exists, the result is empty and the menu leaves the line out.
        return is_directory(candidate) ? candidate : std::string();
    }
}
