// Fuzzes the ZIP reader: the central directory is read under small limits
// and every member is extracted. What extracts is written again with the
// ZIP writer, and that archive must read back to the same members. Only
// dlib::zip_error may escape the reader.
#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/archive/zip_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dlib::zip_limits limits;
    limits.largest_member = 1 << 20;
    limits.total = 4 << 20;
    limits.member_count = 256;
    std::vector<std::pair<std::string, std::string>> extracted;
    try {
        dlib::zip_archive_reader reader(std::string_view(reinterpret_cast<const char*>(data), size), limits);
        reader.read_central_directory();
        if (reader.count() > limits.member_count) std::abort();
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < reader.count(); ++i) {
            const auto& m = reader.members()[i];
            if (reader.index_of(m.name) != i) std::abort();
            if (m.uncompressed_size > limits.largest_member) std::abort();
            total += m.uncompressed_size;
            try {
                std::string member = reader.extract(i);
                if (member.size() != m.uncompressed_size) std::abort();
                extracted.emplace_back(m.name, std::move(member));
            } catch (const dlib::zip_error&) {
            }
        }
        if (total > limits.total) std::abort();
    } catch (const dlib::zip_error&) {
        return 0;
    }

    dlib::zip_archive_writer writer(6);
    for (std::size_t i = 0; i < extracted.size(); ++i) writer.add(extracted[i].first, extracted[i].second, i % 2 == 0);
    const std::string archive = writer.finish();
    dlib::zip_limits roomy;
    dlib::zip_archive_reader back(archive, roomy);
    back.read_central_directory();
    if (back.count() != extracted.size()) std::abort();
    for (std::size_t i = 0; i < extracted.size(); ++i) {
        if (back.members()[i].name != extracted[i].first) std::abort();
        if (back.extract(i) != extracted[i].second) std::abort();
    }
    return 0;
}
