// The updater of the service as start-up and the background loop use it.
// This build checks no feed and never stages an update: staged_file is
// always empty, start_check does nothing, and applying refuses.
#pragma once

#include "service/core/user_error.h"

#include <string>

namespace morvantel
{
    class updater
    {
    public:
        updater(std::string feed_url, std::string folder);
        ~updater();
        updater(const updater&) = delete;
        updater& operator=(const updater&) = delete;

        // The installer of a staged update; empty when none is staged.
        std::string staged_file() const;
        bool ready_to_apply(user_error& error) const;
        bool apply(user_error& error);
        // Starts one check on its own thread unless one runs.
        void start_check();
        // Ends the updater's work; safe to call more than once.
        void close();

    private:
        std::string feed_url_;
        std::string folder_;
    };
}
