/*
 * Formats each message into one escaped, timestamped line and delivers it to a bounded queue in
 * memory, to standard error when echo is on, and to a file when a path is set. The free log
 * functions go through the single instance to logger::write, which formats first and then delivers
 * under one mutex that also guards the path, the size limit and the echo flag. Until open has
 * given a path, lines reach only the memory queue and the echo. The file is opened and closed
 * again for each line, so no descriptor has to follow the file when it is moved aside.
 */
#include "service/core/service_log.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr char hex_digits[] = "0123456789abcdef";

        // Writes all bytes to the descriptor; false on the first failure.
        bool write_all(int fd, std::string_view bytes)
        {
            while (!bytes.empty())
            {
                // A write may take fewer bytes than asked; the loop drops what was taken and
                // offers the rest again.
                const ssize_t n = ::write(fd, bytes.data(), bytes.size());
                // A signal came before any byte was written, so the same bytes are tried again.
                if (n < 0 && errno == EINTR) continue;
                // Zero counts as a failure too, otherwise a descriptor that takes nothing would
                // keep the loop running.
                if (n <= 0) return false;
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            return true;
        }

        void append_unicode_escape(std::string& out, std::uint32_t c)
        {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex_digits[(c >> shift) & 0xF]);
        }
    }

    std::string_view log_level_name(log_level level)
    {
        switch (level)
        {
        case log_level::debug: return "debug";
        case log_level::info: return "info";
        case log_level::warning: return "warning";
        case log_level::error: return "error";
        }
        // Reached only by a value cast from outside the enumerators.
        return "info";
    }

    std::string escape_log_text(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
            // pass the test for control characters.
            const auto b = static_cast<unsigned char>(text[i]);
            if (b == '\r') out += "\\r";
            else if (b == '\n') out += "\\n";
            else if (b == '\t') out += "\\t";
            else if (b < 0x20 || b == 0x7F)
            {
                out += "\\x";
                out.push_back(hex_digits[b >> 4]);
                out.push_back(hex_digits[b & 0xF]);
            }
            else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            {
                // U+0080 to U+009F, among them NEL, a line end to some readers.
                append_unicode_escape(out, static_cast<unsigned char>(text[i + 1]));
                ++i;
            }
            else if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                      static_cast<unsigned char>(text[i + 2]) == 0xA9))
            {
                append_unicode_escape(out, 0x2000u + (static_cast<unsigned char>(text[i + 2]) - 0x80u));
                i += 2;
            }
            else out.push_back(static_cast<char>(b));
        }
        return out;
    }

    std::string format_log_line(std::chrono::system_clock::time_point time, log_level level, std::string_view text)
    {
        using namespace std::chrono;
        const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
        std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
        long millis = static_cast<long>(since_epoch % 1000);
        // Division truncates towards zero, so a time before 1970 leaves a negative rest: -1 ms is
        // second 0 and -1, turned here into second -1 and 999.
        if (millis < 0)
        {
            millis += 1000;
            --seconds;
        }
        std::tm local{};
        // This text stays in the line when the local time cannot be worked out.
        char stamp[64] = "0000-00-00 00:00:00";
        if (::localtime_r(&seconds, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        char millis_text[8];
        std::snprintf(millis_text, sizeof millis_text, ".%03ld", millis);
        std::string line;
        // Stamp, milliseconds, brackets and the longest level name take 34 characters; only
        // escapes can make the line outgrow the reserve.
        line.reserve(40 + text.size());
        line.append(stamp).append(millis_text).append(" [").append(log_level_name(level)).append("] ");
        line += escape_log_text(text);
        return line;
    }

    logger& logger::instance()
    {
        // Never destroyed, so threads that outlive main's return can still log.
        static logger* const the_logger = new logger();
        return *the_logger;
    }

    void logger::open(const std::string& path, std::uint64_t size_limit)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        path_ = path;
        size_limit_ = size_limit;
        // Only the folder is made here; the file itself appears with the first line written.
        if (!path.empty()) create_folders(parent_folder(path));
    }

    void logger::set_echo(bool echo)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        echo_ = echo;
    }

    void logger::write(log_level level, std::string_view text)
    {
        if (static_cast<int>(level) < static_cast<int>(min_level_)) return;
        try
        {
            // Formatted before the lock to keep the lock short, so lines of two threads may be
            // stored in another order than their stamps.
            const std::string line = format_log_line(std::chrono::system_clock::now(), level, text);
            std::lock_guard<std::mutex> hold(mutex_);
            recent_.push_back(line);
            while (recent_.size() > recent_limit) recent_.pop_front();
            if (echo_)
            {
                std::string echoed = line + "\n";
                write_all(STDERR_FILENO, echoed);
            }
            if (path_.empty()) return;
            // The size is tested before the append, so the file may pass the limit by one line and
            // is moved aside when the next one comes.
            if (file_size(path_) > size_limit_) move_file_replacing(path_, path_ + ".1");
            // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the
            // descriptor out of programs started meanwhile.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) return;
            std::string written = line + "\r\n";
            write_all(fd, written);
            ::close(fd);
        }
        catch (...)
        {
            // A line that cannot be made (out of memory) is lost.
        }
    }

    std::vector<std::string> logger::recent_lines() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Copied while the lock is held, so the caller's list is not touched by later writes.
        return {recent_.begin(), recent_.end()};
    }

    void log_info(std::string_view text) { logger::instance().write(log_level::info, text); }
    void log_warning(std::string_view text) { logger::instance().write(log_level::warning, text); }
    void log_error(std::string_view text) { logger::instance().write(log_level::error, text); }
}
