// Fuzzes the DEFLATE and zlib decoders. The first input byte picks the
// output limit, the rest is the stream, decoded both as raw DEFLATE and as
// a zlib stream. Only dlib::deflate_error may escape the decoders.
#include "engine/formats/archive/inflate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Limits from 0 to 2^20, so that both the limit checks and long outputs
    // are reached.
    const std::size_t limit = data[0] == 0xFF ? 0 : std::size_t{1} << (data[0] % 21);
    const auto* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    std::string out;
    std::size_t consumed = 0;
    try {
        dlib::inflate_raw(stream, length, limit, &consumed, out);
        if (consumed > length) std::abort();
    } catch (const dlib::deflate_error&) {
    }
    if (out.size() > limit) std::abort();

    auto [partial, ok] = dlib::try_inflate_raw(std::string_view(stream, length), limit);
    if (partial.size() > limit) std::abort();
    // The lenient form decodes the same bytes as the strict one.
    if (ok && partial != out) std::abort();

    try {
        const std::string z = dlib::zlib_decompress(std::string_view(stream, length), limit);
        if (z.size() > limit) std::abort();
    } catch (const dlib::deflate_error&) {
    }
    return 0;
}
