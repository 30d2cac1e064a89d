// The worker threads of the HTTPS server: a pool of 8 threads that grows to
// at most 32 while requests wait, with at most 64 requests waiting; threads
// above the first 8 end after 3 s without work. When 64 requests wait, a
// connection is handed to one of a few short-lived answerers that only
// answer busy (the request checks see `answering_busy`); with every
// answerer taken too, the server's accepting thread waits until a request is
// taken, so no accepted connection is ever dropped unanswered.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morvantel
{
    inline constexpr std::size_t server_base_threads = 8;
    inline constexpr std::size_t server_most_threads = 32;
    inline constexpr std::size_t server_most_waiting = 64;
    inline constexpr std::chrono::seconds server_idle_end{3};
    // Threads that answer busy at once while the waiting room is full.
    inline constexpr std::size_t server_busy_answerers = 8;

    class server_pool : public httplib::TaskQueue
    {
    public:
        server_pool(std::size_t base = server_base_threads, std::size_t most = server_most_threads,
                    std::size_t waiting = server_most_waiting, std::chrono::milliseconds idle_end = server_idle_end,
                    std::size_t busy_answerers = 0);
        ~server_pool() override;
        server_pool(const server_pool&) = delete;
        server_pool& operator=(const server_pool&) = delete;

        void enqueue(std::function<void()> task) override;
        // Runs what waits, then ends and joins every thread.
        void shutdown() override;

        std::size_t threads() const;
        // True on a thread that runs a connection only to answer it busy.
        static bool answering_busy();

    private:
        void work(bool lasting);

        const std::size_t base_;
        const std::size_t most_;
        const std::size_t waiting_limit_;
        const std::chrono::milliseconds idle_end_;
        const std::size_t busy_answerers_;
        std::size_t answering_ = 0;
        mutable std::mutex mutex_;
        std::condition_variable work_ready_;
        std::condition_variable room_;
        std::condition_variable ended_;
        std::deque<std::function<void()>> tasks_;
        std::size_t running_ = 0;
        std::size_t idle_ = 0;
        bool shutting_down_ = false;
        std::vector<std::thread> lasting_;
    };
}
