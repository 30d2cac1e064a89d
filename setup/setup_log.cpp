/*
 * Collects log lines in one memory buffer and, once the data-folder switch is on, empties it into
 * setup.log at each append. The buffer and the switch are shared by the whole process and guarded
 * by one mutex. setup_log takes that mutex itself, whereas append_setup_log expects it to be held
 * already. take_back_setup_log reverses the move to the data folder, after which
 * write_temp_setup_log can save everything in the temporary folder.
 */
#include "setup/setup_log.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/time_stamps.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        std::string pending;
        bool to_data_folder = false;

        std::string data_log_path() { return join_path(join_path(data_folder(), "logs"), "setup.log"); }

        // Appends bytes as they are; failures are not reported (the log never stops the installer).
        bool append_to(const std::string& path, const std::string& bytes)
        {
            // O_NOFOLLOW makes the open fail when the log's name is a symbolic link, and O_APPEND
            // puts each write at the current end of the file.
            int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) return false;
            std::size_t done = 0;
            while (done < bytes.size())
            {
                // A write may take fewer bytes than asked, so the loop goes on from done.
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += std::size_t(n);
            }
            ::close(fd);
            return done == bytes.size();
        }
    }

    std::mutex& setup_log_mutex()
    {
        static std::mutex m;
        return m;
    }

    bool& setup_log_to_data_folder() { return to_data_folder; }

    // Must not be called with the mutex held: it is not recursive, and the lock below would block
    // forever.
    void setup_log(const std::string& message)
    {
        std::lock_guard lock(setup_log_mutex());
        append_setup_log(format_utc_time(now_seconds()) + " " + message + "\n");
    }

    void append_setup_log(const std::string& line)
    {
        pending += line;
        if (to_data_folder && !pending.empty())
        {
            append_to(data_log_path(), pending);
            pending.clear();
        }
    }

    // Has to run while setup.log can still be read; otherwise only the lines in memory are kept.
    // The file's text goes in front of them to keep the order of time.
    void take_back_setup_log()
    {
        std::lock_guard lock(setup_log_mutex());
        if (!to_data_folder) return;
        std::string earlier;
        if (!read_file(data_log_path(), earlier, setup_log_read_limit)) earlier.clear();
        pending = earlier + pending;
        to_data_folder = false;
    }

    std::string temporary_folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        return tmp && *tmp ? tmp : "/tmp";
    }

    std::string temp_setup_log_path()
    {
        return join_path(temporary_folder(), "morvantel-setup.log");
    }

    void write_temp_setup_log()
    {
        std::lock_guard lock(setup_log_mutex());
        if (to_data_folder || pending.empty()) return;
        append_to(temp_setup_log_path(), pending);
        pending.clear();
    }

    void log_service_tail()
    {
        std::string text;
        if (!read_file(join_path(join_path(data_folder(), "logs"), "service.log"), text, service_log_read_limit) ||
            text.empty())
            return;
        // For a text of 10000 bytes from is 5904, and the tail starts after the first line feed
        // found from there, so it does not open with half a line. Without a line feed, the last
        // 4096 bytes are taken as they are.
        if (text.size() > service_tail_length)
        {
            std::size_t from = text.size() - service_tail_length;
            std::size_t feed = text.find('\n', from);
            text = feed == std::string::npos ? text.substr(from) : text.substr(feed + 1);
        }
        setup_log("the end of the log of the service:\n" + text);
    }

    std::string pending_setup_log()
    {
        std::lock_guard lock(setup_log_mutex());
        return pending;
    }
}
