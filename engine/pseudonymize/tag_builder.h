// Building tags and substitutes. The members of pseudonymizer that build tag
// bodies are defined in tag_builder.cpp; this header adds what callers of the
// builder need beside them.
#pragma once

#include "engine/interface/engine_errors.h"
#include "engine/interface/entity_kind.h"

#include <string>
#include <string_view>

namespace dlib
{
    class pseudonymizer;

    // Raised by pseudonymizer::tag (message "pseudonymizer::tag(): the value
    // cannot be encoded") when no body restores to the value: kind NONE or
    // an unknown code, or a value too long for the opaque body (more than
    // 9,625 bytes whose own body cannot be made). A text driver catches this
    // type to leave that one value out with a note instead of failing the
    // whole document; every other crypto_error stays fatal.
    class unencodable_value_error : public crypto_error
    {
    public:
        unencodable_value_error();
        unencodable_value_error(const unencodable_value_error&) = default;
        ~unencodable_value_error() noexcept override;
    };

    // The text that stands for the value when substitutes are asked for in
    // place of tags: the tag's body (between its first ":" and its last "#"),
    // or for DATE values in the shift mode the shifted date written like the
    // value. A value that is already a tag of this kind and key stands for
    // the value it restores to. When tag is given it receives the full tag.
    // date_language is the language the text tells for a DATE value
    // (pseudonymizer::shift_date).
    std::string substitute_of(const pseudonymizer& p, entity_kind kind, std::string_view value,
                              std::string* tag = nullptr, int date_language = -1);
}
