// Builds and sets POSIX ACLs in the kernel's attribute layout, for tests
// that need an object carrying extended entries.
#pragma once

#include <cstdint>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace morvantel::testing
{
    struct acl_item
    {
        std::uint16_t tag;  // 0x01 owner, 0x02 user, 0x04 group, 0x08 named group, 0x10 mask, 0x20 other
        std::uint16_t perm; // 4 read, 2 write, 1 execute
        std::uint32_t id = 0xFFFFFFFFu;
    };

    inline std::string acl_bytes(const std::vector<acl_item>& items)
    {
        std::string out;
        auto put16 = [&](std::uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); };
        auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF); };
        put32(2);
        for (const acl_item& i : items) put16(i.tag), put16(i.perm), put32(i.id);
        return out;
    }

    // Sets an access (or, with is_default, a default) ACL; false when the
    // file system refuses ACLs.
    inline bool set_acl(const std::string& path, const std::vector<acl_item>& items, bool is_default = false)
    {
        std::string raw = acl_bytes(items);
        const char* name = is_default ? "system.posix_acl_default" : "system.posix_acl_access";
        return ::setxattr(path.c_str(), name, raw.data(), raw.size(), 0) == 0;
    }

    // owner rwx, named user uid with perm, group r-x, mask rwx, other r-x
    inline std::vector<acl_item> acl_with_user(std::uint32_t uid, std::uint16_t perm, std::uint16_t mask = 7)
    {
        return {{0x01, 7}, {0x02, perm, uid}, {0x04, 5}, {0x10, mask}, {0x20, 5}};
    }
}
