// Reads any input with the standard limits. An accepted document is written
// out and read again: the text must read back, and writing what was read
// back must give the same text again (the first round may still change it,
// since invalid UTF-8 is repaired and -0 without integer form reads back as
// the integer 0). The indented form must read back to the same value.
#include "foundation/json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    using morvantel::json;

    [[noreturn]] void fail(const char* what, const std::string& text)
    {
        std::fprintf(stderr, "json fuzzer: %s\n%s\n", what, text.c_str());
        std::abort();
    }

    json read_back(const std::string& text, const char* what)
    {
        json value;
        std::string error;
        if (!json::parse(text, value, &error, morvantel::json_max_depth, morvantel::json_max_values))
            fail((std::string(what) + " does not read back: " + error).c_str(), text);
        return value;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    json value;
    std::string error;
    if (!json::parse(text, value, &error, morvantel::json_max_depth, morvantel::json_max_values)) {
        if (error.find(" at offset ") == std::string::npos) fail("error without offset", error);
        if (!value.is_null()) fail("a failed reading changed the destination", value.dump());
        return 0;
    }

    const std::string first = value.dump();
    const std::string second = read_back(first, "compact text").dump();
    const std::string third = read_back(second, "second compact text").dump();
    if (third != second) fail("compact text is not stable", second + "\n" + third);

    const std::string indented = value.dump_indented(2);
    if (read_back(indented, "indented text").dump() != second) fail("indented text reads back differently", indented);

    const json copy = value;
    if (copy.dump() != first) fail("a copy writes differently", first);
    return 0;
}
