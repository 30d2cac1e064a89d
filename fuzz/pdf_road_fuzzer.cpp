// PDF documents through the engine's C interface: "anonymize" and
// "restore" of arbitrary bytes under a .pdf name, with tags or
// substitutes and a picture describer. No call may crash or let an
// exception escape; a failure always comes with its error text, and every
// protected document the engine writes opens again as a PDF.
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
        static mvt_engine* engine = [] {
            const std::string key(32, '\x5c');
            mvt_engine* e = mvt_create(key.data(), key.size(), nullptr, nullptr);
            const char* terms = R"([{"term":"Jean Dupont","type":"PERSON"}])";
            mvt_set_terms(e, terms, std::strlen(terms), nullptr);
            return e;
        }();
        return engine;
    }

    std::int32_t describe(void*, const mvt_picture*, mvt_buffer* description)
    {
        static const char text[] = "Jean Dupont devant un mur gris";
        description->data = static_cast<unsigned char*>(mvt_alloc(sizeof text - 1));
        std::memcpy(description->data, text, sizeof text - 1);
        description->size = sizeof text - 1;
        return 1;
    }

    std::int32_t resolve(void*, const char*, std::uint64_t, mvt_buffer*) { return 0; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool restore = (data[0] & 1) != 0;
    std::string request = std::string("{\"operation\":\"") + (restore ? "restore" : "anonymize") + "\",\"name\":\"d.pdf\"";
    request += data[0] & 2 ? ",\"tags\":false}" : "}";
    mvt_buffer result{}, output{}, error{};
    const std::int32_t ok = mvt_process(fuzz_engine(), request.c_str(), data + 1, size - 1, &describe, &resolve, nullptr,
                                        &result, &output, &error);
    if (ok != 1 && error.data == nullptr)
        std::abort();
    if (ok == 1 && !restore) {
        // What the engine wrote must read again, and protect again.
        mvt_buffer again_result{}, again_output{}, again_error{};
        const std::int32_t again = mvt_process(fuzz_engine(), "{\"operation\":\"anonymize\",\"name\":\"d.pdf\"}", output.data,
                                               output.size, &describe, &resolve, nullptr, &again_result, &again_output,
                                               &again_error);
        if (again != 1)
            std::abort();
        mvt_free(&again_result);
        mvt_free(&again_output);
        mvt_free(&again_error);
    }
    mvt_free(&result);
    mvt_free(&output);
    mvt_free(&error);
    return 0;
}
