#include "setup/payload_staging.h"

#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "clients/common/text_table.h"
#include "setup/zip_reader.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        constexpr std::uint64_t empty_archive_size = 22;

        bool write_all(int fd, const unsigned char* data, std::size_t length)
        {
            while (length > 0)
            {
                ssize_t n = ::write(fd, data, std::min(length, staged_write_piece));
                if (n <= 0) return false;
                data += n;
                length -= std::size_t(n);
            }
            return true;
        }

        int create_replacing(const std::string& path)
        {
            ::unlink(path.c_str());
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        }

        bool invalid_name(const std::string& name)
        {
            return (name.size() >= 2 && name.find("..") != std::string::npos) || name.empty() || name[0] == '\\' ||
                   name.find(':') != std::string::npos;
        }
    }

    std::uint64_t elf_image_size(const unsigned char* bytes, std::uint64_t size)
    {
        if (size < sizeof(Elf64_Ehdr) || std::memcmp(bytes, ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
            return 0;
        Elf64_Ehdr h;
        std::memcpy(&h, bytes, sizeof h);
        std::uint64_t end = h.e_ehsize;
        if (h.e_shoff > 0) end = std::max<std::uint64_t>(end, h.e_shoff + std::uint64_t(h.e_shnum) * h.e_shentsize);
        if (h.e_phoff > 0) end = std::max<std::uint64_t>(end, h.e_phoff + std::uint64_t(h.e_phnum) * h.e_phentsize);
        return end <= size ? end : 0;
    }

    payload_view map_payload(const std::string& path)
    {
        payload_view v;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return v;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
        {
            void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED)
            {
                auto* bytes = static_cast<const unsigned char*>(p);
                std::uint64_t size = std::uint64_t(st.st_size);
                std::uint64_t program = elf_image_size(bytes, size);
                if (program > 0 && size - program >= empty_archive_size)
                {
                    v.bytes = bytes;
                    v.size = size;
                    v.program_size = program;
                }
                else
                {
                    ::munmap(p, std::size_t(st.st_size));
                }
            }
        }
        ::close(fd);
        return v;
    }

    payload_view payload_bytes()
    {
        static std::once_flag once;
        static payload_view view;
        std::call_once(once, [] { view = map_payload("/proc/self/exe"); });
        return view;
    }

    std::uint64_t payload_size()
    {
        auto p = payload_bytes();
        if (!p.bytes) return 0;
        zip_archive archive;
        std::string error;
        return zip_open(archive, p.bytes, p.size, error) ? zip_total_size(archive) : 0;
    }

    staged_files::~staged_files()
    {
        if (replaced) return;
        for (const auto& e : entries)
            if (!e.staged.empty()) ::unlink(e.staged.c_str());
    }

    std::string staged_files::add_staged(const std::string& target)
    {
        create_folders(parent_folder(target));
        entry e;
        e.target = target;
        e.staged = target + ".new";
        entries.push_back(e);
        return entries.back().staged;
    }

    bool staged_files::write(const std::string& target, const staged_producer& producer, std::string& error)
    {
        std::string staged = add_staged(target);
        int fd = create_replacing(staged);
        if (fd < 0)
        {
            error = with_last_error("cannot create " + staged);
            return false;
        }
        bool ok = producer([fd](const unsigned char* data, std::size_t length) { return write_all(fd, data, length); },
                           error);
        if (ok && ::fsync(fd) != 0)
        {
            error = with_last_error("cannot write " + staged);
            ok = false;
        }
        ::close(fd);
        if (!ok && error.empty()) error = "cannot write " + staged + " (disk full?)";
        return ok;
    }

    std::vector<std::string> staged_files::installed_targets() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (!e.remove_only) out.push_back(e.target);
        return out;
    }

    bool stage_archive(const payload_view& payload, const std::string& folder, staged_files& staged,
                       const setup_progress& progress, std::string& error)
    {
        if (!payload.bytes)
        {
            error = "this program has no payload";
            return false;
        }
        zip_archive archive;
        if (!zip_open(archive, payload.bytes, payload.size, error)) return false;
        std::uint64_t total = zip_total_size(archive), done = 0;
        for (const auto& member : archive.members)
        {
            // The names are checked in the system's other separator so one rule covers both.
            std::string name = member.name;
            std::replace(name.begin(), name.end(), '/', '\\');
            if (invalid_name(name))
            {
                error = "invalid path in the payload: " + member.name;
                return false;
            }
            std::string target = join_path(folder, member.name);
            if (member.name.ends_with("/"))
            {
                create_folders(target);
                continue;
            }
            if (progress)
            {
                std::string text = lookup_text("step_files");
                fill_placeholders(text, "f", file_name_of(target));
                progress(total == 0 ? 0 : int(done * 1000 / total), text, true);
            }
            if (!staged.write(target, [&](const staged_sink& sink, std::string& e) {
                    return zip_extract(archive, member, sink, e);
                }, error))
                return false;
            // Programs keep the execute bits the archive gives them; nothing else is taken from it.
            if (member.unix_mode & 0111) ::chmod(staged.entries.back().staged.c_str(), 0755);
            done += member.size;
        }
        return true;
    }

    bool stage_payload(const std::string& folder, staged_files& staged, const setup_progress& progress,
                       std::string& error)
    {
        return stage_archive(payload_bytes(), folder, staged, progress, error);
    }

    bool copy_installer_file(int fd, const std::string& destination, std::uint64_t length, std::string& error)
    {
        if (::lseek(fd, 0, SEEK_SET) != 0)
        {
            error = with_last_error("cannot read the file of the installer");
            return false;
        }
        int out = create_replacing(destination);
        if (out < 0)
        {
            error = with_last_error("cannot write the uninstaller");
            return false;
        }
        std::vector<unsigned char> buffer(copy_buffer_size);
        std::uint64_t left = length;
        bool ok = true;
        for (;;)
        {
            std::size_t want = length == 0 ? buffer.size() : std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            if (want == 0) break;
            ssize_t n = ::read(fd, buffer.data(), want);
            if (n < 0)
            {
                error = with_last_error("cannot read the file of the installer");
                ok = false;
                break;
            }
            if (n == 0) break;
            if (!write_all(out, buffer.data(), std::size_t(n)))
            {
                error = with_last_error("cannot write the uninstaller");
                ok = false;
                break;
            }
            left -= std::uint64_t(n);
        }
        if (ok && ::fsync(out) != 0)
        {
            error = with_last_error("cannot write the uninstaller");
            ok = false;
        }
        ::close(out);
        if (!ok) ::unlink(destination.c_str());
        return ok;
    }

    bool write_uninstaller(const std::string& programs_folder, staged_files& staged, std::string& error)
    {
        std::string destination = join_path(programs_folder, uninstaller_name);
        if (module_path() == destination) return true;
        int fd = held_installer_file();
        if (fd < 0)
        {
            if (error.empty()) error = held_installer_error();
            return false;
        }
        std::string path = staged.add_staged(destination);
        // The uninstaller is the program without the archive appended to it.
        auto payload = payload_bytes();
        if (!copy_installer_file(fd, path, payload.bytes ? payload.program_size : 0, error)) return false;
        ::chmod(path.c_str(), 0755);
        return true;
    }
}
