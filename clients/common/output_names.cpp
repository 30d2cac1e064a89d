/*
 * Works out names for output files and puts bytes on disk under them. The name functions share
 * extension_of, so a suffix or number lands before the same extension that the kind checks see.
 * free_name_in_folder only looks and reserves nothing, so whoever creates the file must still do
 * so exclusively, as write_new_file does. replace_safely builds on write_new_file: the bytes are
 * complete and flushed under a temporary name before they take over the original's name.
 */
#include "clients/common/output_names.h"

#include "clients/common/file_kinds.h"
#include "clients/common/text_table.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"
#include "platform/windowing/windowing.h"

#include <cstdlib>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        bool exists_at(const std::string& path)
        {
            // lstat does not follow links, so a symbolic link whose target is gone still counts as
            // a taken name.
            struct stat info{};
            return ::lstat(path.c_str(), &info) == 0;
        }

        bool extension_byte(unsigned char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        }

        // Deletes a file, trying again while it fails for another reason
        // than its absence.
        void remove_with_retries(const std::string& path)
        {
            // Ten tries 200 ms apart give up after about two seconds, leaving the file in place
            // without an error.
            for (int i = 0; i < replace_tries; ++i) {
                if (::unlink(path.c_str()) == 0 || errno == ENOENT)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(replace_retry_ms));
            }
        }
    }

    std::string extension_of(std::string_view name)
    {
        const std::size_t slash = name.find_last_of("/\\");
        std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
        for (char& c : last)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // Needs something before ".tar.gz"; a file named just that falls through and yields ".gz".
        if (last.size() > 7 && last.ends_with(".tar.gz"))
            return ".tar.gz";
        const std::size_t dot = last.rfind('.');
        // A leading dot marks a hidden name, not an extension, so ".profile" has none; neither has
        // "name." or a tail of more than 16 characters after the dot.
        if (dot == std::string::npos || dot == 0 || dot + 1 == last.size() || last.size() - dot - 1 > 16)
            return "";
        for (std::size_t i = dot + 1; i < last.size(); ++i)
            if (!extension_byte(static_cast<unsigned char>(last[i])))
                return "";
        return last.substr(dot);
    }

    std::string suffixed_name(std::string_view original, std::string_view new_name, std::string_view suffix)
    {
        // When new_name is the original plus something, the suffix goes before the original's
        // extension: "a.docx" and "a.docx.txt" with suffix "x" give "a (x).docx.txt". Otherwise it
        // goes into new_name itself: "b.pdf" gives "b (x).pdf".
        const bool extends = new_name.starts_with(original);
        const std::string_view base = extends ? original : new_name;
        const std::string_view rest = extends ? new_name.substr(original.size()) : std::string_view();
        const std::size_t n = extension_of(base).size();
        const std::string_view stem = base.substr(0, base.size() - n);
        std::string out(stem);
        out += " (";
        out += suffix;
        out += ')';
        out += base.substr(base.size() - n);
        out += rest;
        return out;
    }

    std::string strip_copy_suffix(std::string_view name)
    {
        const std::string ext = extension_of(name);
        const std::string_view stem = name.substr(0, name.size() - ext.size());
        std::size_t end = stem.size();
        if (stem.size() > 1) {
            const std::size_t p = stem.rfind(" (");
            // At least one digit must stand between the parentheses, so " ()" is not taken for a
            // number.
            if (p != std::string_view::npos && p + 3 < stem.size() && stem.back() == ')') {
                bool digits = true;
                for (std::size_t i = p + 2; i + 1 < stem.size(); ++i)
                    digits = digits && stem[i] >= '0' && stem[i] <= '9';
                if (digits)
                    end = p;
            }
        }
        // The number is dropped only together with a suffix: with the text "x", "a (x) (2).pdf"
        // becomes "a.pdf", but "a (2).pdf" comes back unchanged. The size test keeps the stem from
        // becoming empty.
        for (const std::string& text : texts_in_all_languages("suffix_anonymized")) {
            const std::string pattern = " (" + text + ")";
            if (pattern.size() < end && stem.substr(end - pattern.size(), pattern.size()) == pattern)
                return std::string(stem.substr(0, end - pattern.size())) + ext;
        }
        return std::string(name);
    }

    std::string free_name_in_folder(std::string_view folder, std::string_view name)
    {
        if (!exists_at(join_path(folder, name)))
            return std::string(name);
        std::string ext = extension_of(name);
        // A text file named after a picture keeps both extensions together: a taken "scan.png.txt"
        // becomes "scan (2).png.txt".
        if (ext == ".txt" && file_kind(name.substr(0, name.size() - 4)) == 2)
            ext = extension_of(name.substr(0, name.size() - 4)) + ".txt";
        const std::string_view stem = name.substr(0, name.size() - ext.size());
        for (int n = 2; n <= highest_name_number; ++n) {
            std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + ext;
            if (!exists_at(join_path(folder, candidate)))
                return candidate;
        }
        // With every number taken the name itself comes back, and an exclusive create then fails
        // on it.
        return std::string(name);
    }

    std::string leaf_name(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }

    std::string full_path(std::string_view path)
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
        if (error || absolute.empty())
            return std::string(path);
        // Normalizing works on the text alone, so ".." is resolved without looking at symbolic
        // links, and the file need not exist.
        return absolute.lexically_normal().string();
    }

    bool write_new_file(const std::string& path, std::string_view bytes, bool hidden, int& error_out)
    {
        // O_EXCL makes an existing name fail here, before the clean-up below, so the unlink only
        // meets a file this call created.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, hidden ? 0600 : 0666);
        if (fd < 0) {
            error_out = errno;
            return false;
        }
        int failure = 0;
        std::size_t done = 0;
        while (failure == 0 && done < bytes.size()) {
            const std::size_t piece = std::min(output_write_piece, bytes.size() - done);
            const ssize_t written = ::write(fd, bytes.data() + done, piece);
            if (written < 0 && errno == EINTR)
                continue;
            // A write that returns 0 becomes EIO; otherwise the loop would never end.
            if (written <= 0)
                failure = written < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(written);
        }
        if (failure == 0 && ::fsync(fd) != 0)
            failure = errno;
        // The descriptor is closed after a failure too, but the first error is the one reported.
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure != 0) {
            ::unlink(path.c_str());
            error_out = failure;
            return false;
        }
        return true;
    }

    bool replace_safely(const std::string& path, std::string_view bytes, int& error_out)
    {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        // Both helper names lie in the original's folder, since link and rename work only within
        // one file system.
        const std::string stem = join_path(folder, "~morvantel-" + random_hex(8));
        const std::string tmp = stem + ".tmp";
        const std::string bak = stem + ".bak";

        struct stat original{};
        // The file must exist: its mode is needed below, and this function never creates a new
        // one.
        if (::stat(path.c_str(), &original) != 0) {
            error_out = errno;
            return false;
        }
        if (!write_new_file(tmp, bytes, true, error_out))
            return false;
        // The new content keeps the access of the file it replaces.
        ::chmod(tmp.c_str(), original.st_mode & 07777);

        int kept = 0;
        bool replaced = false;
        for (int i = 0; i < replace_tries && !replaced; ++i) {
            // The backup is a second name of the original, made only when
            // that name is free, and kept until the new content has taken
            // the original's name in one step.
            if (::link(path.c_str(), bak.c_str()) != 0) {
                // Nothing to undo here. When the rename fails instead, the backup link is removed
                // so that the next try can make it again.
                kept = errno;
            } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
                kept = errno;
                ::unlink(bak.c_str());
            } else {
                replaced = true;
                break;
            }
            // Only errors that may pass with time are tried again; others, such as EACCES, end the
            // loop at once.
            if (kept != EBUSY && kept != ETXTBSY && kept != EAGAIN)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(replace_retry_ms));
        }
        if (!replaced) {
            remove_with_retries(tmp);
            error_out = kept;
            return false;
        }
        // The new content is already in place, so a backup that cannot be removed does not turn
        // the result into a failure.
        remove_with_retries(bak);
        return true;
    }

    std::string choose_output(const std::u16string& title, std::string_view suggested_name)
    {
        platform::windowing::path_request request;
        request.title = to_utf8(title);
        request.suggested_name = std::string(suggested_name);
        // A HOME that is not an absolute path is ignored, and the request keeps its default start
        // folder.
        if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
            const std::string documents = join_path(home, "Documents");
            request.start_folder = is_directory(documents) ? documents : std::string(home);
        }
        return platform::windowing::current_backend().choose_path(request);
    }
}
