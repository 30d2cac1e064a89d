/*
 * Runs a stack of attention and feed-forward blocks over the bytes of a text and writes a row of
 * label log probabilities for each byte that a window owns. The text is cut into windows of equal
 * length, which go through the blocks in batches, and in the last block the work narrows to the
 * rows whose window owns them. The byte tables of the first block must be built from the finished
 * weights before a pass runs, since the batches copy their rows instead of computing them. Keys,
 * values and intermediate rows pass between the steps in buffers of the pass object that each
 * batch overwrites, so one object cannot serve two calls at once.
 */
#include "engine/privacy/span_model_pass.h"

#include "engine/dnn/vector_kernels.h"
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/span_model_steps.h"

#include <dlib/matrix.h>

#include <algorithm>
#include <cmath>

// Products and sums stay apart, as in the layers' kernels.
#pragma GCC optimize("fp-contract=off")

namespace dlib
{
    namespace
    {
        constexpr std::size_t L = pii_label_count;
        // One row per byte value: the embedding and the first block's tables are indexed by the
        // byte itself.
        constexpr long byte_values = 256;

        // c (m x n, row stride ldc) = alpha * a (m x k) * b (k x n) + beta * c,
        // or with b^T when b is stored n x k. With beta 1 the library adds to c
        // in place of first clearing it.
        void product(long m, long n, long k, float alpha, const float* a, long lda, const float* b, long ldb,
                     bool b_transposed, float beta, float* c, long ldc)
        {
            if (m == 0)
                return;
            using namespace blas_bindings;
            // The strides are separate from the sizes so that attention can pass one head's
            // columns inside wider rows, for example k = D with lda = E.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, b_transposed ? CblasTrans : CblasNoTrans, static_cast<int>(m),
                        static_cast<int>(n), static_cast<int>(k), alpha, a, static_cast<int>(lda), b,
                        static_cast<int>(ldb), beta, c, static_cast<int>(ldc));
        }

        // out (rows x outputs) = in (rows x inputs) * w + bias: the bias rows
        // first, the product added to them.
        void linear_rows(const float* in, std::size_t rows, long inputs, const std::vector<float>& w,
                         const std::vector<float>& bias, long outputs, float* out)
        {
            // Whatever out held is replaced by the bias here, which the product with beta 1 then
            // relies on.
            for (std::size_t r = 0; r < rows; ++r)
                std::copy_n(bias.data(), outputs, out + r * outputs);
            product(static_cast<long>(rows), outputs, inputs, 1.0f, in, inputs, w.data(), outputs, false, 1.0f, out,
                    outputs);
        }

        // out (rows x outputs) += in (rows x inputs) * w.
        void add_product_rows(const float* in, std::size_t rows, long inputs, const std::vector<float>& w,
                              long outputs, float* out)
        {
            product(static_cast<long>(rows), outputs, inputs, 1.0f, in, inputs, w.data(), outputs, false, 1.0f, out,
                    outputs);
        }

        void normalize_rows(const float* in, std::size_t rows, long width, const std::vector<float>& gamma,
                            float eps, float* out)
        {
            for (std::size_t r = 0; r < rows; ++r)
                cpu::rms_normalize_vector(in + r * width, gamma.data(), out + r * width, width, eps);
        }

        // A query, key or value projection (width x width, biases or none).
        void projection_rows(const float* in, std::size_t rows, long width, const std::vector<float>& w,
                             const std::vector<float>& bias, float* out)
        {
            // The product below adds to out, and out is a reused buffer, so without a bias the
            // rows must be cleared or values of an earlier block would leak in.
            if (bias.empty())
                std::fill_n(out, rows * width, 0.0f);
            else
                for (std::size_t r = 0; r < rows; ++r)
                    std::copy_n(bias.data(), width, out + r * width);
            add_product_rows(in, rows, width, w, width, out);
        }

