#include "platform/user_runtime.h"

#include "platform/sandbox_root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        // The folder exists (made when missing), is no link, is the caller's
        // and only the caller enters it.
        bool private_folder(const std::string& path)
        {
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
            struct stat info{};
            if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
                return false;
            return (info.st_mode & 077) == 0;
        }

        bool fill_address(const std::string& path, sockaddr_un& address)
        {
            address = {};
            address.sun_family = AF_UNIX;
            if (path.empty() || path.size() >= sizeof(address.sun_path))
                return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            return true;
        }

        int remaining_ms(std::chrono::steady_clock::time_point deadline)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            return left.count() < 0 ? 0 : static_cast<int>(left.count());
        }

        bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline)
        {
            for (;;) {
                pollfd p{fd, events, 0};
                const int n = ::poll(&p, 1, remaining_ms(deadline));
                if (n < 0 && errno == EINTR)
                    continue;
                return n > 0;
            }
        }
    }

    std::string user_runtime_folder()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string folder;
        if (runtime != nullptr && runtime[0] == '/') {
            folder = std::string(runtime) + "/morvantel";
        } else {
            const std::string tmp = system_path("tmp");
            folder = tmp + "/morvantel-" + std::to_string(::geteuid());
        }
        return private_folder(folder) ? folder : std::string();
    }

    bool turn::take(const std::string& name, int count, std::chrono::milliseconds wait)
    {
        release();
        const std::string folder = user_runtime_folder();
        if (folder.empty() || count < 1)
            return false;
        std::vector<file_descriptor> files;
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/" + name + std::to_string(i) + ".lock";
            file_descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd)
                return false;
            files.push_back(std::move(fd));
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            for (int i = 0; i < count; ++i) {
                if (::flock(files[i].get(), LOCK_EX | LOCK_NB) == 0) {
                    lock_ = std::move(files[i]);
                    index_ = i;
                    return true;
                }
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return false;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string local_socket_path(const std::string& name)
    {
        const std::string folder = user_runtime_folder();
        return folder.empty() ? std::string() : folder + "/" + name + ".socket";
    }

    file_descriptor listen_local(const std::string& path)
    {
        sockaddr_un address;
        if (!fill_address(path, address))
            return {};
        file_descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            return {};
        struct stat info{};
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            ::unlink(path.c_str());
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 16) != 0)
            return {};
        return fd;
    }

    bool send_local_message(const std::string& path, const std::string& message, std::chrono::milliseconds timeout)
    {
        sockaddr_un address;
        if (!fill_address(path, address))
            return false;
        file_descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (errno != EINPROGRESS && errno != EAGAIN)
                return false;
            int error = 0;
            socklen_t length = sizeof error;
            if (!wait_for(fd.get(), POLLOUT, deadline) ||
                ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return false;
        }
        std::size_t done = 0;
        while (done < message.size()) {
            const ssize_t n = ::send(fd.get(), message.data() + done, message.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd.get(), POLLOUT, deadline))
                continue;
            // A receiver that stops reading a message too large still answers.
            break;
        }
        ::shutdown(fd.get(), SHUT_WR);
        for (;;) {
            if (!wait_for(fd.get(), POLLIN, deadline))
                return false;
            char answer = 0;
            const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return n == 1 && answer != 0;
        }
    }

    bool receive_local_message(int listener, std::size_t limit, std::chrono::milliseconds timeout,
                               const std::function<void(std::string&&)>& take)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!wait_for(listener, POLLIN, deadline))
            return false;
        file_descriptor fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd)
            return false;
        // Only programs of the same user may hand the tray a message.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
            return false;
        std::string text;
        bool too_large = false;
        char buffer[16384];
        for (;;) {
            if (!wait_for(fd.get(), POLLIN, deadline))
                return false;
            const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (text.size() + static_cast<std::size_t>(n) > limit) {
                // Answered like any other, but not taken.
                too_large = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (!too_large)
            take(std::move(text));
        const char answer = 1;
        (void)::send(fd.get(), &answer, 1, MSG_NOSIGNAL);
        return !too_large;
    }
}
