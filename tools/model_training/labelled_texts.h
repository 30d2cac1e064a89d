// The labelled texts of make_training_data.py: one record a line,
// "lang<TAB>spans<TAB>text", spans "begin-end-LABEL" joined by ";" (UTF-8
// byte offsets), the text with \\, \n and \t escaped.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace model_training
{
    // A half-open byte range in the unescaped text of its record, not in the line as the file
    // holds it.
    struct labelled_span
    {
        std::uint64_t begin = 0, end = 0;
        std::string label;
    };

    struct labelled_text
    {
        std::string lang;
        std::string text;
        std::vector<labelled_span> spans;
    };

    // A record too long for a synthetic text is a damaged file.
    constexpr std::size_t longest_record = 1 << 16;

    // A backslash before any character other than n or t simply drops out, which also turns a
    // doubled one into a single one. A lone backslash at the very end is kept.
    inline std::string unescape(const std::string& s)
    {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                out += s[i];
                continue;
            }
            // Stepping over the escaped character keeps it from being read again: an escaped
            // backslash followed by n gives a backslash and an n, not a newline.
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        return out;
    }

    // All or nothing: the first damaged record throws, and the records read before it are lost
    // with the local vector. An empty line counts as damaged, for it has no tabs.
    inline std::vector<labelled_text> read_labelled_texts(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("read_labelled_texts: cannot open " + path);
        std::vector<labelled_text> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() > longest_record)
                throw std::runtime_error("read_labelled_texts: a record of " + path + " is too long");
            // Without a first tab b takes npos from a, so the one check below covers both missing
            // tabs.
            const std::size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
            if (b == std::string::npos)
                throw std::runtime_error("read_labelled_texts: a record of " + path + " has no text");
            labelled_text r;
            r.lang = line.substr(0, a);
            // Unescaped before the spans are read, because their ends are checked against the size
            // of the final text.
            r.text = unescape(line.substr(b + 1));
            const std::string spans = line.substr(a + 1, b - a - 1);
            std::size_t p = 0;
            // With "0-4-PER;9-12-LOC" the first round ends at q = 7 and goes on at p = 8; the
            // second finds no ";", takes q = 16, and p = 17 ends the loop. An empty field gives no
            // spans.
            while (p < spans.size()) {
                std::size_t q = spans.find(';', p);
                if (q == std::string::npos)
                    q = spans.size();
                const std::string s = spans.substr(p, q - p);
                // Without any dash d1 + 1 wraps round to 0 and the second search fails too, so
                // testing d2 is enough. Later dashes belong to the label: "0-4-A-B" has the label
                // "A-B".
                const std::size_t d1 = s.find('-'), d2 = s.find('-', d1 + 1);
                if (d2 == std::string::npos)
                    throw std::runtime_error("read_labelled_texts: a span of " + path + " is damaged");
                // A bound that doesn't start with a number makes std::stoull throw
                // std::invalid_argument, which a handler for std::runtime_error doesn't catch.
                labelled_span span{std::stoull(s.substr(0, d1)), std::stoull(s.substr(d1 + 1, d2 - d1 - 1)),
                                   s.substr(d2 + 1)};
                // Empty and reversed spans are refused; an end equal to the text size is allowed,
                // as the end is exclusive.
                if (span.begin >= span.end || span.end > r.text.size())
                    throw std::runtime_error("read_labelled_texts: a span of " + path + " is out of its text");
                r.spans.push_back(std::move(span));
                p = q + 1;
            }
            out.push_back(std::move(r));
        }
        return out;
    }

    // The sentences of a hand-written file ("lang<TAB>sentence" lines, "#"
    // comments), each without its "[P|...]", "[O|...]", "[L|...]" and
    // "[A|...]" marks.
    inline std::vector<std::string> read_marked_sentences(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("read_marked_sentences: cannot open " + path);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab = line.find('\t');
            std::string text;
            // A line without a tab is taken whole, from its first character.
            for (std::size_t i = tab == std::string::npos ? 0 : tab + 1; i < line.size(); ++i) {
                if (line[i] == '[' && i + 2 < line.size() && line[i + 2] == '|' &&
                    std::string_view("POLA").find(line[i + 1]) != std::string_view::npos) {
                    // For "[P|Anna] left" close is 7, so the 7 - 0 - 3 = 4 bytes from index 3 are
                    // kept, and the loop's own step then passes the bracket. A mark that is never
                    // closed falls through and is copied as plain text.
                    const std::size_t close = line.find(']', i);
                    if (close != std::string::npos) {
                        text.append(line, i + 3, close - i - 3);
                        i = close;
                        continue;
                    }
                }
                text += line[i];
            }
            out.push_back(text);
        }
        return out;
    }
}
