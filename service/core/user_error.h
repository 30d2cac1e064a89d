// The failure of a service operation as its caller reports it: an English
// sentence, a snake_case code (empty when none) and named values. The HTTPS
// interface writes it as {"error", "code", "args", "sizes"} with the status
// the route chooses.
#pragma once

#include "foundation/json.h"

#include <string>
#include <string_view>

namespace morvantel
{
    struct user_error
    {
        std::string message;
        std::string code;
        json args;   // null until a value is named; each value a string
        json sizes;  // copied through, never filled by the service

        user_error() = default;
        user_error(std::string message_text, std::string code_text)
            : message(std::move(message_text)), code(std::move(code_text))
        {
        }

        // Sets one named value, replacing an earlier one.
        void set_arg(std::string_view name, std::string_view value) { args[name] = json(value); }
    };
}
