// Changes of a folder tree as a wake-up: inotify watches on the folder and
// on every folder below it. What changed is not reported, only that
// something did; a lost queue (overflow) counts as a change and the watches
// are laid again over the whole tree.
#pragma once

#include "platform/file_descriptor.h"

#include <string>

namespace morvantel::platform
{
    // A signal that stays set once raised (a manual-reset event).
    class stop_signal
    {
    public:
        stop_signal();
        stop_signal(const stop_signal&) = delete;
        stop_signal& operator=(const stop_signal&) = delete;
        bool valid() const { return fd_.valid(); }
        void raise();
        int fd() const { return fd_.get(); }

    private:
        file_descriptor fd_;
    };

    class change_watch
    {
    public:
        enum class outcome
        {
            changed,
            stopped,
            failed,
        };

        // False when the folder cannot be watched.
        bool open(const std::string& folder);
        // Waits until something changes below the folder or stop is raised.
        outcome wait(const stop_signal& stop);

    private:
        void watch_tree(const std::string& folder);

        std::string folder_;
        file_descriptor fd_;
    };
}
