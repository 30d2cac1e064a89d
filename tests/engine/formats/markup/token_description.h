// The token lists of the XML and HTML tokenizers as one line of text, for
// table-driven tests, and the check that tokens cover their input.
#pragma once

#include "engine/formats/markup/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace markup_testing
{
    // "kind[begin,end)name" per token, attributes as "name=value".
    inline std::string describe(std::string_view text, const std::vector<dlib::xml_token>& tokens)
    {
        static const char* const kinds[] = {"start", "end", "empty", "text", "cdata", "comment", "pi", "decl"};
        std::string out;
        for (const auto& t : tokens) {
            out += std::string(kinds[static_cast<int>(t.kind)]) + "[" + std::to_string(t.begin) + "," +
                   std::to_string(t.end) + ")" + t.name;
            for (const auto& a : t.attributes)
                out += " " + a.name + "=" + std::string(text.substr(a.value_begin, a.value_end - a.value_begin));
            out += ";";
        }
        return out;
    }

    // Each token begins where the previous one ends; the last ends the text.
    inline void expect_cover(std::string_view text, const std::vector<dlib::xml_token>& tokens)
    {
        std::uint64_t at = 0;
        for (const auto& t : tokens) {
            EXPECT_EQ(t.begin, at) << text;
            at = t.end;
        }
        EXPECT_EQ(at, text.size()) << text;
    }
}
