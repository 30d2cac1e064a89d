// Fuzzes the reading of Office packages under small limits: the content
// types, the main part, the relationships of every part and the walk that
// drops unreachable parts must end without anything but dlib::error
// escaping, and a package that reads must be written and read back to the
// same parts.
#include "engine/formats/office/ooxml_package.h"

#include "engine/formats/markup/html_tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "ooxml_package fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dlib::zip_limits limits;
    limits.largest_member = 1 << 20;
    limits.total = 4 << 20;
    limits.member_count = 256;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        dlib::ooxml_package package(bytes, limits);
        if (package.order().size() != package.parts().size())
            fail("order and parts disagree");
        for (const auto& [folded, record] : package.parts()) {
            if (dlib::lower_ascii(record.name) != folded)
                fail("a part is not stored under its folded name");
            (void)package.content_type_of(record.name);
            try {
                (void)package.relationships_of(record.name);
            } catch (const dlib::xml_error&) {
            }
        }
        (void)package.kind();
        try {
            (void)package.drop_unreachable_parts();
        } catch (const dlib::xml_error&) {
        }
        const std::string written = package.write(6);
        dlib::ooxml_package back(written, dlib::zip_limits());
        if (back.parts().size() != package.parts().size() && back.parts().size() != package.parts().size() + 1)
            fail("the written package lost parts");
        for (const auto& [folded, record] : package.parts()) {
            if (folded == "[content_types].xml")
                continue;
            if (!back.contains(folded) || back.part(record.name) != record.data)
                fail("a part changed through writing");
        }
    } catch (const dlib::error&) {
    }
    return 0;
}
