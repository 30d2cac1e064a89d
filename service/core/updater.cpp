#include "service/core/updater.h"

namespace morvantel
{
    updater::updater(std::string feed_url, std::string folder) : feed_url_(std::move(feed_url)), folder_(std::move(folder)) {}

    updater::~updater() { close(); }

    std::string updater::staged_file() const { return {}; }

    bool updater::ready_to_apply(user_error& error) const
    {
        error.message = "no update is staged";
        error.code = "no_update";
        return false;
    }

    bool updater::apply(user_error& error) { return ready_to_apply(error); }

    void updater::start_check() {}

    void updater::close() {}
}
