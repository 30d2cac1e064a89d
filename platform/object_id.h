// The file system's object identifier of a file (FSCTL_CREATE_OR_GET_OBJECT_ID):
// 16 random bytes kept in the extended attribute user.morvantel.object_id,
// made once, the first time a file is asked for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvantel::platform
{
    inline constexpr const char* object_id_attribute = "user.morvantel.object_id";
    using object_id = std::array<std::uint8_t, 16>;

    // The identifier of the file at path, creating it when the file has none;
    // false with errno in error_out when the file system keeps no extended
    // attributes or the caller may not write them.
    bool create_or_get_object_id(const std::string& path, object_id& out, int& error_out);
}
