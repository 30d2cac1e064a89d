// An owned file descriptor, closed when it goes out of scope.
#pragma once

#include <utility>

namespace morvantel::platform
{
    class file_descriptor
    {
    public:
        file_descriptor() = default;
        explicit file_descriptor(int fd) : fd_(fd) {}
        ~file_descriptor() { reset(); }
        file_descriptor(file_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
        file_descriptor& operator=(file_descriptor&& other) noexcept
        {
            if (this != &other) reset(std::exchange(other.fd_, -1));
            return *this;
        }
        file_descriptor(const file_descriptor&) = delete;
        file_descriptor& operator=(const file_descriptor&) = delete;

        int get() const { return fd_; }
        bool valid() const { return fd_ >= 0; }
        explicit operator bool() const { return valid(); }
        int release() { return std::exchange(fd_, -1); }
        // Closes the descriptor held (if any) and takes fd; answers whether
        // that close succeeded.
        bool reset(int fd = -1);

    private:
        int fd_ = -1;
    };
}
