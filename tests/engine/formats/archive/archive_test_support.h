// Helpers shared by the archive tests: sample inputs, system zlib as the
// control codec, a private temporary folder and the external tools.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace archive_test
{
    // Compares long byte strings without printing them whole.
    inline ::testing::AssertionResult same_bytes(const std::string& a, const std::string& b)
    {
        if (a == b) return ::testing::AssertionSuccess();
        // When one string is a prefix of the other, i ends at the shorter length, which is then
        // reported as the first difference.
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                             << i;
    }

    inline std::string random_bytes(std::size_t n, std::uint32_t seed)
    {
        // The standard fixes the sequence of mt19937, so a seed gives the same bytes on each run
        // and a failure can be repeated.
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
        return s;
    }

    // Text with a small vocabulary, so that it compresses like prose.
    inline std::string words(std::size_t n, std::uint32_t seed)
    {
        static const char* vocabulary[] = {"the ", "records ", "of ", "protected ", "files ", "are ", "kept ",
                                           "in ", "a ", "vault, ", "and ", "each ", "value ", "becomes ", "tag. ",
                                           "Morvantel ", "<w:t>", "</w:t>", "\n", "2024-05-17 ", "Paris "};
        std::mt19937 rng(seed);
        std::string s;
        while (s.size() < n) s += vocabulary[rng() % (sizeof vocabulary / sizeof *vocabulary)];
        // The loop stops at or past n, so the last word is cut to give exactly n bytes; the text
        // may end inside a word or a tag.
        s.resize(n);
        return s;
    }

    // A mix of text, runs, random bytes and repeated structured records.
    inline std::string mixed(std::size_t n, std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::string s;
        // Each piece adds at least one byte, so the loop ends; the overshoot of the last one is
        // cut off below.
        while (s.size() < n) {
            switch (rng() % 4) {
                case 0: s += words(1 + rng() % 5000, rng()); break;
                case 1: s.append(1 + rng() % 3000, static_cast<char>(rng())); break;
                case 2: s += random_bytes(1 + rng() % 2000, rng()); break;
                default:
                    for (int i = 0, k = 1 + static_cast<int>(rng() % 200); i < k; ++i) {
                        // Values below 1000 leave two of the four bytes zero, which gives the
                        // records a repeating pattern.
                        std::uint32_t v = rng() % 1000;
                        s.append(reinterpret_cast<const char*>(&v), 4);
                        s += "\x01\x00\x02\x00";
                    }
            }
        }
        s.resize(n);
        return s;
    }

    // zlib's compressor: window_bits -15 for raw DEFLATE, 15 for zlib.
    inline std::string zlib_reference_compress(const std::string& in, int level, int window_bits,
                                               int strategy = Z_DEFAULT_STRATEGY,
                                               const std::string* dictionary = nullptr)
    {
        // Zeroed fields make zlib use its own allocator.
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK)
            throw std::runtime_error("deflateInit2");
        // The dictionary has to be set after the initialization and before the first call of
        // deflate.
        if (dictionary)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary->data()),
                                 static_cast<uInt>(dictionary->size()));
        // deflateBound covers the worst case for these settings, so a single call with Z_FINISH
        // can reach Z_STREAM_END.
        std::string out(deflateBound(&z, in.size()) + 16, '\0');
        // zlib's input pointer is not const in its plain declaration; deflate only reads through
        // it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    // zlib's decompressor; false when zlib refuses the stream.
    inline bool zlib_reference_inflate(const std::string& in, int window_bits, std::string& out)
    {
        z_stream z{};
        if (inflateInit2(&z, window_bits) != Z_OK) return false;
        out.clear();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        char buf[65536];
        int rc;
        // Goes on while input is left or the buffer came back full, since a full buffer may hide
        // more output. A truncated stream uses up its input without reaching Z_STREAM_END and so
        // gives false; out then keeps what was decoded up to there.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buf, sizeof buf - z.avail_out);
        } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        inflateEnd(&z);
        return rc == Z_STREAM_END;
    }

    // A fresh folder below MVT_TEST_TMP (or the system's), removed at the end.
    class temp_folder
    {
    public:
        temp_folder()
        {
            const char* base = std::getenv("MVT_TEST_TMP");
            // A variable that is set but empty counts as unset.
            std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
            // mkdtemp creates only the last folder of the path, so the parent must exist first.
            std::filesystem::create_directories(parent);
            std::string templ = (parent / "archive-XXXXXX").string();
            // mkdtemp replaces the XXXXXX inside the string itself, so templ holds the real name
            // only after the call.
            if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
            path_ = templ;
        }
        ~temp_folder()
        {
            // The overload with an error code does not report failures by throwing; an exception
            // leaving a destructor would end the program.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
        // A copy would remove the same folder a second time, while the other object still uses it.
        temp_folder(const temp_folder&) = delete;
        temp_folder& operator=(const temp_folder&) = delete;
        const std::filesystem::path& path() const { return path_; }
        // An absolute rel replaces the folder's path instead of being appended to it.
        std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    private:
        std::filesystem::path path_;
    };

    inline void write_file(const std::filesystem::path& p, const std::string& bytes)
    {
        std::filesystem::create_directories(p.parent_path());
        // Replaces a file that already exists. Binary mode here and in read_file keeps the bytes
        // unchanged.
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A file that cannot be opened gives an empty string, the same as an empty file.
    inline std::string read_file(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    inline bool have_tool(const std::string& name)
    {
        // The name goes into the shell line as it stands, so it must be a plain command name.
        return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
    }

    // Runs a fixed command line; gives its exit status and its output.
    inline int run(const std::string& command, std::string* output = nullptr)
    {
        // The redirection binds to the last command of the line, so in a pipeline the errors of
        // earlier commands are not collected.
        FILE* p = popen((command + " 2>&1").c_str(), "r");
        if (!p) return -1;
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        // The output is read to its end first, so the command cannot block on a full pipe while
        // pclose waits for it.
        const int status = pclose(p);
        if (output) *output = text;
        // -1 also stands for a command ended by a signal; real exit statuses run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Keeps spaces and shell characters of a path literal in a command for run. The path must not
    // contain a single quote, which would end the quoting.
    inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
}
