#include "platform/file_security.h"

#include "platform/accounts.h"
#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace morvantel::platform
{
    namespace
    {
        constexpr const char* access_acl = "system.posix_acl_access";
        constexpr const char* default_acl = "system.posix_acl_default";

        // Layout of the kernel's ACL attributes: a 4-byte version (2), then
        // entries of a 2-byte tag, a 2-byte permission set and a 4-byte id,
        // all little-endian.
        constexpr std::uint32_t acl_version = 2;
        constexpr std::uint16_t tag_user_obj = 0x01, tag_user = 0x02, tag_group_obj = 0x04,
                                tag_group = 0x08, tag_mask = 0x10, tag_other = 0x20;
        constexpr std::uint16_t perm_write = 0x02;

        struct acl_entry
        {
            std::uint16_t tag;
            std::uint16_t perm;
            std::uint32_t id;
        };

        enum class acl_state { absent, present, unreadable };

        std::uint32_t le32(const unsigned char* p)
        {
            return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                   std::uint32_t(p[3]) << 24;
        }

        bool no_acl_errno(int e) { return e == ENODATA || e == ENOTSUP || e == EOPNOTSUPP; }

        acl_state read_acl(int fd, const char* name, std::vector<acl_entry>& entries)
        {
            entries.clear();
            std::vector<unsigned char> raw;
            for (int attempt = 0; attempt < 4; ++attempt)
            {
                ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
                if (size < 0) return no_acl_errno(errno) ? acl_state::absent : acl_state::unreadable;
                raw.resize(static_cast<std::size_t>(size));
                ssize_t got = ::fgetxattr(fd, name, raw.data(), raw.size());
                if (got < 0 && errno == ERANGE) continue;  // grew in between
                if (got < 0) return no_acl_errno(errno) ? acl_state::absent : acl_state::unreadable;
                raw.resize(static_cast<std::size_t>(got));
                if (raw.size() < 4 || (raw.size() - 4) % 8 != 0 || le32(raw.data()) != acl_version)
                    return acl_state::unreadable;
                for (std::size_t at = 4; at < raw.size(); at += 8)
                {
                    const unsigned char* p = raw.data() + at;
                    entries.push_back({static_cast<std::uint16_t>(p[0] | p[1] << 8),
                                       static_cast<std::uint16_t>(p[2] | p[3] << 8), le32(p + 4)});
                }
                return acl_state::present;
            }
            return acl_state::unreadable;
        }

        bool remove_acl(int fd, const char* name)
        {
            return ::fremovexattr(fd, name) == 0 || no_acl_errno(errno);
        }
    }

    bool has_exact_mode(int fd, mode_t mode)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0) return false;
        if ((st.st_mode & 07777) != mode) return false;
        std::vector<acl_entry> entries;
        acl_state access = read_acl(fd, access_acl, entries);
        if (access == acl_state::unreadable) return false;
        // A list of only the owner, group and other entries says no more
        // than the mode does.
        if (access == acl_state::present && entries.size() > 3) return false;
        if (S_ISDIR(st.st_mode) && read_acl(fd, default_acl, entries) != acl_state::absent) return false;
        return true;
    }

    bool set_exact_mode(int fd, mode_t mode)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0) return false;
        if (!remove_acl(fd, access_acl)) return false;
        if (S_ISDIR(st.st_mode) && !remove_acl(fd, default_acl)) return false;
        return ::fchmod(fd, mode) == 0;
    }

    bool grants_write_to_untrusted(int fd, bool& grants)
    {
        grants = false;
        struct stat st;
        if (::fstat(fd, &st) != 0) return false;
        std::vector<acl_entry> entries;
        acl_state state = read_acl(fd, access_acl, entries);
        if (state == acl_state::unreadable) return false;
        if (state == acl_state::absent || entries.size() <= 3)
        {
            grants = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
            return true;
        }
        // With an extended list, the mask limits the named entries and the
        // owning group; the owner entry stands for the (checked) owner.
        std::uint16_t mask = 0x07;
        for (const acl_entry& e : entries)
            if (e.tag == tag_mask) mask = e.perm;
        for (const acl_entry& e : entries)
        {
            switch (e.tag)
            {
            case tag_user_obj:
            case tag_mask:
                break;
            case tag_user:
                if ((e.perm & mask & perm_write) && !is_trusted_uid(static_cast<uid_t>(e.id))) grants = true;
                break;
            case tag_group_obj:
            case tag_group:
                if (e.perm & mask & perm_write) grants = true;
                break;
            case tag_other:
                if (e.perm & perm_write) grants = true;
                break;
            default:
                return false;  // an entry this code cannot read
            }
        }
        return true;
    }

    bool others_may_replace_entries(int folder_fd)
    {
        struct stat st;
        if (::fstat(folder_fd, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
        if ((st.st_mode & S_ISVTX) && st.st_uid == 0) return false;
        if (!is_trusted_uid(st.st_uid)) return true;
        // The access list is read through a descriptor opened for reading;
        // a folder that cannot be opened so is judged on its mode bits.
        file_descriptor readable(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        bool grants = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (readable && !grants_write_to_untrusted(readable.get(), grants)) return true;
        return grants;
    }
}
