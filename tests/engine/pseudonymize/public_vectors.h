// Reads the public test vectors of the shared test data (vectors.md): the
// NIST FF1 samples and the Crypto-PAn sample trace. Tests skip when the file
// is absent.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vectors_test
{
    inline std::string vectors_text()
    {
        std::ifstream in(std::string(MVT_TESTDATA_DIR) + "/vectors.md");
        if (!in) return {};
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The text of the section that starts with the heading holding title.
    inline std::string section(const std::string& text, const std::string& title)
    {
        const auto at = text.find("## " + title);
        if (at == std::string::npos) return {};
        const auto end = text.find("\n## ", at + 3);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    // The cells of every table row of a section that is not a header or rule.
    inline std::vector<std::vector<std::string>> table_rows(const std::string& sec)
    {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(sec);
        std::string line;
        bool header_seen = false;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] != '|') continue;
            if (!header_seen) {
                header_seen = true;
                continue;
            }
            if (line.find("---") != std::string::npos) continue;
            std::vector<std::string> cells;
            std::size_t pos = 1;
            while (pos < line.size()) {
                const auto bar = line.find('|', pos);
                if (bar == std::string::npos) break;
                std::string cell = line.substr(pos, bar - pos);
                const auto b = cell.find_first_not_of(' ');
                const auto e = cell.find_last_not_of(' ');
                cells.push_back(b == std::string::npos ? std::string() : cell.substr(b, e - b + 1));
                pos = bar + 1;
            }
            rows.push_back(cells);
        }
        return rows;
    }

    // The first group of the pattern in the text, or an empty text.
    inline std::string find(const std::string& text, const std::string& pattern)
    {
        std::smatch m;
        return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
    }
}
