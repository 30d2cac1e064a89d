// The Office test of sniffing, apart from the archive that carries it: which
// Office document a package is, from the names of its members and its
// content-types part.
#pragma once

#include "engine/formats/text/document_format.h"

#include <functional>
#include <string>
#include <string_view>

namespace dlib
{
    // has_member answers for an exact member name; read_member gives the
    // bytes of one (and may throw, which the caller turns into "unknown").
    document_format ooxml_format_of_package(const std::function<bool(std::string_view)>& has_member,
                                            const std::function<std::string(std::string_view)>& read_member);
}
