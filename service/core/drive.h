// The drive of the service as start-up and the status answers see it. This
// build has no drive: start fails with the reason, stop does nothing and the
// status tells it is not mounted.
#pragma once

#include "foundation/json.h"

#include <mutex>
#include <string>

namespace morvantel
{
    class service;

    class drive
    {
    public:
        explicit drive(service& owner);
        ~drive();
        drive(const drive&) = delete;
        drive& operator=(const drive&) = delete;

        // Maps the letter and starts the drive; false with the reason.
        bool start(const std::string& letter, std::string& error);
        // Safe when never started or already stopped.
        void stop();
        // {letter, mounted, folder, files, bytes, error, refused_folder}.
        json status_json() const;

        service& owner() const { return owner_; }

    private:
        service& owner_;
        mutable std::mutex mutex_;
        std::string letter_;
        std::string error_;
    };
}
