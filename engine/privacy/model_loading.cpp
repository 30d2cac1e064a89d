#include "engine/privacy/model_loading.h"

#include "engine/dnn/serialized_numbers.h"
#include "engine/formats/archive/inflate.h"
#include "engine/privacy/embedded_model_data.h"
#include "engine/privacy/pii_feature_contract.h"
#include "engine/privacy/pii_sequence_tagger.h"
#include "engine/privacy/pii_span_recognizer.h"

#include <dlib/base64.h>

#include <cstring>
#include <istream>
#include <sstream>
#include <string>

namespace dlib
{
    std::string model_text_of(const embedded_model_text& text)
    {
        std::string whole;
        whole.reserve(text.length);
        for (std::size_t i = 0; i < text.piece_count; ++i)
            whole.append(text.pieces[i]);
        return whole;
    }

    std::string tagger_model_text() { return model_text_of(embedded_tagger_text()); }
    std::string span_model_text() { return model_text_of(embedded_span_model_text()); }

    namespace
    {
        // The value of each base64 character; '=' takes part in its group
        // with the value dlib gives it, and every other byte is skipped.
        constexpr unsigned char skipped = 0xFF;
        constexpr unsigned char padding = 100;

        struct base64_table
        {
            unsigned char value[256];
            constexpr base64_table() : value()
            {
                const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                for (unsigned c = 0; c < 256; ++c)
                    value[c] = skipped;
                for (unsigned i = 0; i < 64; ++i)
                    value[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
                value[static_cast<unsigned char>('=')] = padding;
            }
        };
        constexpr base64_table base64_values;

        // Three bytes of a group of four values, as dlib writes them (a
        // padding value's bits spill into its neighbours as in dlib).
        inline void put_group(const unsigned* v, unsigned char* out)
        {
            out[0] = static_cast<unsigned char>(v[0] << 2 | v[1] >> 4);
            out[1] = static_cast<unsigned char>(v[1] << 4 | v[2] >> 2);
            out[2] = static_cast<unsigned char>(v[2] << 6 | v[3]);
        }
    }

    // dlib's base64 decoding (which the embedded texts and the model files
    // were written for), from the text in place. Its rules:
    // - a byte outside the alphabet and '=' is skipped wherever it is, line
    //   breaks included;
    // - the first byte of the whole text is skipped when it is '=';
    // - any other '=' counts in its group of four; a group gives three bytes,
    //   two when its fourth is '=' and one when its third is too;
    // - a last group of one to three characters is refused.
    // dlib looks byte 0xFF up past the end of its table, a value of no
    // meaning, so that byte is refused too.
    std::string base64_decode_model_text(std::string_view text)
    {
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = in + text.size();
        if (in != end && *in == '=')
            ++in;
        std::string bytes(text.size() / 4 * 3, '\0');
        auto* out = reinterpret_cast<unsigned char*>(bytes.data());
        unsigned v[4];
        unsigned count = 0;
        while (in != end) {
            // Whole groups of four characters of the alphabet.
            if (count == 0) {
                while (end - in >= 4) {
                    v[0] = base64_values.value[in[0]];
                    v[1] = base64_values.value[in[1]];
                    v[2] = base64_values.value[in[2]];
                    v[3] = base64_values.value[in[3]];
                    if ((v[0] | v[1] | v[2] | v[3]) >= 64)
                        break;
                    put_group(v, out);
                    out += 3;
                    in += 4;
                }
                if (in == end)
                    break;
            }
            const unsigned char c = *in++;
            if (c == 0xFF)
                throw base64::decode_error("the encoded data holds the byte 0xFF, which is not base64.");
            const unsigned value = base64_values.value[c];
            if (value == skipped)
                continue;
            v[count++] = value;
            if (count == 4) {
                put_group(v, out);
                out += v[3] != padding ? 3 : v[2] != padding ? 2 : 1;
                count = 0;
            }
        }
        if (count != 0)
            throw base64::decode_error(std::to_string(count) +
                                       " extra characters were found at the end of the encoded data.  This may "
                                       "indicate that the data stream has been truncated.");
        bytes.resize(static_cast<std::size_t>(out - reinterpret_cast<unsigned char*>(bytes.data())));
        return bytes;
    }

    std::string decode_model_text(std::string_view text)
    {
        return zlib_decompress(base64_decode_model_text(text), model_text_limit);
    }

    engine_models load_models_from(const std::string& tagger_text, const std::string& span_text)
    {
        engine_models models;
        if (!tagger_text.empty()) {
            auto tagger = std::make_shared<pii_sequence_tagger>();
            // Read in place: the tagger's weights straight from the bytes.
            const std::string bytes = decode_model_text(tagger_text);
            byte_view_buffer view(bytes);
            std::istream in(&view);
            deserialize(*tagger, in);
            check_pii_feature_contract(in);
            models.tagger = std::move(tagger);
        }
        if (!span_text.empty()) {
            std::istringstream in(decode_model_text(span_text));
            models.span_model = std::make_shared<pii_span_recognizer>(in);
        }
        return models;
    }
}
