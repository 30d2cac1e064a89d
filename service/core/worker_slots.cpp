#include "service/core/worker_slots.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace morvantel
{
    std::int32_t worker_slot_count(unsigned threads, std::uint64_t memory_bytes, std::int32_t max_file_mb)
    {
        const std::int64_t processors = std::max(threads, 2u);
        const std::int64_t processor_bound = std::min<std::int64_t>(most_worker_slots, processors / 2);
        std::int64_t memory_bound = most_worker_slots;
        if (memory_bytes > 0 && max_file_mb > 0)
            memory_bound = static_cast<std::int64_t>(std::min<std::uint64_t>(
                memory_bytes / (memory_per_file_factor * static_cast<std::uint64_t>(max_file_mb) * 1048576ull),
                most_worker_slots));
        return static_cast<std::int32_t>(
            std::max<std::int64_t>(fewest_worker_slots, std::min(processor_bound, memory_bound)));
    }

    std::int32_t machine_worker_slot_count(std::int32_t max_file_mb)
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        const std::uint64_t memory =
            pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
        return worker_slot_count(std::thread::hardware_concurrency(), memory, max_file_mb);
    }

    void size_worker_slots(worker_slots& slots, std::int32_t count)
    {
        std::lock_guard<std::mutex> hold(slots.mutex);
        slots.free = slots.total = count;
        slots.closed = false;
    }

    bool acquire_worker_slot(worker_slots& slots, std::int64_t limit_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(limit_ms, 0));
        std::unique_lock<std::mutex> hold(slots.mutex);
        slots.freed.wait_until(hold, deadline, [&] { return slots.closed || slots.free > 0; });
        if (slots.closed || slots.free <= 0) return false;
        --slots.free;
        return true;
    }

    void release_worker_slot(worker_slots& slots)
    {
        {
            std::lock_guard<std::mutex> hold(slots.mutex);
            ++slots.free;
        }
        slots.freed.notify_one();
    }

    void close_worker_slots(worker_slots& slots)
    {
        {
            std::lock_guard<std::mutex> hold(slots.mutex);
            slots.closed = true;
        }
        slots.freed.notify_all();
    }
}
