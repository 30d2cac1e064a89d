// The installer's log: lines wait in memory until the data folder is known
// to be safe, then go to its logs/setup.log; what is still pending at the end
// of a run goes to morvantel-setup.log of the temporary folder.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace morvantel::setup
{
    inline constexpr std::uint64_t setup_log_read_limit = 16777216;
    inline constexpr std::uint64_t service_log_read_limit = 67108864;
    inline constexpr std::size_t service_tail_length = 4096;

    // The lock every caller of append_setup_log and of the switch holds.
    std::mutex& setup_log_mutex();
    // The data-folder log switch; read and set with the lock held.
    bool& setup_log_to_data_folder();

    void setup_log(const std::string& message);
    // Called with the lock held; an empty line flushes what is pending.
    void append_setup_log(const std::string& line);
    void take_back_setup_log();
    void write_temp_setup_log();
    void log_service_tail();

    // The lines not yet written (for tests and the end of a run).
    std::string pending_setup_log();
    // TMPDIR, else /tmp.
    std::string temporary_folder();
    // The temporary folder's log file.
    std::string temp_setup_log_path();
}
