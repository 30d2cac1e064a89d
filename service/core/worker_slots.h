// Worker slots: how many engine operations asked for over HTTPS run at the
// same time. A request waits for a slot within a time limit and is answered
// busy otherwise; once the service stops, no slot is handed out any more and
// the callers still waiting are let go with that same answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvantel
{
    // The bounds of the slot count, and how long a route waits for one.
    inline constexpr std::int32_t fewest_worker_slots = 2;
    inline constexpr std::int32_t most_worker_slots = 8;
    inline constexpr std::int32_t worker_slot_wait_ms = 60000;
    // One operation may need this many times the largest accepted file.
    inline constexpr std::uint64_t memory_per_file_factor = 6;

    struct worker_slots
    {
        std::mutex mutex;
        std::condition_variable freed;
        std::int32_t free = 0;
        std::int32_t total = 0;
        // Set when the service stops: no slot is taken any more.
        bool closed = false;
    };

    // The slot count for a machine: min(8, threads / 2) bounded by the
    // memory over 6 times the largest file, never below 2. threads below 2
    // count as 2; memory 0 (unknown) leaves the memory bound at 8.
    std::int32_t worker_slot_count(unsigned threads, std::uint64_t memory_bytes, std::int32_t max_file_mb);

    // The count of this machine: its hardware threads and physical memory.
    std::int32_t machine_worker_slot_count(std::int32_t max_file_mb);

    // Sets free and total to count and opens the slots.
    void size_worker_slots(worker_slots& slots, std::int32_t count);

    // Takes a slot, waiting at most limit_ms; false when none freed up in
    // time or the slots are closed.
    bool acquire_worker_slot(worker_slots& slots, std::int64_t limit_ms);
    void release_worker_slot(worker_slots& slots);

    // Hands out no slot any more and lets every waiter go.
    void close_worker_slots(worker_slots& slots);

    // Gives a taken slot back when it goes.
    class worker_slot_guard
    {
    public:
        worker_slot_guard(worker_slots& slots, bool taken) : slots_(slots), taken_(taken) {}
        ~worker_slot_guard()
        {
            if (taken_) release_worker_slot(slots_);
        }
        worker_slot_guard(const worker_slot_guard&) = delete;
        worker_slot_guard& operator=(const worker_slot_guard&) = delete;

        bool taken() const { return taken_; }

    private:
        worker_slots& slots_;
        bool taken_;
    };
}
