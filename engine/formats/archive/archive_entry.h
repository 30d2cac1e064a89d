// The members of any archive as the engine's archive layer holds them, the
// exception of that layer, and the test of a name safe to extract.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace morvantel
{
    struct archive_entry
    {
        std::string name;  // the path as stored (for TAR after long-name and pax processing)
        std::string data;  // empty for directories and for entries that are not safe
        bool is_directory = false;
        bool safe = false;  // may be extracted and processed; unsafe entries are dropped on writing
        std::int32_t mode = 0644;
        std::int64_t mtime = 0;
    };

    class archive_error : public std::exception
    {
    public:
        explicit archive_error(std::string message) : message_(std::move(message)) {}
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string message_;
    };

    // False for an empty name, one beginning with "/", one holding a
    // backslash, a colon or a NUL byte, or one with a ".." component.
    bool is_safe_entry_name(std::string_view name);
}
