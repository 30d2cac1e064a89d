/*
 * Stands in for a drive on a build that has none: a start is refused, but its letter and the
 * reason are kept under the mutex for later status answers.
 */
#include "service/core/drive.h"

namespace morvantel
{
    namespace
    {
        constexpr const char* drive_absent = "the drive is not available on this system";
    }

    drive::drive(service& owner) : owner_(owner) {}

    drive::~drive() { stop(); }

    bool drive::start(const std::string& letter, std::string& error)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        letter_ = letter;
        error_ = drive_absent;
        error = error_;
        return false;
    }

    void drive::stop() {}

    json drive::status_json() const
    {
        // Taken so that the letter and the error in one answer come from the same start call, even
        // when another thread is in start.
        std::lock_guard<std::mutex> hold(mutex_);
        json status;
        status["letter"] = json(letter_);
        status["mounted"] = json(false);
        status["folder"] = json("");
        status["files"] = json(std::uint64_t{0});
        status["bytes"] = json(std::uint64_t{0});
        status["error"] = json(error_);
        status["refused_folder"] = json("");
        return status;
    }
}
