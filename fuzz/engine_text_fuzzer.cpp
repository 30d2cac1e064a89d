// The engine's text utilities and list validators on arbitrary bytes. They
// never throw and never fail on malformed UTF-8; the checks below hold for
// every input.
#include "engine/interface/imposed_lists.h"
#include "engine/interface/text_utilities.h"
#include "foundation/json.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    void require(bool condition)
    {
        if (!condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Decoding: offsets start at 0, grow, and end at the text's length.
    for (bool normalise : {false, true}) {
        const decoded_text decoded(text, normalise);
        require(decoded.offsets.size() == decoded.code_points.size() + 1);
        require(decoded.offsets.back() == size);
        for (std::size_t i = 0; i + 1 < decoded.offsets.size(); ++i)
            require(decoded.offsets[i] < decoded.offsets[i + 1]);
    }
    std::size_t position = 0;
    while (position < size) {
        const std::size_t before = position;
        next_code_point(text, position);
        require(position > before && position <= size);
    }

    // Every routine that writes text writes valid UTF-8; the fold is stable.
    const std::string folded = fold_text(text);
    require(is_valid_utf8(folded));
    require(fold_text(folded) == folded);
    require(folded.empty() || (folded.front() != ' ' && folded.back() != ' '));
    require(is_valid_utf8(to_lower_utf8(text)) && is_valid_utf8(to_upper_utf8(text)));
    require(is_valid_utf8(capitalize_utf8(text)));
    const std::string shape = word_shape(text, false);
    require(is_ascii(shape) && word_shape(text, true).size() <= shape.size());

    // UTF-16 written and read back gives the text, repaired when malformed.
    const std::string repaired = utf16be_to_utf8(encode_from_utf8(text, 5));
    require(is_valid_utf8(repaired));
    if (is_valid_utf8(text))
        require(repaired == text);
    require(encode_from_utf8(text, 6).size() <= size);
    split_delimited_line(text, ';');

    // The list validators refuse or accept, with an index inside the list.
    morvantel::json document;
    if (morvantel::json::parse(text, document)) {
        const auto columns = validate_columns(document);
        const auto terms = validate_terms(document);
        for (const list_refusal* r : {&columns.refusal, &terms.refusal})
            require(r->index >= -1 && r->index < static_cast<std::int64_t>(document.size()));
        if (columns.accepted)
            require(imposed_columns_of(columns.items).size() == columns.items.size());
        if (terms.accepted)
            require(imposed_terms_of(terms.items).size() == terms.items.size());
    }
    return 0;
}
