// The tables of the Python controls next to these tests: numerals are
// written as groups of four hexadecimal digits.
#pragma once

#include "tests/support/command_output.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pseudonymize_test
{
    // The standard output of tests/engine/pseudonymize/<script> run by the
    // Debian python3; empty when it cannot run.
    inline std::string python_control(const std::string& script)
    {
        return morvantel::testing::command_output("/usr/bin/python3 '" MVT_SOURCE_DIR "/tests/engine/pseudonymize/" +
                                                  script + "' 2>/dev/null");
    }

    inline std::vector<std::uint32_t> numerals_of_hex(const std::string& hex)
    {
        std::vector<std::uint32_t> numerals(hex.size() / 4);
        for (std::size_t i = 0; i < numerals.size(); ++i)
            numerals[i] = static_cast<std::uint32_t>(std::stoul(hex.substr(4 * i, 4), nullptr, 16));
        return numerals;
    }
}
