#include "foundation/program_version.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        bool read_at(int fd, void* out, std::size_t n, std::uint64_t offset)
        {
            return ::pread(fd, out, n, off_t(offset)) == ssize_t(n);
        }

        // The version text's first three numbers joined by dots.
        std::string three_numbers(const std::string& text)
        {
            std::string out;
            int parts = 0;
            std::size_t i = 0;
            while (parts < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9')
            {
                std::size_t start = i;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5) ++i;
                out += (parts ? "." : "") + text.substr(start, i - start);
                ++parts;
                if (i < text.size() && text[i] == '.') ++i;
                else break;
            }
            return parts == 3 ? out : std::string();
        }
    }

    std::string program_version(const std::string& path)
    {
        platform::file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) return {};
        Elf64_Ehdr header{};
        if (!read_at(fd.get(), &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
            header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
            header.e_shnum == 0 || header.e_shnum > section_count_limit || header.e_shstrndx >= header.e_shnum)
            return {};
        Elf64_Shdr names{};
        if (!read_at(fd.get(), &names, sizeof names, header.e_shoff + std::uint64_t(header.e_shstrndx) * sizeof names))
            return {};
        const std::string wanted = version_section_name;
        for (std::uint32_t i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr section{};
            if (!read_at(fd.get(), &section, sizeof section, header.e_shoff + std::uint64_t(i) * sizeof section))
                return {};
            if (section.sh_name >= names.sh_size) continue;
            char name[32] = {};
            std::uint64_t room = std::min<std::uint64_t>(sizeof name - 1, names.sh_size - section.sh_name);
            if (::pread(fd.get(), name, room, off_t(names.sh_offset + section.sh_name)) <= 0) continue;
            if (wanted != name) continue;
            if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > version_section_limit)
                return {};
            std::string text(section.sh_size, '\0');
            if (!read_at(fd.get(), text.data(), text.size(), section.sh_offset)) return {};
            return three_numbers(text);
        }
        return {};
    }
}
