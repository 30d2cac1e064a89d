// User names, logins and machine names of persons in technical texts:
// "user=jvodizu", chat lines "[10:42] alice:", "(PC-jvodizu01)" and values
// after a cue phrase ("created by jvodizu"). The family itself,
// find_usernames, is declared with the other families.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib
{
    // The user name that starts at a, as [a, end) with end returned; a when
    // none stands there. strict refuses a name with a capital and without a
    // digit, "." or "_".
    std::uint64_t read_user_name(const decoded_text& decoded, std::uint64_t a, bool strict);
}
