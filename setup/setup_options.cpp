/*
 * Builds the options a run starts from and answers questions about drive letters and the
 * installer's own file. installer_options layers its sources: the defaults of setup_options, then
 * settings.json in the data folder, then, for an installed product, the state of the system. The
 * drive-letter check reads those options afresh at each call. The installer's file is kept in one
 * process-wide record with its own lock, filled by check_installer_image and read through the two
 * held_ functions.
 */
#include "setup/setup_options.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "clients/common/text_table.h"

#include <cctype>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        using platform::registry::hive;

        // Each value is judged on its own, so one bad member does not discard the others. A file
        // that is missing, unreadable or not a JSON object leaves all the defaults in place.
        void read_settings(setup_options& o)
        {
            std::string text;
            json doc;
            if (!read_file(join_path(o.data_folder, "settings.json"), text, settings_read_limit) ||
                !json::parse(text, doc) || !doc.is_object())
                return;
            const json& port = doc.member("port");
            if (port.is_number())
            {
                // The fallback -1 lies below 1024, so a number that cannot be used leaves the port
                // as it was.
                std::int64_t p = port.integer_or(-1);
                if (p >= 1024 && p <= 65535) o.port = int(p);
            }
            // An absent member and an unusable one differ: without drive_letter the default "A"
            // stays, while null or a number gives an empty letter, meaning no drive.
            if (doc.has_member("drive_letter"))
            {
                const json& d = doc.member("drive_letter");
                o.drive_letter = d.is_string() ? d.text : "";
            }
            const json& lang = doc.member("language");
            // A language outside this list leaves "auto" in place.
            if (lang.is_string())
                for (const char* code : {"en", "fr", "de", "it", "es"})
                    if (lang.text == code) o.language = code;
            const json& trust = doc.member("trust_authority");
            o.trust_authority = trust.is_boolean() ? trust.flag : true;
        }

        // The initial error is the answer for a run in which check_installer_image was never
        // called. The text means something only while fd is -1, since a successful hold does not
        // clear it.
        struct held_file
        {
            std::mutex lock;
            int fd = -1;
            std::string error = "the file of the installer was not opened";
        };

        held_file& held()
        {
            static held_file h;
            return h;
        }
    }

    setup_options installer_options()
    {
        setup_options o;
        std::string location = installed_location();
        o.programs_folder = location.empty() ? join_path(platform::program_files_folder(), "Morvantel") : location;
        o.data_folder = data_folder();
        // Needs data_folder to be set already, as the path of settings.json is built from it.
        read_settings(o);
        // Without an installation there is no state to read, and both options keep their default
        // of true.
        if (!location.empty())
        {
            o.autostart = tray_autostart_on();
            o.context_menu = platform::registry::key_exists(hive::local_machine, context_menu_key);
        }
        return o;
    }

    std::set<char> used_drive_letters()
    {
        // Drives are the product's own mounts here; no system letter is taken.
        return {};
    }

    // C is never offered. The current letter stays in the list even if it is among the used ones,
    // so that an existing choice can be kept; "d" and "D" count as the same letter, and a longer
    // text counts as no current letter.
    std::vector<std::string> free_drive_letters(const std::string& current)
    {
        char mine = 0;
        if (current.size() == 1)
        {
            char c = char(std::toupper(static_cast<unsigned char>(current[0])));
            if (c >= 'A' && c <= 'Z' && c != 'C') mine = c;
        }
        auto used = used_drive_letters();
        std::vector<std::string> out;
        for (char c = 'A'; c <= 'Z'; ++c)
            if (c != 'C' && (!used.count(c) || c == mine)) out.emplace_back(1, c);
        return out;
    }

    // Accepts either case, but exactly one character: "d" passes, while "D:", "C" and an empty
    // text do not.
    bool valid_drive_letter(const std::string& letter)
    {
        if (letter.size() != 1) return false;
        char c = char(std::toupper(static_cast<unsigned char>(letter[0])));
        if (c < 'A' || c > 'Z' || c == 'C') return false;
        for (const auto& f : free_drive_letters(installer_options().drive_letter))
            if (f[0] == c) return true;
        return false;
    }

    // Can be called again: once a file is held, later calls return at once, and after a failure
    // they try anew. The descriptor stays open on success. setup_log is called with this lock
    // held, so code holding the log's mutex must not call in here.
    void check_installer_image()
    {
        auto& h = held();
        std::lock_guard lock(h.lock);
        if (h.fd >= 0) return;
        std::string path = module_path();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            h.error = "cannot open the file of the installer (error " + std::to_string(errno) + ")";
            return;
        }
        // The image that runs is /proc/self/exe; the file of that path must be the same one.
        struct stat mine{}, image{};
        if (::fstat(fd, &mine) != 0 || ::stat("/proc/self/exe", &image) != 0)
        {
            setup_log("the file of the installer is held, its image could not be compared with it");
            h.fd = fd;
            return;
        }
        // Device and inode together identify a file. If another file was moved onto the
        // installer's path after the start, the path leads to a different inode and the descriptor
        // is given up.
        if (mine.st_dev != image.st_dev || mine.st_ino != image.st_ino)
        {
            ::close(fd);
            h.error = "the file of the installer is no longer the program that runs";
            setup_log(h.error);
            return;
        }
        h.fd = fd;
    }

    int held_installer_file()
    {
        std::lock_guard lock(held().lock);
        return held().fd;
    }

    std::string held_installer_error()
    {
        std::lock_guard lock(held().lock);
        return held().error;
    }

    // The code from a folder check is itself the key of the text, and the folder fills the text's
    // "d" placeholder.
    std::string folder_message(const std::string& code, const std::string& folder)
    {
        std::string text = lookup_text(code);
        fill_placeholders(text, "d", folder);
        return text;
    }

    std::string decimal_text(std::uint64_t n) { return std::to_string(n); }
}
