// Writer of single-disk ZIP archives in memory, without ZIP64 records:
// members are deflated at the writer's level, or stored when deflating does
// not make them smaller.
#pragma once

#include "engine/formats/archive/zip_reader.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // Appends the low width bytes of value, least significant first.
    void append_le(std::string& output, std::uint64_t value, unsigned width);

    // Use: add() members, then finish() for the whole archive; the writer is
    // then empty and can start another. Faults raise dlib::zip_error with a
    // message beginning "zip_archive_writer: "; a failed add() leaves the
    // writer as it was.
    class zip_archive_writer
    {
    public:
        explicit zip_archive_writer(int level) : level_(level) {}

        void add(std::string_view name, std::string_view data, bool compress);
        std::string finish();

    private:
        int level_;
        std::string output_;
        std::vector<zip_member> members_;
        std::set<std::string, std::less<>> names_;
    };
}
