// Fuzzes the gzip reader with an output limit picked by the first byte.
// A stream that decodes must decode again under a limit of exactly its
// output, and fail under one byte less. Only morvantel::archive_error may
// escape.
#include "engine/formats/archive/gzip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    bool decodes(std::string_view in, std::size_t limit, std::string& out)
    {
        try {
            out = morvantel::gzip_decompress(in, limit);
        } catch (const morvantel::archive_error&) {
            return false;
        }
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::size_t limit = std::size_t{1} << (data[0] % 21);
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string out;
    if (!decodes(in, limit, out)) return 0;
    if (out.size() > limit) std::abort();

    std::string again;
    if (!decodes(in, out.size(), again) || again != out) std::abort();
    // Empty members make no output, so only a non-empty output can exceed a
    // smaller limit.
    if (!out.empty() && decodes(in, out.size() - 1, again)) std::abort();
    return 0;
}
