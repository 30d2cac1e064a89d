/*
 * Finds the socket behind a request by walking the process's open descriptors and shuts its
 * reading side. The match is made on the peer's port and the local port, and the walk stops at the
 * first socket that fits. The descriptor is not closed here, as it belongs to the server library.
 */
#include "service/http/connection_end.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace morvantel
{
    namespace
    {
        int port_of(const sockaddr_storage& address)
        {
            if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
            if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
            // Other families, such as local sockets, give -1, which never equals the positive
            // ports of a request.
            return -1;
        }
    }

    bool end_connection_after_answer(const httplib::Request& request)
    {
        if (request.remote_port <= 0 || request.local_port <= 0) return false;
        DIR* folder = ::opendir("/proc/self/fd");
        if (!folder) return false;
        bool found = false;
        while (const dirent* item = ::readdir(folder))
        {
            char* end = nullptr;
            const long fd = std::strtol(item->d_name, &end, 10);
            // Skips the entries "." and "..", which are not numbers, and the descriptor that this
            // very listing holds open.
            if (end == item->d_name || *end != '\0' || fd == ::dirfd(folder)) continue;
            struct stat info{};
            if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
            sockaddr_storage peer{}, own{};
            socklen_t peer_length = sizeof(peer), own_length = sizeof(own);
            // A listening socket has no peer, so getpeername fails on it and it is passed over.
            if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 ||
                ::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&own), &own_length) != 0)
                continue;
            if (port_of(peer) != request.remote_port || port_of(own) != request.local_port) continue;
            ::shutdown(static_cast<int>(fd), SHUT_RD);
            found = true;
            break;
        }
        ::closedir(folder);
        return found;
    }
}
