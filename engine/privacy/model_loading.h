// Reading the two learned models from their embedded texts.
#pragma once

#include "engine/interface/engine_models.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dlib
{
    struct embedded_model_text;

    // The largest decompressed model.
    constexpr std::size_t model_text_limit = std::size_t(1) << 30;

    // The whole text of the pieces, in one reservation of its exact length.
    std::string model_text_of(const embedded_model_text& text);
    std::string tagger_model_text();
    std::string span_model_text();

    // The bytes of base64 text, by dlib's rules of decoding; a text dlib
    // refuses raises base64::decode_error.
    std::string base64_decode_model_text(std::string_view text);

    // base64, then zlib, into the bytes of a serialized model.
    std::string decode_model_text(std::string_view text);

    // The tagger, then the span model, from their texts; an empty text leaves
    // its pointer empty. Errors of decoding and reading propagate, and a
    // tagger recorded with another feature contract is refused.
    engine_models load_models_from(const std::string& tagger_text, const std::string& span_text);
}
