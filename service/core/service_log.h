// The service log: one process-wide logger whose lines go to logs/service.log
// of the data folder, to a memory ring of the last 500 lines and, in console
// mode, to standard error. Past 4 MiB the file is moved aside to the same
// name followed by ".1".
//
// A line is the local time to the millisecond, the level between square
// brackets and the caller's text ("service: stopped"). The text often holds
// outside values (file names, paths, messages of other programs), so its
// control characters and line separators are written as escapes: no input
// can end a line early or forge another one.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    enum class log_level : int
    {
        debug = 0,
        info = 1,
        warning = 2,
        error = 3,
    };

    // "debug", "info", "warning" or "error".
    std::string_view log_level_name(log_level level);

    // The text with every C0 and C1 control character, DEL, U+2028 and U+2029
    // escaped: "\r", "\n" and "\t" for those three, "\xNN" for the other
    // single bytes and "\uNNNN" for the others. Everything else is kept
    // byte for byte, invalid UTF-8 included.
    std::string escape_log_text(std::string_view text);

    // The line for a text written at that time: "%Y-%m-%d %H:%M:%S" in local
    // time, "." and the milliseconds in three digits, " [", the level name,
    // "] " and the escaped text.
    std::string format_log_line(std::chrono::system_clock::time_point time, log_level level,
                                std::string_view text);

    class logger
    {
    public:
        // Lines kept in memory.
        static constexpr std::size_t recent_limit = 500;
        // The file size past which it is moved aside.
        static constexpr std::uint64_t default_size_limit = 4194304;

        // The logger of the process, made at its first use and never destroyed.
        static logger& instance();

        logger() = default;
        logger(const logger&) = delete;
        logger& operator=(const logger&) = delete;

        // Sets the file and its size limit and creates the file's folder with
        // its missing parents. An empty path writes no file.
        void open(const std::string& path, std::uint64_t size_limit);

        // Writes one line; never fails towards the caller. Lines below the
        // minimum level (debug lines) are written nowhere.
        void write(log_level level, std::string_view text);

        // The lines written so far, oldest first, at most 500.
        std::vector<std::string> recent_lines() const;

        // Also writes each line to standard error (console mode).
        void set_echo(bool echo);

    private:
        mutable std::mutex mutex_;
        std::string path_;
        std::uint64_t size_limit_ = default_size_limit;
        bool echo_ = false;
        log_level min_level_ = log_level::info;
        std::deque<std::string> recent_;
    };

    // logger::write at info, warning and error on the process's logger.
    void log_info(std::string_view text);
    void log_warning(std::string_view text);
    void log_error(std::string_view text);
}
