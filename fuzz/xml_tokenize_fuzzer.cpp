// Fuzzes the XML tokenizer and its companions. The tokens must cover the
// input without gap or overlap, every range must lie inside the input and
// inside its token; only dlib::xml_error may escape the tokenizer. The
// escapes must decode back to their input, and the UTF-16 conversion and
// the namespace walk must never fail.
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_namespace_scope.h"
#include "engine/formats/markup/xml_tokenizer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "xml_tokenize fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto tokens = dlib::xml_tokenize(text);
        std::uint64_t at = 0;
        dlib::xml_namespace_scope scope;
        for (const auto& token : tokens) {
            if (token.begin != at || token.end <= token.begin || token.end > text.size())
                fail("tokens do not cover the input");
            if (token.inner_begin < token.begin || token.inner_end > token.end || token.inner_begin > token.inner_end)
                fail("inner range outside its token");
            for (const auto& attribute : token.attributes)
                if (attribute.value_begin < token.begin || attribute.value_end >= token.end ||
                    attribute.value_begin > attribute.value_end)
                    fail("attribute value outside its tag");
            if (token.kind == dlib::xml_token_kind::start_tag || token.kind == dlib::xml_token_kind::empty_tag) {
                scope.push(text, token);
                scope.namespace_of(token.name, false);
                for (const auto& attribute : token.attributes)
                    scope.namespace_of(attribute.name, true);
            }
            if (token.kind == dlib::xml_token_kind::end_tag || token.kind == dlib::xml_token_kind::empty_tag)
                scope.pop();
            at = token.end;
        }
        if (at != text.size())
            fail("tokens end before the input");
    } catch (const dlib::xml_error&) {
    }

    if (dlib::xml_unescape(dlib::xml_escape_attribute(text)) != text)
        fail("attribute escape does not decode back");
    if (dlib::xml_unescape(dlib::xml_escape_text(text)) != text)
        fail("text escape does not decode back");
    if (dlib::xml_unescape(text).size() > text.size())
        fail("decoding grew the text");
    dlib::xml_to_utf8(text);
    return 0;
}
