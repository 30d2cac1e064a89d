// Fuzzes the TAR reader under small limits, and writes back what it read:
// the written archive must read back to the same safe entries. Only
// morvantel::archive_error may escape the reader.
#include "engine/formats/archive/tar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dlib::zip_limits limits;
    limits.largest_member = 1 << 20;
    limits.total = 4 << 20;
    limits.member_count = 512;
    std::vector<morvantel::archive_entry> entries;
    try {
        entries = morvantel::tar_read(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    } catch (const morvantel::archive_error&) {
        return 0;
    }
    std::size_t safe = 0;
    for (const auto& e : entries) {
        if (!e.safe && !e.data.empty()) std::abort();
        if (e.safe && !morvantel::is_safe_entry_name(e.name)) std::abort();
        safe += e.safe;
    }
    const std::string written = morvantel::tar_write(entries);
    dlib::zip_limits roomy;
    roomy.member_count = 1024;
    const auto back = morvantel::tar_read(written, roomy);
    if (back.size() != safe) std::abort();
    std::size_t i = 0;
    for (const auto& e : entries) {
        if (!e.safe) continue;
        if (back[i].data != e.data || back[i].is_directory != e.is_directory) std::abort();
        ++i;
    }
    return 0;
}
