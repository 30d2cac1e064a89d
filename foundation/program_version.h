// The version a program file carries: an ELF section holding the version
// text, which the installer's payload step writes into each program
// (tools/payload/append_payload.py) and which the installer and the tray
// read without running the file. It stands for a program's version
// resource.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel
{
    inline constexpr const char* version_section_name = ".morvantel.version";
    inline constexpr std::uint64_t version_section_limit = 64;
    inline constexpr std::uint32_t section_count_limit = 65535;

    // The first three numbers of the version section of the file ("1.0.11");
    // empty when the file is no 64-bit ELF file, carries no such section or
    // holds no three numbers there. The file is only read, never through a
    // link at its last component.
    std::string program_version(const std::string& path);
}
