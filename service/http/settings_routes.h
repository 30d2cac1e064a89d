// The settings routes: the current settings (the proxy password masked) and
// a change checked member by member, saved, and brought into the running
// service.
#pragma once

#include "foundation/json.h"
#include "service/core/settings.h"
#include "service/core/user_error.h"
#include "service/http/route_table.h"

namespace morvantel
{
    // Longest feed address taken, in bytes.
    inline constexpr std::size_t longest_feed_url = 1024;

    // The checks of a change against the current settings; false with the
    // status-400 error of the first member at fault.
    bool check_settings_change(const json& change, const host_settings& current, user_error& error);
    // The settings after the change: the shown settings with the change's
    // members set, read back; a masked proxy password stays the stored one.
    host_settings merge_settings_change(const host_settings& stored, const json& change);
    // A change of these restarts the service.
    bool settings_need_restart(const host_settings& before, const host_settings& after);

    void handle_get_settings(const route_call& call);
    void handle_put_settings(const route_call& call);
}
