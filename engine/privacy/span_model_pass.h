// The span network's forward pass as find runs it: the same layers as the
// network's own forward pass, over the weights read out of it once, with
// three shortcuts that leave every owned position's label scores as they
// are (within rounding):
//   - the first block's normalised query, key and value rows depend on the
//     byte alone, so they come from tables of the 256 byte values;
//   - the last block, the final normalisation and the label layer run only
//     on the positions each window owns (keys and values still cover the
//     whole window);
//   - every buffer belongs to the pass and grows only, so windows allocate
//     nothing once the first batch has run.
// The products run through the BLAS library dlib uses, on the calling thread.
#pragma once

#include "engine/dnn/rotary_layer.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace dlib
{
    struct span_network_weights
    {
        long width = 0, heads = 0, head_width = 0, hidden = 0;
        std::vector<float> embedding;  // 260 rows of width

        struct block
        {
            std::vector<float> attention_gamma, feed_forward_gamma;
            float attention_eps = 0, feed_forward_eps = 0;
            // width x width, one row per input value.
            std::vector<float> wq, wk, wv, wo;
            std::vector<float> bq, bk, bv;  // empty without biases
            std::vector<float> gate, gate_bias, up, up_bias;  // width x hidden
            std::vector<float> down, down_bias;              // hidden x width
            rotary_positional_embedding_ query_rotary, key_rotary;
        };
        std::vector<block> blocks;

        // The first block's query, key and value rows of each byte value,
        // before the rotation.
        std::vector<float> first_q, first_k, first_v;

        std::vector<float> final_gamma;
        float final_eps = 0;
        std::vector<float> output, output_bias;  // width x 15

        // Fills the first block's byte tables from its weights.
        void make_byte_tables();
    };

    // One caller's buffers of the pass (and its own copies of the rotary
    // layers, whose tables follow the window length).
    class span_network_pass
    {
    public:
        explicit span_network_pass(const span_network_weights& weights);

        // Log-probabilities (15 a position) of every position of bytes, in
        // windows of window bytes (at most 16 a batch), each position from the
        // window that owns it; logp holds 15 * bytes.size() values.
        void log_probabilities(const span_network_weights& weights, std::string_view bytes, std::size_t window,
                               float* logp);

        // Gives the buffers back; the next pass grows them again.
        void release_buffers() noexcept;

    private:
        void run_batch(const span_network_weights& weights, std::string_view bytes, const std::size_t* starts,
                       std::size_t count, std::size_t u, const std::vector<std::size_t>& owner, std::size_t first,
                       float* logp);
        void attend(const span_network_weights& weights, std::size_t count, std::size_t u,
                    const float* q, const std::size_t* q_first, const std::size_t* q_rows, float* context);
        void feed_forward(const span_network_weights::block& blk, float* h, std::size_t rows, long width,
                          long hidden);

        std::vector<rotary_positional_embedding_> query_rotary, key_rotary;
        // norm holds the normalised rows, then the packed owned rows of the
        // last block, then the attention's context rows: each is read for
        // the last time before the next is written.
        std::vector<float> x, norm, q, k, v, ffn_norm, gate, up, scores, sums, logits;
        std::vector<std::size_t> owned, owned_first, owned_rows, all_first, all_rows;
    };
}
