/*
 * Tests an entry name as text alone, component by component, without touching the file system.
 */
#include "engine/formats/archive/archive_entry.h"

namespace morvantel
{
    bool is_safe_entry_name(std::string_view name)
    {
        if (name.empty() || name.front() == '/') return false;
        // The explicit length keeps the NUL byte in the set; a plain literal would stop before it.
        if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = name.find('/', start);
            const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
            if (part == "..") return false;
            if (slash == std::string_view::npos) return true;
            start = slash + 1;
        }
    }
}
