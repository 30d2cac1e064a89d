// The gzip container (RFC 1952) of TAR.GZ archives: reading of one or more
// concatenated members.
#pragma once

#include "engine/formats/archive/archive_entry.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace morvantel
{
    // The concatenated output of every member, at most limit bytes. Bytes
    // after the last member that do not start another are ignored. Raises
    // morvantel::archive_error ("gzip: ...").
    std::string gzip_decompress(std::string_view bytes, std::size_t limit);
}
