#include "service/core/server_pool.h"

#include <memory>

namespace morvantel
{
    namespace
    {
        thread_local bool busy_answerer = false;
    }

    server_pool::server_pool(std::size_t base, std::size_t most, std::size_t waiting, std::chrono::milliseconds idle_end,
                             std::size_t busy_answerers)
        : base_(base), most_(most < base ? base : most), waiting_limit_(waiting), idle_end_(idle_end),
          busy_answerers_(busy_answerers)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (std::size_t i = 0; i < base_; ++i)
        {
            ++running_;
            lasting_.emplace_back([this] { work(true); });
        }
    }

    server_pool::~server_pool() { shutdown(); }

    std::size_t server_pool::threads() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return running_;
    }

    bool server_pool::answering_busy() { return busy_answerer; }

    void server_pool::enqueue(std::function<void()> task)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!shutting_down_ && tasks_.size() >= waiting_limit_ && answering_ < busy_answerers_)
        {
            ++answering_;
            auto held = std::make_shared<std::function<void()>>(std::move(task));
            try
            {
                std::thread([this, held] {
                    busy_answerer = true;
                    (*held)();
                    std::lock_guard<std::mutex> done(mutex_);
                    --answering_;
                    ended_.notify_all();
                }).detach();
                return;
            }
            catch (const std::system_error&)
            {
                --answering_;
                task = std::move(*held);
            }
        }
        room_.wait(hold, [&] { return shutting_down_ || tasks_.size() < waiting_limit_; });
        if (shutting_down_)
        {
            // The pool is going: the task still runs, so that its
            // connection is answered and closed.
            hold.unlock();
            task();
            return;
        }
        tasks_.push_back(std::move(task));
        if (idle_ < tasks_.size() && running_ < most_)
        {
            ++running_;
            try
            {
                std::thread([this] { work(false); }).detach();
            }
            catch (const std::system_error&)
            {
                --running_;
            }
        }
        hold.unlock();
        work_ready_.notify_one();
    }

    void server_pool::work(bool lasting)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;)
        {
            ++idle_;
            bool ready = true;
            if (lasting)
                work_ready_.wait(hold, [&] { return shutting_down_ || !tasks_.empty(); });
            else
                ready = work_ready_.wait_for(hold, idle_end_, [&] { return shutting_down_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty() && (shutting_down_ || !ready)) break;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            hold.unlock();
            room_.notify_one();
            task();
            hold.lock();
        }
        --running_;
        if (!lasting) ended_.notify_all();
    }

    void server_pool::shutdown()
    {
        std::vector<std::thread> lasting;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            shutting_down_ = true;
            lasting.swap(lasting_);
        }
        work_ready_.notify_all();
        room_.notify_all();
        for (std::thread& t : lasting)
            if (t.joinable()) t.join();
        std::unique_lock<std::mutex> hold(mutex_);
        ended_.wait(hold, [&] { return running_ == 0 && answering_ == 0; });
    }
}
