#include "service/core/operations_lock.h"

namespace morvantel
{
    void operations_lock::lock_shared()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        entry_.wait(hold, [&] { return !writer_ && readers_ < std::numeric_limits<std::uint32_t>::max(); });
        ++readers_;
    }

    void operations_lock::unlock_shared()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        --readers_;
        if (readers_ == 0 && writer_)
        {
            hold.unlock();
            drained_.notify_one();
        }
        else if (readers_ == std::numeric_limits<std::uint32_t>::max() - 1)
        {
            hold.unlock();
            entry_.notify_one();
        }
    }

    void operations_lock::lock()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        entry_.wait(hold, [&] { return !writer_; });
        writer_ = true;
        drained_.wait(hold, [&] { return readers_ == 0; });
    }

    void operations_lock::unlock()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            writer_ = false;
        }
        entry_.notify_all();
    }
}