        // Enlarges but does not shrink, so a buffer may be longer than the current batch needs and
        // still hold old values. Users take their row counts from the batch, not from size(), and
        // write rows before reading them.
        template <typename T>
        void grow(std::vector<T>& v, std::size_t size)
        {
            if (v.size() < size)
                v.resize(size);
        }
    }

    // The input of the first block depends on the byte value alone, as position enters later
    // through the rotation. Its normalised rows and their query, key and value projections are
    // therefore computed once for the 256 values. The tables hold unrotated rows and go stale if
    // the embedding or the first block's weights change. There must be at least one block.
    void span_network_weights::make_byte_tables()
    {
        const block& first = blocks.front();
        std::vector<float> n(static_cast<std::size_t>(byte_values * width));
        normalize_rows(embedding.data(), byte_values, width, first.attention_gamma, first.attention_eps, n.data());
        first_q.resize(n.size());
        first_k.resize(n.size());
        first_v.resize(n.size());
        projection_rows(n.data(), byte_values, width, first.wq, first.bq, first_q.data());
        projection_rows(n.data(), byte_values, width, first.wk, first.bk, first_k.data());
        projection_rows(n.data(), byte_values, width, first.wv, first.bv, first_v.data());
    }

    // The pass keeps its own rotary layers because asking them for tables needs non-const access,
    // while the weights stay const. They are indexed by block number, so later calls must bring
    // weights with as many blocks as these.
    span_network_pass::span_network_pass(const span_network_weights& weights)
    {
        for (const auto& b : weights.blocks) {
            query_rotary.push_back(b.query_rotary);
            key_rotary.push_back(b.key_rotary);
        }
    }

    // logp takes one row of L values per byte, the row of byte i starting at i * L. A text shorter
    // than the window gives windows of the text's own length: 10 bytes with a window of 64 run
    // with u = 10.
    void span_network_pass::log_probabilities(const span_network_weights& weights, std::string_view bytes,
                                              std::size_t window, float* logp)
    {
        const std::size_t n = bytes.size();
        if (n == 0)
            return;
        const std::size_t u = std::min(n, window);
        const std::vector<std::size_t> starts = span_window_starts(n, window);
        const std::vector<std::size_t> owner = span_window_owners(n, window, starts);
        // Bounds the buffers to 16 * u rows however long the text is. 40 windows run as batches of
        // 16, 16 and 8, and first carries the number of the batch's first window so that it can be
        // matched with owner.
        constexpr std::size_t batch = 16;
        for (std::size_t first = 0; first < starts.size(); first += batch)
            run_batch(weights, bytes, starts.data() + first, std::min(batch, starts.size() - first), u, owner,
                      first, logp);
    }

    void span_network_pass::release_buffers() noexcept
    {
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // next run grows the buffers again.
        for (auto* buffer : {&x, &norm, &q, &k, &v, &ffn_norm, &gate, &up, &scores, &sums, &logits})
            std::vector<float>().swap(*buffer);
        for (auto* buffer : {&owned, &owned_first, &owned_rows, &all_first, &all_rows})
            std::vector<std::size_t>().swap(*buffer);
    }

    // Attention over count windows of u positions whose keys and
    // values lie in k and v: window w has q_rows[w] query rows from row
    // q_first[w] of q, and its context rows go to the same rows of context.
    void span_network_pass::attend(const span_network_weights& weights, std::size_t count,
                                   std::size_t u, const float* queries, const std::size_t* q_first,
                                   const std::size_t* q_rows, float* out)
    {
        // Each row of E values holds the heads side by side, head h starting at column h * D. With
        // D = 4, head 1 begins 4 floats into the row, and the stride E leads to the same head in
        // the next row.
        const long E = weights.width, D = weights.head_width, U = static_cast<long>(u);
        const float scale = 1.0f / std::sqrt(static_cast<float>(D));
        for (std::size_t w = 0; w < count; ++w) {
            const long m = static_cast<long>(q_rows[w]);
            if (m == 0)
                continue;
            grow(scores, static_cast<std::size_t>(m * U));
            grow(sums, static_cast<std::size_t>(m));
            for (long h = 0; h < weights.heads; ++h) {
                const float* qh = queries + q_first[w] * E + h * D;
                const float* kh = k.data() + w * u * E + h * D;
                const float* vh = v.data() + w * u * E + h * D;
                float* ch = out + q_first[w] * E + h * D;
                // Each query row is scored against all U keys of its own window, before and after
                // it, with no mask. Beta 0 discards the scores of the previous head.
                product(m, U, D, scale, qh, E, kh, E, true, 0.0f, scores.data(), U);
                // The weights' sums divide the context rows (D values) rather
                // than the weights themselves (u values).
                for (long r = 0; r < m; ++r)
                    sums[r] = cpu::softmax_numerators(scores.data() + r * U, scores.data() + r * U, U);
                product(m, D, U, 1.0f, scores.data(), U, vh, E, false, 0.0f, ch, E);
                for (long r = 0; r < m; ++r) {
                    const float sum = sums[r];
                    float* row = ch + r * E;
                    // A zero sum would turn the division into NaN or infinity, so the row gets a
                    // zero context instead.
                    if (sum == 0)
                        std::fill_n(row, D, 0.0f);
                    else
                        for (long i = 0; i < D; ++i)
                            row[i] = row[i] / sum;
                }
            }
        }
    }

    // h (rows x width) += down(up(n) * silu(gate(n))), n = rms_norm(h), in
    // pieces of rows that keep the hidden values in the cache.
    void span_network_pass::feed_forward(const span_network_weights::block& blk, float* h, std::size_t rows,
                                         long width, long hidden)
    {
        // Rows do not depend on each other here, so they can be cut anywhere: 300 rows run as 128,
        // 128 and 44.
        constexpr std::size_t piece = 128;
        grow(ffn_norm, piece * width);
        grow(gate, piece * hidden);
        grow(up, piece * hidden);
        for (std::size_t from = 0; from < rows; from += piece) {
            const std::size_t count = std::min(piece, rows - from);
            float* hp = h + from * width;
            // The normalised copy must be taken before hp changes, since both projections read it
            // and the result is added to hp itself.
            normalize_rows(hp, count, width, blk.feed_forward_gamma, blk.feed_forward_eps, ffn_norm.data());
            linear_rows(ffn_norm.data(), count, width, blk.gate, blk.gate_bias, hidden, gate.data());
            linear_rows(ffn_norm.data(), count, width, blk.up, blk.up_bias, hidden, up.data());
            // The product replaces the gate values in place, and gate is then the input of the
            // down projection.
            cpu::silu_product(gate.data(), up.data(), gate.data(), static_cast<long>(count * hidden));
            // h + bias first, the product added to it.
            cpu::add_bias_rows(hp, blk.down_bias.data(), static_cast<long>(count), width);
            add_product_rows(gate.data(), count, hidden, blk.down, width, hp);
        }
    }

    void span_network_pass::run_batch(const span_network_weights& weights, std::string_view bytes,
                                      const std::size_t* starts, std::size_t count, std::size_t u,
                                      const std::vector<std::size_t>& owner, std::size_t first, float* logp)
    {
        const long E = weights.width, F = weights.hidden, D = weights.head_width;
        // A rotation turns pairs of values, so each position has D / 2 cosines and as many sines
        // in the tables.
        const long half = D / 2;
        const std::size_t R = count * u, nb = weights.blocks.size();
        DLIB_CASSERT(nb > 0);
        for (auto* buffer : {&x, &norm, &q, &k, &v})
            grow(*buffer, R * E);
        // The attention output shares its storage with the normalised rows. This works because a
        // block's projections have read norm before attend writes to it.
        float* const context = norm.data();

        // The owned rows of each window, packed window after window.
        owned.clear();
        // With u = 4, windows starting at 0 and 2, and owners 0 0 0 1 1 1, owned becomes 0 1 2 5 6
        // 7, owned_first 0 3 and owned_rows 3 3.
        owned_first.assign(count, 0);
        owned_rows.assign(count, 0);
        for (std::size_t w = 0; w < count; ++w) {
            owned_first[w] = owned.size();
            for (std::size_t j = 0; j < u; ++j)
                if (owner[starts[w] + j] == first + w)
                    owned.push_back(w * u + j);
            owned_rows[w] = owned.size() - owned_first[w];
        }
        const std::size_t M = owned.size();
        // The same description for the blocks before the last, where each row of each window has a
        // query.
        all_first.resize(count);
        all_rows.assign(count, u);
        for (std::size_t w = 0; w < count; ++w)
            all_first[w] = w * u;

        // Rotates every head of each row by the row's position within its window, not within the
        // text. The position comes from a function because packed rows no longer show it by their
        // index.
        const auto rotate = [&](rotary_positional_embedding_& layer, float* rows, std::size_t row_count,
                                const auto& position_of) {
            const float *cs = nullptr, *sn = nullptr;
            layer.tables_for(static_cast<long>(u), D, cs, sn);
            for (std::size_t r = 0; r < row_count; ++r) {
                const std::size_t p = position_of(r);
                for (long h = 0; h < weights.heads; ++h)
                    cpu::rotate_pairs(false, rows + r * E + h * D, cs + p * half, sn + p * half, half);
            }
        };
        const auto position_in_window = [&](std::size_t r) { return r % u; };
        // Packed row r came from batch row owned[r]: row 5 with u = 4 is position 1 of window 1.
        const auto position_of_owned = [&](std::size_t r) { return owned[r] % u; };

        for (std::size_t b = 0; b < nb; ++b) {
            const span_network_weights::block& blk = weights.blocks[b];
            const bool last = b + 1 == nb;
            if (b == 0) {
                for (std::size_t w = 0; w < count; ++w)
                    for (std::size_t j = 0; j < u; ++j) {
                        const std::size_t r = w * u + j;
                        // Without the cast, bytes from 0x80 up could be negative where char is
                        // signed and would index outside the tables.
                        const std::size_t id = static_cast<unsigned char>(bytes[starts[w] + j]);
                        std::copy_n(weights.embedding.data() + id * E, E, x.data() + r * E);
                        std::copy_n(weights.first_k.data() + id * E, E, k.data() + r * E);
                        std::copy_n(weights.first_v.data() + id * E, E, v.data() + r * E);
                        if (!last)
                            std::copy_n(weights.first_q.data() + id * E, E, q.data() + r * E);
                    }
                // In a network of a single block the first block is also the last, so its queries
                // are packed to the owned rows straight from the table.
                if (last) {
                    for (std::size_t r = 0; r < M; ++r) {
                        const std::size_t w = owned[r] / u, j = owned[r] % u;
                        const std::size_t id = static_cast<unsigned char>(bytes[starts[w] + j]);
                        std::copy_n(weights.first_q.data() + id * E, E, q.data() + r * E);
                    }
                }
            } else {
                normalize_rows(x.data(), R, E, blk.attention_gamma, blk.attention_eps, norm.data());
                // Keys and values are computed for all rows even in the last block, because owned
                // rows attend to their whole window. They must come before the packing below,
                // which overwrites norm.
                projection_rows(norm.data(), R, E, blk.wk, blk.bk, k.data());
                projection_rows(norm.data(), R, E, blk.wv, blk.bv, v.data());
                if (!last) {
                    projection_rows(norm.data(), R, E, blk.wq, blk.bq, q.data());
                } else {
                    // Packed in place: owned rows rise, so row owned[r] >= r
                    // is read before any row past r is written.
                    for (std::size_t r = 0; r < M; ++r)
                        if (owned[r] != r)
                            std::copy_n(norm.data() + owned[r] * E, E, norm.data() + r * E);
                    projection_rows(norm.data(), M, E, blk.wq, blk.bq, q.data());
                }
            }
            // The rotation changes the batch's copies in k and q, so the byte tables stay
            // unrotated. Values are not rotated.
            rotate(key_rotary[b], k.data(), R, position_in_window);
            if (!last) {
                rotate(query_rotary[b], q.data(), R, position_in_window);
                attend(weights, count, u, q.data(), all_first.data(), all_rows.data(), context);
                // Adding into x forms the residual connection: x keeps the block's input and gains
                // the projected attention.
                add_product_rows(context, R, E, blk.wo, E, x.data());
                feed_forward(blk, x.data(), R, E, F);
            } else {
                rotate(query_rotary[b], q.data(), M, position_of_owned);
                attend(weights, count, u, q.data(), owned_first.data(), owned_rows.data(), context);
                // The owned rows of the residual stream, packed, plus the attention.
                for (std::size_t r = 0; r < M; ++r)
                    std::copy_n(x.data() + owned[r] * E, E, q.data() + r * E);
                // The queries are used up by now, so q has become the packed residual stream. It
                // carries the result through the feed-forward step to the final normalisation.
                add_product_rows(context, M, E, blk.wo, E, q.data());
                feed_forward(blk, q.data(), M, E, F);
            }
        }

        // The final normalisation and the label scores of the owned rows.
        grow(logits, M * L);
        normalize_rows(q.data(), M, E, weights.final_gamma, weights.final_eps, norm.data());
        linear_rows(norm.data(), M, E, weights.output, weights.output_bias, static_cast<long>(L), logits.data());
        for (std::size_t r = 0; r < M; ++r) {
            // Leads a packed row back to its byte: with u = 4 and owned[r] = 5, w and j are both
            // 1, and a window starting at 2 puts the result in the row of byte 3. As owner names
            // one window per byte, overlapping windows do not write the same row.
            const std::size_t w = owned[r] / u, j = owned[r] % u;
            span_log_probabilities(logits.data() + r * L, logp + (starts[w] + j) * L);
        }
    }
}
