// The assistant's work on a thread of its own: an installation, an update
// or an uninstallation, whose progress and end come back to the window
// thread as posted messages. A message's text or outcome is a heap object
// that belongs to whoever holds the message: the worker until it is
// posted, the window afterwards; one that cannot be posted is freed by
// the worker.
#pragma once

#include "setup/setup_options.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace morvantel::setup
{
    // The two messages of the work.
    inline constexpr unsigned progress_message = 0x8001;
    inline constexpr unsigned end_message = 0x8002;
    // In a progress message's first parameter: the text names the item in
    // progress (a detail line) rather than a step.
    inline constexpr std::uint32_t progress_detail_bit = 0x100000;
    inline constexpr std::uint32_t progress_value_mask = 0xFFFFF;

    struct posted_message
    {
        unsigned code = 0;
        // Progress: the per-mille value, with the detail bit. End: 1 after a success.
        std::uint32_t first = 0;
        std::unique_ptr<std::string> text;
        std::unique_ptr<setup_outcome> outcome;
    };

    // The queue from the worker into the window thread. Posting wakes the
    // window thread's loop; once the queue is closed (the window is gone)
    // nothing more is taken.
    class message_queue
    {
    public:
        // False when the queue is closed: the message, and what it holds, is freed.
        bool post(posted_message message);
        std::deque<posted_message> take();
        void close();

    private:
        std::mutex mutex_;
        std::deque<posted_message> messages_;
        bool closed_ = false;
    };

    // What the assistant runs: the transaction and the uninstallation, or
    // stand-ins of a test.
    struct wizard_work
    {
        std::function<bool(const setup_options&, bool update, bool close_tray, const setup_progress&, setup_outcome&)>
            install;
        std::function<bool(bool keep_data, const setup_progress&, setup_outcome&)> uninstall;
        // The free bytes for a programs folder, as the folders page counts
        // them; unset counts the disk's (free_space_of).
        std::function<std::uint64_t(const std::string& programs_folder)> free_space;
        // The installer's own transaction and uninstallation.
        static wizard_work standard();
    };

    // The progress callback of a work: each call posts a progress message
    // with a copy of its text; it never waits for the window.
    setup_progress report_progress(const std::shared_ptr<message_queue>& queue);

    // Starts the thread of an installation or update with a copy of the
    // options, or of an uninstallation; false when no thread could be made.
    bool start_install_worker(const std::shared_ptr<message_queue>& queue, const wizard_work& work,
                              const setup_options& options, bool update);
    bool start_uninstall_worker(const std::shared_ptr<message_queue>& queue, const wizard_work& work, bool keep_data);
}
