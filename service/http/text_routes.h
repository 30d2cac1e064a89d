// The text and name routes: a text protected, restored or examined, and a
// file or folder name protected or given its values back.
#pragma once

#include "service/http/route_table.h"

#include <string_view>

namespace morvantel
{
    // Longest name the name routes take, in bytes.
    inline constexpr std::size_t longest_route_name = 1024;

    // 1 to 1024 bytes, not "." or "..", no control byte, slash or backslash.
    bool is_name_alone(std::string_view name);

    void handle_text_anonymize(const route_call& call);
    void handle_text_restore(const route_call& call);
    void handle_text_detect(const route_call& call);
    void handle_names_anonymize(const route_call& call);
    void handle_names_restore(const route_call& call);
}
