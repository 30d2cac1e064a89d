/*
 * Runs the installer's work on a detached thread and carries its progress and result to the window
 * thread through a queue under a mutex. A start function copies the queue's shared pointer and
 * what the work needs into the thread; the work reports through the callback of report_progress,
 * and post_end sends the outcome once the work has returned. After close() the queue refuses posts
 * and take() gives nothing, so a work still running goes on with its messages dropped.
 */
#include "setup/wizard_worker.h"

#include "platform/windowing/windowing.h"
#include "setup/setup_transaction.h"
#include "setup/uninstallation.h"

#include <system_error>
#include <thread>

namespace morvantel::setup
{
    bool message_queue::post(posted_message message)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        messages_.push_back(std::move(message));
        // Wakes the window thread's loop, which then takes the queue. The
        // wake is made under the lock that close() takes, so that once the
        // window has closed the queue no worker reaches its backend, which
        // may be gone by then.
        platform::windowing::current_backend().post([] {});
        return true;
    }

    std::deque<posted_message> message_queue::take()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::deque<posted_message> out;
        // The swap empties the queue in one step, so the window handles the messages without the
        // lock while the worker goes on posting.
        if (!closed_)
            out.swap(messages_);
        return out;
    }

    void message_queue::close()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        messages_.clear();
    }

    wizard_work wizard_work::standard()
    {
        wizard_work w;
        w.install = run_setup_transaction;
        w.uninstall = uninstall_product;
        w.free_space = free_space_of;
        return w;
    }

    setup_progress report_progress(const std::shared_ptr<message_queue>& queue)
    {
        return [queue](int value, const std::string& text, bool detail) {
            posted_message m;
            m.code = progress_message;
            // The mask keeps the value out of the detail bit: 500 with a detail text gives 0x1F4 |
            // 0x100000 = 0x1001F4.
            m.first = (static_cast<std::uint32_t>(value) & progress_value_mask) | (detail ? progress_detail_bit : 0);
            m.text = std::make_unique<std::string>(text);
            // The result is ignored on purpose: a closed queue does not stop the work.
            queue->post(std::move(m));
        };
    }

    namespace
    {
        void post_end(const std::shared_ptr<message_queue>& queue, bool ok, std::unique_ptr<setup_outcome> outcome)
        {
            posted_message m;
            m.code = end_message;
            m.first = ok ? 1 : 0;
            m.outcome = std::move(outcome);
            queue->post(std::move(m));
        }

        template <typename Body>
        bool start_detached(Body body)
        {
            try {
                // Nothing joins the thread, so the body must own all it uses; a reference to the
                // caller's data could dangle.
                std::thread(std::move(body)).detach();
                return true;
            } catch (const std::system_error&) {
                return false;
            }
        }
    }

    bool start_install_worker(const std::shared_ptr<message_queue>& queue, const wizard_work& work,
                              const setup_options& options, bool update)
    {
        // After false no end message will come, so the caller must not wait for one.
        return start_detached([queue, install = work.install, options, update] {
            auto outcome = std::make_unique<setup_outcome>();
            const bool ok = install(options, update, true, report_progress(queue), *outcome);
            post_end(queue, ok, std::move(outcome));
        });
    }

    bool start_uninstall_worker(const std::shared_ptr<message_queue>& queue, const wizard_work& work, bool keep_data)
    {
        return start_detached([queue, uninstall = work.uninstall, keep_data] {
            auto outcome = std::make_unique<setup_outcome>();
            const bool ok = uninstall(keep_data, report_progress(queue), *outcome);
            post_end(queue, ok, std::move(outcome));
        });
    }
}
