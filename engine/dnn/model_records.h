// The records that open the two model streams: the sequence tagger's (its
// trained flag, hash size and weights) and the span model's header (its shape,
// trained flag and window length, before the network). Reading checks every
// field and refuses a damaged stream with dlib::serialization_error; a failed
// read gives nothing, so the caller's model stays as it was.
#pragma once

#include <iosfwd>
#include <vector>

namespace dlib
{
    struct pii_tagger_record
    {
        bool trained = false;
        unsigned long hash_bits = 20;
        // 2^hash_bits feature weights, then labels x (labels + 1) transition
        // weights; widened from the stored floats.
        std::vector<double> weights;
    };

    // Hash sizes a stored tagger may have, and its number of labels.
    constexpr unsigned long pii_tagger_min_hash_bits = 10;
    constexpr unsigned long pii_tagger_max_hash_bits = 26;
    constexpr unsigned long pii_tagger_labels = 15;

    // Number of weights of a tagger with 2^hash_bits feature buckets.
    unsigned long pii_tagger_weight_count(unsigned long hash_bits);

    // An untrained stream gives trained false, 20 hash bits and zero weights.
    // A stream over a byte_view_buffer (engine/dnn/serialized_numbers.h) has
    // its weights read in place, with the same values and errors.
    pii_tagger_record read_pii_tagger_record(std::istream& in);
    void write_pii_tagger_record(const pii_tagger_record& record, std::ostream& out);

    struct pii_span_model_header
    {
        long embedding_width = 0;
        long blocks = 0;
        long heads = 0;
        bool trained = false;
        long window_length = 256;
    };

    // Window lengths a stored span model may have.
    constexpr long pii_span_min_window = 16;
    constexpr long pii_span_max_window = 4096;

    // Reads the header of a span model stream for an instance of the given
    // shape; the network, when trained is set, follows in the stream.
    pii_span_model_header read_pii_span_model_header(std::istream& in, long embedding_width, long blocks,
                                                     long heads);
    void write_pii_span_model_header(const pii_span_model_header& header, std::ostream& out);
}
