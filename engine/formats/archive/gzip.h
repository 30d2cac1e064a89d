// The gzip container (RFC 1952) of TAR.GZ archives: reading of one or more
// concatenated members.
#pragma once

#include "engine/formats/archive/archive_entry.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace morvantel
{
    // The concatenated output of every member, at most limit bytes, checked
    // as the output grows. Bytes after the last member that do not start
    // another are ignored. Raises morvantel::archive_error ("gzip: ..."); an
    // output past the limit, when limit_name names it, raises "gzip: the
    // archive expands beyond " + limit_name + " (" + limit + " bytes)".
    std::string gzip_decompress(std::string_view bytes, std::size_t limit, std::string_view limit_name = {});
}
