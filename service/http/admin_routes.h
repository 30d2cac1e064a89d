// The administration routes beside the records and the settings: the
// imposed terms and columns, the key's export and import, the restart, and
// the updates.
#pragma once

#include "service/http/route_table.h"

namespace morvantel
{
    // Most items of an imposed list, and most code points of one item.
    inline constexpr std::int64_t most_imposed_items = 100;
    inline constexpr std::int64_t longest_imposed_item = 200;

    void handle_get_terms(const route_call& call);
    void handle_put_terms(const route_call& call);
    void handle_get_columns(const route_call& call);
    void handle_put_columns(const route_call& call);
    void handle_key_export(const route_call& call);
    void handle_key_import(const route_call& call);
    void handle_restart(const route_call& call);
    void handle_updates(const route_call& call);
    void handle_updates_check(const route_call& call);
    void handle_updates_apply(const route_call& call);
}
