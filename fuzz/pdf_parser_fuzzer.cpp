// Fuzzes the PDF syntax parser: every value of the input is read in turn,
// with and without references, under a document counter. The cursor must
// stay within the bytes and move on every value; only dlib::pdf_error may
// escape, and then only with one of the parser's messages.
#include "engine/formats/pdf/pdf_parser.h"

#include "engine/interface/engine_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
    bool known_message(const char* m)
    {
        for (const char* k : {"PDF: nesting too deep", "PDF: unexpected end of data",
                              "PDF: the document holds too many objects", "PDF: unterminated dictionary",
                              "PDF: dictionary too large", "PDF: unterminated array", "PDF: array too large"})
            if (std::strcmp(m, k) == 0) return true;
        return false;
    }

    void read_all(std::string_view bytes, bool references)
    {
        std::uint64_t counter = 0;
        dlib::pdf_impl::pdf_parser parser(bytes, 0, &counter);
        for (;;) {
            parser.skip_space();
            if (parser.at_end()) return;
            const std::uint64_t before = parser.pos;
            try {
                parser.parse_object(references, 0);
            } catch (const dlib::pdf_error& e) {
                if (!known_message(e.what())) std::abort();
                return;
            }
            if (parser.pos <= before || parser.pos > bytes.size()) std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read_all(bytes, true);
    read_all(bytes, false);
    // The text readers never fail and never read past the bytes.
    for (std::size_t at = 0; at < bytes.size() && at < 64; ++at) {
        dlib::pdf_impl::pdf_parser p(bytes, at, nullptr);
        if (bytes[at] == '(') p.parse_literal_string();
        else if (bytes[at] == '<') p.parse_hex_string();
        else p.parse_name();
        if (p.pos > bytes.size()) std::abort();
    }
    return 0;
}
