// Fuzzes the tolerant HTML tokenizer and the reference decoder. The tokens
// must cover any input without gap or overlap, with no two text tokens in a
// row; the decoder's offset map must have one entry per decoded byte plus
// one, never decrease and end at the input's length.
#include "engine/formats/markup/html_entities.h"
#include "engine/formats/markup/html_tokenizer.h"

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
        std::fprintf(stderr, "html_tokenize fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dlib::is_html_markup(text);
    const auto tokens = dlib::html_tokenize(text);
    std::uint64_t at = 0;
    bool previous_text = false;
    for (const auto& token : tokens) {
        if (token.begin != at || token.end <= token.begin || token.end > text.size())
            fail("tokens do not cover the input");
        const bool is_text = token.kind == dlib::xml_token_kind::text;
        if (is_text && previous_text)
            fail("two text tokens in a row");
        previous_text = is_text;
        if (token.inner_begin < token.begin || token.inner_end > token.end || token.inner_begin > token.inner_end)
            fail("inner range outside its token");
        for (const auto& attribute : token.attributes)
            if (attribute.value_begin < token.begin || attribute.value_end > token.end ||
                attribute.value_begin > attribute.value_end)
                fail("attribute value outside its tag");
        at = token.end;
    }
    if (at != text.size())
        fail("tokens end before the input");

    std::vector<std::uint64_t> map;
    const std::string decoded = dlib::html_unescape(text, &map);
    if (map.size() != decoded.size() + 1 || map.back() != text.size())
        fail("offset map of the wrong size");
    for (std::size_t i = 1; i < map.size(); ++i)
        if (map[i] < map[i - 1])
            fail("offset map decreases");
    if (dlib::html_unescape(text) != decoded)
        fail("decoding depends on the map");
    return 0;
}
