// Helpers shared by the text-format tests: byte strings from hex, running a
// reference tool, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace textfmt_test
{
    // Characters that are not hex digits are skipped, so digits may be grouped with spaces. A
    // digit left without a partner at the end is dropped: "4a b" gives the single byte 4A.
    inline std::string bytes_of_hex(std::string_view hex)
    {
        std::string out;
        // -1 means that no high digit is waiting.
        int nibble = -1;
        for (const char c : hex) {
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else
                continue;
            if (nibble < 0) {
                nibble = v;
            } else {
                out.push_back(static_cast<char>(nibble * 16 + v));
                nibble = -1;
            }
        }
        return out;
    }

    // Lowercase digits match the output of Python's bytes.hex(), which tests compare with this
    // directly.
    inline std::string hex_of(std::string_view bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (const char c : bytes) {
            // Where char is signed, E9 would be -23 and the shift would give a negative index.
            const auto b = static_cast<unsigned char>(c);
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }

    // Runs a shell command; gives its standard output, and false in ok when
    // it could not run or ended with a failure.
    inline std::string run_command(const std::string& command, bool& ok)
    {
        std::string out;
        ok = false;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return out;
        char buffer[4096];
        std::size_t got;
        // The pipe is read to its end before pclose, since a command blocked on a full pipe would
        // not finish.
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        // The wait status is 0 only after a normal exit with code 0.
        ok = pclose(pipe) == 0;
        return out;
    }

    // The answer is the shell's exit status; the output is discarded.
    inline bool have_tool(const std::string& tool)
    {
        bool ok;
        run_command("command -v " + tool + " >/dev/null 2>&1", ok);
        return ok;
    }

    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string.
    inline std::string read_file(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Replaces what the file held; the stream is flushed and closed on return.
    inline void write_file(const std::filesystem::path& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A fresh folder below MVT_TEST_TMP (or the system's), removed at the end.
    class scratch_folder
    {
    public:
        scratch_folder()
        {
            // An empty variable counts as unset.
            const char* base = std::getenv("MVT_TEST_TMP");
            std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
            std::filesystem::create_directories(parent);
            std::string templ = (parent / "textfmt-XXXXXX").string();
            // mkdtemp creates the folder and writes its final name over the six X characters, so
            // it needs a writable buffer.
            if (!mkdtemp(templ.data()))
                std::abort();
            path_ = templ;
        }
        ~scratch_folder()
        {
            // The overload with an error code does not throw for a failed removal, which would end
            // the program in a destructor.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
        // A copy would remove the same folder a second time.
        scratch_folder(const scratch_folder&) = delete;
        scratch_folder& operator=(const scratch_folder&) = delete;

        // The name must be relative, because an absolute one would replace the folder.
        std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
        const std::filesystem::path& path() const { return path_; }

    private:
        std::filesystem::path path_;
    };
}
