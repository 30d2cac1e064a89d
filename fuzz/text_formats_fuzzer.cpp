// Runs every text-format gatekeeper over any input: sniffing, content
// classification, the encoded-content tests, decoding and the delimited
// readers. None may fail; decoding then encoding must give back the bytes of
// every UTF-8 and Windows-1252 input, and the cells of a clean split must lie
// inside the text.
#include "engine/formats/text/content_class.h"
#include "engine/formats/text/delimited_records.h"
#include "engine/formats/text/document_format.h"
#include "engine/formats/text/encoded_content.h"
#include "engine/formats/text/text_decoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "text formats fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the name's extension, so that the name-driven
    // branches are reached too.
    static const char* const names[] = {"a.txt", "a.csv", "a.TSV", "a.tab", "a", ""};
    const std::string_view name = names[size == 0 ? 0 : data[0] % 6];

    const int verdict = dlib::classify_content(bytes, name);
    if (verdict < 0 || verdict > 2)
        fail("classification out of range");
    const auto format = dlib::sniff_document_format(bytes, name);
    if (static_cast<int>(format) < 0 || static_cast<int>(format) > 8)
        fail("format out of range");

    int code = -1;
    const std::string text = dlib::decode_text_to_utf8(bytes, code);
    if (code < 0 || code > 6)
        fail("encoding code out of range");
    if ((code == ENCODING_UTF8 || code == ENCODING_UTF8_BOM || code == ENCODING_WINDOWS_1252) &&
        encode_from_utf8(text, code) != bytes)
        fail("decoding then encoding changed the bytes");

    dlib::has_encoded_part(text);
    dlib::has_base64_block(text);
    dlib::looks_like_markup(text);

    const char delimiter = dlib::detect_delimiter(text, name);
    dlib::imposed_columns_delimiter(text, {"nom", "email", "sep="}, name);
    std::vector<dlib::csv_cell> cells;
    if (dlib::split_csv_record(text, delimiter == 0 ? ',' : delimiter, cells)) {
        for (const auto& cell : cells)
            if (cell.begin > cell.end || cell.end > text.size())
                fail("cell outside the text");
    }
    const auto blank = dlib::trim_blank_range(text);
    if (blank.first > blank.last || blank.last > text.size())
        fail("blank range outside the text");
    return 0;
}
