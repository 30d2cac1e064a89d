// A file created new and held open for writing, such as a download: its
// creation refuses any name that already exists and any place that a link
// turns into another place.
#pragma once

#include "platform/file_descriptor.h"

#include <cstddef>
#include <string>

namespace morvantel
{
    class exclusive_file
    {
    public:
        exclusive_file() = default;
        ~exclusive_file() { close(); }
        exclusive_file(const exclusive_file&) = delete;
        exclusive_file& operator=(const exclusive_file&) = delete;

        // Closes a file already held (ignoring the outcome), then creates
        // path new. False when anything has that name, when the last
        // component is a link, or when the created file's final path is not
        // path (the file is then removed again).
        bool open(const std::string& path);

        // Writes all bytes in pieces of at most 1 GiB; the first write that
        // fails or writes nothing marks the file failed. True while a file
        // is held and no write has failed.
        bool write(const void* bytes, std::size_t length);

        // Flushes and closes the file; true only when it was open, every
        // write went through and the flush and close succeeded. The file
        // stays on disk either way.
        bool close();

        bool is_open() const { return fd_.valid(); }

    private:
        platform::file_descriptor fd_;
        bool failed_ = false;
    };
}
