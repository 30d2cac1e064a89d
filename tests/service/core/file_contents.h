// Whole files as byte texts, for the tests that look at what was written,
// and the count of a piece in such a text (lines of a log).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace morvantel::testing
{
    inline std::string read_all(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    inline void write_all(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // How many times the piece occurs in the text, overlaps counted.
    inline std::size_t occurrences(std::string_view text, std::string_view piece)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }
}
