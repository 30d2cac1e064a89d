// Archives through the engine's C interface: "anonymize", "restore" and
// "extract" of arbitrary bytes under archive names. No call may crash or let
// an exception escape, and every archive the engine writes reads back with
// safe member names only.
#include "engine/formats/archive/archive.h"
#include "engine/interface/morvantel_engine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
    mvt_engine* fuzz_engine()
    {
        // Built on the first call and kept for all later inputs, with a fixed key and term list so
        // that every input meets the same setup.
        static mvt_engine* engine = [] {
            const std::string key(32, '\x5c');
            mvt_engine* e = mvt_create(key.data(), key.size(), nullptr, nullptr);
            const char* terms = R"([{"term":"Jean Dupont","type":"PERSON"}])";
            mvt_set_terms(e, terms, std::strlen(terms), nullptr);
            return e;
        }();
        return engine;
    }

    // Answers every picture with a text that contains the term given to the engine, so a
    // description also holds something to find. The size leaves out the closing NUL.
    std::int32_t describe(void*, const mvt_picture*, mvt_buffer* description)
    {
        static const char text[] = "Jean Dupont [x] et un chat";
        description->data = static_cast<unsigned char*>(mvt_alloc(sizeof text - 1));
        std::memcpy(description->data, text, sizeof text - 1);
        description->size = sizeof text - 1;
        return 1;
    }

    // Returns 1 only for an empty text and never touches the buffer.
    std::int32_t resolve(void*, const char*, std::uint64_t size, mvt_buffer*) { return size == 0 ? 1 : 0; }

    std::string_view text_of(const mvt_buffer& b)
    {
        return b.data ? std::string_view(reinterpret_cast<const char*>(b.data), b.size) : std::string_view();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes choose the request; the rest, possibly nothing, is the archive.
    if (size < 2)
        return 0;
    static const char* const operations[] = {"anonymize", "restore", "extract"};
    static const char* const names[] = {"a.zip", "a.tar", "a.tgz", "a", "A.TAR.GZ", "a.txt"};
    // The first byte serves three choices at once: 0x31 is 49, and 49 % 3 picks "restore", while
    // its bits 0x10 and 0x20 add "tags":false and the nested entry name.
    const char* operation = operations[data[0] % 3];
    const char* name = names[data[1] % 6];
    std::string request = std::string("{\"operation\":\"") + operation + "\",\"name\":\"" + name + "\"";
    request += data[0] & 0x10 ? ",\"tags\":false" : "";
    request += data[0] & 0x20 ? ",\"entry\":\"x.zip!doc.txt\"}" : ",\"entry\":\"doc.txt\"}";

    mvt_buffer result{}, output{}, error{};
    const std::int32_t ok = mvt_process(fuzz_engine(), request.c_str(), data + 2, size - 2, &describe, &resolve,
                                        nullptr, &result, &output, &error);
    // Only a result that reports a zip is read back, and "extract" is left out. An archive_error
    // here aborts, because the engine's own output has to be readable.
    if (ok == 1 && (data[0] % 3) != 2 && text_of(result).find("\"kind\":\"zip\"") != std::string_view::npos) {
        try {
            for (const auto& entry : morvantel::read_archive(morvantel::archive_zip, text_of(output), {}))
                if (!morvantel::is_safe_entry_name(entry.name))
                    std::abort();
        } catch (const morvantel::archive_error&) {
            std::abort();
        }
    }
    // Refusing the input is allowed, but not without an error text.
    if (ok != 1 && error.data == nullptr)
        std::abort();
    // Freed last, since the views made by text_of point into these buffers.
    mvt_free(&result);
    mvt_free(&output);
    mvt_free(&error);
    return 0;
}
