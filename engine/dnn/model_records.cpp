/*
 * Reads and writes a sequence tagger's whole record and the header of a span model. Each reader
 * takes the tags and fields in the order its writer puts them, so the two must change together.
 * Sizes are checked before they are used to shift or allocate. The tagger's weights come in by one
 * of two paths, value by value through the stream or straight from memory when the stream's buffer
 * is a byte_view_buffer.
 */
#include "engine/dnn/model_records.h"

#include "engine/dnn/serialized_numbers.h"

#include <dlib/matrix.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <string>

namespace dlib
{
    unsigned long pii_tagger_weight_count(unsigned long hash_bits)
    {
        // For 20 hash bits this is 1048576 + 15 * 16 = 1048816.
        return (1UL << hash_bits) + pii_tagger_labels * (pii_tagger_labels + 1);
    }

    pii_tagger_record read_pii_tagger_record(std::istream& in)
    {
        std::string tag;
        deserialize(tag, in);
        if (tag != "pii_sequence_tagger")
            throw serialization_error("Unexpected version found while deserializing dlib::pii_sequence_tagger.");
        pii_tagger_record record;
        deserialize(record.trained, in);
        if (!record.trained)
        {
            // The writer stops after the flag of an untrained record, so there is no more to read
            // and the default hash size decides the count.
            record.weights.assign(pii_tagger_weight_count(record.hash_bits), 0.0);
            return record;
        }
        deserialize(tag, in);
        if (tag != "pii_tagger_features")
            throw serialization_error("Unexpected version found while deserializing dlib::pii_tagger_features.");
        deserialize(record.hash_bits, in);
        // This must come before the count is computed: it keeps the shift in range and holds the
        // count to at most 2^26 + 240.
        if (record.hash_bits < pii_tagger_min_hash_bits || record.hash_bits > pii_tagger_max_hash_bits)
            throw serialization_error("Invalid hash size found while deserializing dlib::pii_tagger_features.");
        // dlib writes a matrix as its negated row and column counts, then the
        // values; the counts are checked here, before anything is allocated.
        long nr = 0, nc = 0;
        deserialize(nr, in);
        deserialize(nc, in);
        // For 10 hash bits the stream's -1264 and -1 become 1264 and 1. Counts that are already
        // non-negative are kept as they are.
        if (nr < 0 || nc < 0)
        {
            nr = -nr;
            nc = -nc;
        }
        // The exact match also proves nr positive and bounded, which the conversions to size_t
        // below rely on.
        if (nc != 1 || static_cast<unsigned long>(nr) != pii_tagger_weight_count(record.hash_bits))
            throw serialization_error("The weights of a pii_sequence_tagger do not match its features.");
        // The vector grows with what is actually read, so a stream cut short
        // does not cost the memory of the whole count.
        constexpr size_t first_chunk = 1 << 16;
        // The cast gives null for any other kind of buffer, and the weights then go through
        // deserialize one at a time.
        auto* view = dynamic_cast<byte_view_buffer*>(in.rdbuf());
        if (view == nullptr)
        {
            record.weights.reserve(std::min(static_cast<size_t>(nr), first_chunk));
            for (long i = 0; i < nr; ++i)
            {
                float value = 0;
                deserialize(value, in);
                record.weights.push_back(value);
            }
            return record;
        }
        // Bytes in memory: every weight takes at least four of them (two
        // integers of a control byte and one more), so the reservation stays
        // within what the bytes can hold. The binary weights are read in
        // place; any other weight is dlib's to read (or refuse) from the same
        // position.
        constexpr size_t smallest_weight = 4;
        // With 4000 bytes left, room for at most 1000 weights is reserved, whatever count the
        // stream claims.
        record.weights.reserve(
            std::min(static_cast<size_t>(nr), static_cast<size_t>(view->end() - view->position()) / smallest_weight));
        const char* p = view->position();
        for (long i = 0; i < nr; ++i)
        {
            float value = 0;
            if (!read_serialized_float(p, view->end(), value))
            {
                // p runs ahead of the buffer's own position while weights are read in place. The
                // buffer is moved up to p before dlib reads from it, and p then takes the position
                // dlib stopped at.
                view->move_to(p);
                deserialize(value, in);
                p = view->position();
            }
            record.weights.push_back(value);
        }
        // Without this the stream would still stand before weights already consumed, and the
        // caller's next read would start in the wrong place.
        view->move_to(p);
        return record;
    }

    void write_pii_tagger_record(const pii_tagger_record& record, std::ostream& out)
    {
        serialize("pii_sequence_tagger", out);
        serialize(record.trained, out);
        if (!record.trained)
            return;
        serialize("pii_tagger_features", out);
        serialize(record.hash_bits, out);
        // A column vector of floats, because the reader insists on one column. There must be
        // pii_tagger_weight_count(hash_bits) weights or the reader refuses the record; digits
        // beyond float precision are dropped.
        matrix<float, 0, 1> weights(static_cast<long>(record.weights.size()));
        for (size_t i = 0; i < record.weights.size(); ++i)
            weights(static_cast<long>(i)) = static_cast<float>(record.weights[i]);
        serialize(weights, out);
    }

    pii_span_model_header read_pii_span_model_header(std::istream& in, long embedding_width, long blocks,
                                                     long heads)
    {
        std::string tag;
        deserialize(tag, in);
        if (tag != "pii_span_model")
            throw serialization_error("Unexpected version found while deserializing dlib::pii_span_model.");
        pii_span_model_header header;
        deserialize(header.embedding_width, in);
        deserialize(header.blocks, in);
        deserialize(header.heads, in);
        // The shape is compared before the remaining fields are read, so a stream for another
        // shape is reported with both shapes in the message.
        if (header.embedding_width != embedding_width || header.blocks != blocks || header.heads != heads)
            throw serialization_error(
                "This pii_span_model was trained with embedding dimension " + std::to_string(header.embedding_width) +
                ", " + std::to_string(header.blocks) + " layers and " + std::to_string(header.heads) +
                " heads, not " + std::to_string(embedding_width) + ", " + std::to_string(blocks) + " and " +
                std::to_string(heads) + ".");
        deserialize(header.trained, in);
        deserialize(header.window_length, in);
        // Both limits are themselves allowed, and an untrained header is held to them too.
        if (header.window_length < pii_span_min_window || header.window_length > pii_span_max_window)
            throw serialization_error("Invalid window length found while deserializing dlib::pii_span_model.");
        return header;
    }

    void write_pii_span_model_header(const pii_span_model_header& header, std::ostream& out)
    {
        serialize("pii_span_model", out);
        serialize(header.embedding_width, out);
        serialize(header.blocks, out);
        serialize(header.heads, out);
        serialize(header.trained, out);
        serialize(header.window_length, out);
    }
}
