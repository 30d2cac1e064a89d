#include "platform/drive_type.h"

#include "platform/sandbox_root.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <sys/statfs.h>
#include <sys/vfs.h>

namespace morvantel::platform
{
    namespace
    {
        struct known_type
        {
            std::uint32_t magic;
            drive_kind kind;
        };

        // FUSE is counted as a network file system: sshfs and its kind live
        // behind it and its magic number does not tell them apart.
        constexpr known_type builtin_types[] = {
            {0x0000EF53, drive_kind::local},     // ext2, ext3, ext4
            {0x58465342, drive_kind::local},     // xfs
            {0x9123683E, drive_kind::local},     // btrfs
            {0xF2F52010, drive_kind::local},     // f2fs
            {0x00004D44, drive_kind::local},     // vfat, msdos
            {0x2011BAB0, drive_kind::local},     // exfat
            {0x7366746E, drive_kind::local},     // ntfs3
            {0x5346544E, drive_kind::local},     // ntfs
            {0x794C7630, drive_kind::local},     // overlayfs
            {0x2FC12FC1, drive_kind::local},     // zfs
            {0x3153464A, drive_kind::local},     // jfs
            {0x52654973, drive_kind::local},     // reiserfs
            {0x0000482B, drive_kind::local},     // hfsplus
            {0xCA451A4E, drive_kind::local},     // bcachefs
            {0x73717368, drive_kind::local},     // squashfs
            {0xE0F5E1E2, drive_kind::local},     // erofs
            {0x01021994, drive_kind::ram_disk},  // tmpfs
            {0x858458F6, drive_kind::ram_disk},  // ramfs
            {0x00006969, drive_kind::network},   // nfs
            {0x0000517B, drive_kind::network},   // smb
            {0xFF534D42, drive_kind::network},   // cifs
            {0xFE534D42, drive_kind::network},   // smb2
            {0x65735546, drive_kind::network},   // fuse (sshfs, ...)
            {0x0000564C, drive_kind::network},   // ncp
            {0x73757245, drive_kind::network},   // coda
            {0x5346414F, drive_kind::network},   // afs
            {0x6B414653, drive_kind::network},   // kafs
            {0x00C36400, drive_kind::network},   // ceph
            {0x01021997, drive_kind::network},   // 9p
            {0x7461636F, drive_kind::network},   // ocfs2
            {0x01161970, drive_kind::network},   // gfs2
            {0x0BD00BD0, drive_kind::network},   // lustre
            {0x19830326, drive_kind::network},   // orangefs
            {0x00009660, drive_kind::optical},   // iso9660
            {0x15013346, drive_kind::optical},   // udf
        };

        bool parse_kind(const std::string& word, drive_kind& kind)
        {
            if (word == "local") kind = drive_kind::local;
            else if (word == "ram-disk") kind = drive_kind::ram_disk;
            else if (word == "network") kind = drive_kind::network;
            else if (word == "optical") kind = drive_kind::optical;
            else if (word == "unknown") kind = drive_kind::unknown;
            else return false;
            return true;
        }

        bool parse_magic(std::string word, std::uint32_t& magic)
        {
            if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.erase(0, 2);
            if (word.empty() || word.size() > 8) return false;
            std::uint32_t value = 0;
            for (char c : word)
            {
                int digit;
                if (c >= '0' && c <= '9') digit = c - '0';
                else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                else return false;
                value = value << 4 | static_cast<std::uint32_t>(digit);
            }
            magic = value;
            return true;
        }

        // The kind the override table gives; false when it names none.
        bool override_kind(std::uint32_t magic, drive_kind& kind)
        {
            std::ifstream in(filesystem_types_path());
            bool found = false;
            std::string line;
            while (std::getline(in, line))
            {
                if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
                std::istringstream words(line);
                std::string magic_word, kind_word, extra;
                if (!(words >> magic_word >> kind_word) || (words >> extra)) continue;
                std::uint32_t m;
                drive_kind k;
                if (parse_magic(magic_word, m) && parse_kind(kind_word, k) && m == magic)
                {
                    kind = k;  // the last line for a magic number wins
                    found = true;
                }
            }
            return found;
        }

        drive_kind kind_of_magic(std::uint32_t magic)
        {
            drive_kind kind;
            if (override_kind(magic, kind)) return kind;
            for (const known_type& t : builtin_types)
                if (t.magic == magic) return t.kind;
            return drive_kind::unknown;
        }
    }

    std::string filesystem_types_path() { return system_path("etc/morvantel/filesystem-types"); }

    drive_kind drive_kind_of(int fd)
    {
        struct statfs fs;
        if (::fstatfs(fd, &fs) != 0) return drive_kind::unknown;
        return kind_of_magic(static_cast<std::uint32_t>(fs.f_type));
    }

    drive_kind drive_kind_of_path(const std::string& path)
    {
        struct statfs fs;
        if (path.empty() || ::statfs(path.c_str(), &fs) != 0) return drive_kind::unknown;
        return kind_of_magic(static_cast<std::uint32_t>(fs.f_type));
    }

    bool is_local_kind(drive_kind kind) { return kind == drive_kind::local || kind == drive_kind::ram_disk; }
}
