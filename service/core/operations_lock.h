// The service's reader/writer lock with writer preference: protections and
// name protections hold it shared, a key import exclusively. A writer that
// waits for the readers to drain keeps new readers out, so a key import is
// never starved by a stream of protections. It meets the standard's
// SharedLockable needs, for std::shared_lock and std::unique_lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace morvantel
{
    class operations_lock
    {
    public:
        void lock_shared();
        void unlock_shared();
        void lock();
        void unlock();

    private:
        std::mutex mutex_;
        std::condition_variable entry_;
        std::condition_variable drained_;
        std::uint32_t readers_ = 0;
        bool writer_ = false;
    };
}
