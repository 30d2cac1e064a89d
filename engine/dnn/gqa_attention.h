// dlib::gqa_attention_: the self-attention sublayer of the span networks. A
// window of token vectors (B, 1, T, E) becomes a window of the same shape in
// which every position has looked at every position of its window: query,
// key and value projections (optional biases; low-rank adapters on the query
// and the value projection), rotary position embedding of queries and keys,
// softmax(Q*K^T / sqrt(D)) * V per head, and the output projection.
//
// The parameter tensor holds Wq, Wk, Wv, Wo (E x E each, row-major), then the
// three bias rows when qkv_bias is set, then the query adapter's and the value
// adapter's values.
#pragma once

#include "engine/dnn/lora_adapter.h"
#include "engine/dnn/rotary_layer.h"
#include "engine/dnn/tensor_kernels.h"
#include "engine/dnn/tril_layer.h"

#include <dlib/dnn/core.h>
#include <dlib/cuda/tensor_tools.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace dlib
{
    // Computes multi-head self-attention with a hand-written backward pass, all matrices living in
    // one flat parameter tensor that is read through alias views at computed offsets. Forward
    // projects the input to queries, keys and values, splits them into heads, rotates queries and
    // keys, and mixes the values by the softmax of the scores. It keeps its intermediate tensors
    // as members, and backward reads them, so backward is valid only after a forward on the same
    // input. Whatever changes the bias switch or the adapters must also recompute the offsets, as
    // setup and deserialize do.
    template <long EMBEDDING_DIM, long NUM_HEADS, long NUM_KV_HEADS, long HEAD_DIM, int QK_NORM, int CAUSAL>
    class gqa_attention_
    {
        // Splitting and merging heads only rearranges values, so the heads must fill a row
        // exactly: 4 heads of 64 fit an embedding of 256.
        static_assert(NUM_HEADS > 0 && HEAD_DIM > 0 && NUM_HEADS * HEAD_DIM == EMBEDDING_DIM,
                      "the heads must tile the embedding");
        // The plane-wise products pair query plane h with key and value plane h, which needs equal
        // head counts.
        static_assert(NUM_KV_HEADS == NUM_HEADS, "every query head has its own key and value head");
        static_assert(QK_NORM == 0 && CAUSAL == 0, "only bidirectional attention without QK normalisation");
        static constexpr long E = EMBEDDING_DIM, H = NUM_HEADS, KV = NUM_KV_HEADS, D = HEAD_DIM;
        // The cast comes before the product, so the size is computed in 64 bits even where long
        // has 32. With E = 256 one matrix takes 65536 values.
        static constexpr std::uint64_t projection_size = static_cast<std::uint64_t>(E) * E;

    public:
        gqa_attention_() = default;

        bool has_qkv_bias() const { return qkv_bias; }
        const low_rank_adapter& get_query_adapter() const { return query_adapter; }
        const low_rank_adapter& get_value_adapter() const { return value_adapter; }
        const rotary_positional_embedding_& get_query_rotary() const { return query_rotary; }
        const rotary_positional_embedding_& get_key_rotary() const { return key_rotary; }
        // The (B, H, T, T) weights of the latest forward; empty until one has run, and again after
        // loading.
        const tensor& get_attention_weights() const { return attention_weights; }

        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            const tensor& x = sub.get_output();
            DLIB_CASSERT(x.k() == 1, "gqa_attention expects k()==1 input");
            DLIB_CASSERT(x.nc() == EMBEDDING_DIM,
                         "gqa_attention input nc()==" << x.nc() << " does not match EMBEDDING_DIM=" << EMBEDDING_DIM);
            // With E = 256 and neither biases nor adapter values this is 4 * 65536 = 262144
            // values; the three bias rows would add 768.
            params.set_size(1, expected_params(qkv_bias, query_adapter, value_adapter), 1, 1);
            // Only the four matrices get random values below; biases and adapter values, where
            // present, start at zero.
            params = 0;
            dlib::rand rnd(std::rand());
            resizable_tensor temp(E, E);
            for (int p = 0; p < 4; ++p)
            {
                // Each matrix is drawn on its own, so the spread of its values follows its own E
                // inputs and E outputs and not the size of the whole parameter tensor.
                randomize_parameters(temp, E + E, rnd);
                std::copy(temp.begin(), temp.end(), params.begin() + p * projection_size);
            }
            refresh_views();
            // The rotaries are prepared for the per-head shape (B, H, T, D), not for the input's
            // shape. The tensor is passed for its dimensions and is never filled.
            if (x.nr() > 0)
            {
                resizable_tensor shape(x.num_samples(), H, x.nr(), D);
                query_rotary.setup_for(shape);
                shape.set_size(x.num_samples(), KV, x.nr(), D);
                key_rotary.setup_for(shape);
            }
        }

        template <typename SUBNET>
        void forward(const SUBNET& sub, resizable_tensor& output)
        {
            const tensor& x = sub.get_output();
            DLIB_CASSERT(x.k() == 1 && x.nc() == EMBEDDING_DIM);
            const long B = x.num_samples(), T = x.nr(), rows = B * T;
            // Views (B, 1, T, E) as one matrix of B*T rows without copying: 2 windows of 100
            // tokens become 200 rows. One product then projects the whole batch.
            alias_tensor matrix_rows(rows, E);
            auto X = matrix_rows(x, 0);
            auto Wq = projection(params, 0), Wk = projection(params, 1), Wv = projection(params, 2),
                 Wo = projection(params, 3);
            q.set_size(B, 1, T, E);
            k.set_size(B, 1, T, E);
            v.set_size(B, 1, T, E);
            auto Q = matrix_rows(q, 0), K = matrix_rows(k, 0), V = matrix_rows(v, 0);
            // The leading 0 makes gemm overwrite Q, so stale values from the previous call do not
            // matter. The adapter has to come afterwards, or its correction would be overwritten.
            tt::gemm(0, Q, 1, X, false, Wq, false);
            query_adapter.apply(X, Wq, params, query_adapter_offset, Q);
            tt::gemm(0, K, 1, X, false, Wk, false);
            tt::gemm(0, V, 1, X, false, Wv, false);
            value_adapter.apply(X, Wv, params, value_adapter_offset, V);
            if (qkv_bias)
            {
                // The column of ones is kept between calls and rebuilt only when the number of
                // rows changes.
                if (ones.size() != static_cast<size_t>(rows))
                {
                    ones.set_size(rows, 1);
                    ones = 1;
                }
                // A (rows x 1) column of ones times a (1 x E) bias row repeats the bias on each
                // row; the leading 1 adds it to the projection instead of replacing it.
                tt::gemm(1, Q, 1, ones, false, bias_row(params, 0), false);
                tt::gemm(1, K, 1, ones, false, bias_row(params, 1), false);
                tt::gemm(1, V, 1, ones, false, bias_row(params, 2), false);
            }
            q_heads.set_size(B, H, T, D);
            k_heads.set_size(B, KV, T, D);
            v_heads.set_size(B, KV, T, D);
            tt::split_heads(false, q_heads, q);
            tt::split_heads(false, k_heads, k);
            tt::split_heads(false, v_heads, v);
            // Only queries and keys are rotated. Position thus enters through the scores, while
            // the values are mixed as they were projected.
            query_rotary.forward_tensor(q_heads, q_rotated);
            key_rotary.forward_tensor(k_heads, k_rotated);
            // With one key and value head per query head, the heads already are
            // the H-head layout the products need.
            scores.set_size(B, H, T, T);
            // Each plane becomes a T x T matrix with query positions as rows and key positions as
            // columns. The scale is applied within the product, so backward has to apply it again.
            tt::gemm(0, scores, score_scale(), q_rotated, false, k_rotated, true, operation_mode::PLANE_WISE);
            attention_weights.copy_size(scores);
            tt::softmax(attention_weights, scores, operation_mode::PLANE_WISE);
            context.set_size(B, H, T, D);
            // Row t of a weights plane holds the shares of query position t, so row t of the
            // result is that position's mix of the value rows. No position is masked out.
            tt::gemm(0, context, 1, attention_weights, false, v_heads, false, operation_mode::PLANE_WISE);
            merged.set_size(B, 1, T, E);
            tt::merge_heads(false, merged, context);
            output.set_size(B, 1, T, E);
            auto Y = matrix_rows(output, 0);
            tt::gemm(0, Y, 1, matrix_rows(merged, 0), false, Wo, false);
            batch_size = static_cast<std::int32_t>(B);
            sequence_length = static_cast<std::int32_t>(T);
        }

        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET& sub, tensor& params_grad)
        {
            // The steps below yield gradients for the four matrices and the biases only, so
            // training with an active adapter stops here.
            DLIB_CASSERT(!query_adapter.is_active() && !value_adapter.is_active(),
                         "gqa_attention_: active adapters are not trained through the layer");
            const tensor& x = sub.get_output();
            const long B = x.num_samples(), T = x.nr(), rows = B * T;
            alias_tensor matrix_rows(rows, E);
            auto X = matrix_rows(x, 0);
            auto G = matrix_rows(gradient_input, 0);
            // Output projection.
            auto dWo = projection(params_grad, 3);
            // For Y = M * Wo the gradients are M^T * G for the matrix and G * Wo^T for M; merged
            // still holds M from the forward pass.
            tt::gemm(0, dWo, 1, matrix_rows(merged, 0), true, G, false);
            grad_merged.set_size(B, 1, T, E);
            auto dM = matrix_rows(grad_merged, 0);
            tt::gemm(0, dM, 1, G, false, projection(params, 3), true);
            grad_context.set_size(B, H, T, D);
            // Merging heads only moves values, so its gradient is the opposite move, a split.
            tt::split_heads(false, grad_context, grad_merged);
            // Context = weights * V.
            grad_weights.set_size(B, H, T, T);
            // Both gradients of the product weights * V come from the same grad_context: one times
            // V^T, the other weights^T times it.
            tt::gemm(0, grad_weights, 1, grad_context, false, v_heads, true, operation_mode::PLANE_WISE);
            grad_v.set_size(B, KV, T, D);
            tt::gemm(0, grad_v, 1, attention_weights, true, grad_context, false, operation_mode::PLANE_WISE);
            // Softmax, in place on the weights' gradient.
            tt::softmax_gradient(grad_weights, attention_weights, grad_weights, operation_mode::PLANE_WISE);
            // Scores = s * Qr * Kr^T.
            grad_q.set_size(B, H, T, D);
            grad_k.set_size(B, KV, T, D);
            // The scores were built from the rotated tensors, so these gradients are with respect
            // to the rotated queries and keys. The scale returns as a factor, and the key side
            // takes the transposed score gradient.
            tt::gemm(0, grad_q, score_scale(), grad_weights, false, k_rotated, false, operation_mode::PLANE_WISE);
            tt::gemm(0, grad_k, score_scale(), grad_weights, true, q_rotated, false, operation_mode::PLANE_WISE);
            // Carries the gradients back through the rotation. This has to happen while they are
            // still split into heads; the value gradient skips it because the values were not
            // rotated.
            query_rotary.backward_inplace(grad_q);
            key_rotary.backward_inplace(grad_k);
            // Back to (B, 1, T, E) and through the projections.
            const tensor* heads[3] = {&grad_q, &grad_k, &grad_v};
            resizable_tensor* wide[3] = {&dq, &dk, &dv};
            auto dX = matrix_rows(sub.get_gradient_input(), 0);
            for (int p = 0; p < 3; ++p)
            {
                wide[p]->set_size(B, 1, T, E);
                tt::merge_heads(false, *wide[p], *heads[p]);
                auto dP = matrix_rows(*wide[p], 0);
                auto dW = projection(params_grad, p);
                // The weight gradient is assigned, since each matrix has a single use.
                tt::gemm(0, dW, 1, X, true, dP, false);
                // The input gradient is added, since all three projections read the same x;
                // overwriting would keep only the value branch and lose what the subnet's gradient
                // already held.
                tt::gemm(1, dX, 1, dP, false, projection(params, p), true);
                if (qkv_bias)
                {
                    auto db = bias_row(params_grad, p);
                    // One bias row serves all rows of the projection, so its gradient is the sum
                    // of dP over the rows.
                    tt::assign_bias_gradient(db, dP);
                }
            }
        }

        const tensor& get_layer_params() const { return params; }
        tensor& get_layer_params() { return params; }

        dpoint map_input_to_output(const dpoint& p) const { return p; }
        dpoint map_output_to_input(const dpoint& p) const { return p; }

        friend void serialize(const gqa_attention_& item, std::ostream& out)
        {
            serialize("gqa_attention_", out);
            serialize(static_cast<long>(E), out);
            serialize(static_cast<long>(H), out);
            serialize(static_cast<long>(KV), out);
            serialize(static_cast<long>(D), out);
            serialize(QK_NORM != 0, out);
            serialize(CAUSAL != 0, out);
            serialize(item.params, out);
            serialize(item.learning_rate_multiplier, out);
            serialize(item.weight_decay_multiplier, out);
            serialize(item.qkv_bias, out);
            serialize(item.query_adapter, out);
            serialize(item.value_adapter, out);
            serialize(item.query_rotary, out);
            serialize(item.key_rotary, out);
            serialize(item.mask, out);
            serialize(item.eps, out);
        }

        friend void deserialize(gqa_attention_& item, std::istream& in)
        {
            const std::string prefix = "dlib::gqa_attention_: ";
            std::string version;
            deserialize(version, in);
            if (version != "gqa_attention_")
                throw serialization_error(prefix + "expected the tag '" + "gqa_attention_" + "', found '" + version +
                                          "'. The stream does not hold this layer at this position.");
            const char* names[4] = {"embedding dimension", "number of heads", "number of key-value heads",
                                    "head dimension"};
            // The sizes are compared before any parameters are read, so a mismatch is reported by
            // name, such as 8 stored heads against 4 expected, and not as a wrong parameter count.
            const long expected[4] = {E, H, KV, D};
            for (int i = 0; i < 4; ++i)
            {
                long stored = 0;
                deserialize(stored, in);
                if (stored != expected[i])
                    throw serialization_error(prefix + "the checkpoint has " + names[i] + " " +
                                              std::to_string(stored) + ", this network expects " +
                                              std::to_string(expected[i]) + ".");
            }
            bool qk_norm = false, causal = false;
            deserialize(qk_norm, in);
            if (qk_norm != (QK_NORM != 0))
                throw serialization_error(prefix + "the checkpoint " + (qk_norm ? "uses" : "does not use") +
                                          " QK normalisation, this network " + (qk_norm ? "does not." : "does."));
            deserialize(causal, in);
            if (causal != (CAUSAL != 0))
                throw serialization_error(prefix + "the checkpoint is " + (causal ? "causal" : "bidirectional") +
                                          ", this network is " + (causal ? "bidirectional" : "causal") +
                                          ". The weights have the same shape but the two do not compute the "
                                          "same thing.");
            // Reads into a fresh layer, so an exception further down leaves item unchanged.
            gqa_attention_ read;
            deserialize(read.params, in);
            deserialize(read.learning_rate_multiplier, in);
            deserialize(read.weight_decay_multiplier, in);
            deserialize(read.qkv_bias, in);
            deserialize(read.query_adapter, in);
            deserialize(read.value_adapter, in);
            deserialize(read.query_rotary, in);
            deserialize(read.key_rotary, in);
            deserialize(read.mask, in);
            deserialize(read.eps, in);
            // An active adapter corrects a product of E-wide rows with an E x E matrix, so both
            // its dimensions have to be E.
            for (const low_rank_adapter* a : {&read.query_adapter, &read.value_adapter})
                if (a->is_active() && (a->in_dim() != E || a->out_dim() != E))
                    throw serialization_error(prefix + "an adapter of the checkpoint does not match the " +
                                              "projections.");
            // The expected count follows the switches just read from the stream, not those of
            // item. An empty parameter tensor also passes, as for a layer saved before setup.
            const std::uint64_t want = expected_params(read.qkv_bias, read.query_adapter, read.value_adapter);
            if (read.params.size() != 0 && read.params.size() != want)
                throw serialization_error(prefix + "the checkpoint holds " + std::to_string(read.params.size()) +
                                          " parameters where its switches call for " + std::to_string(want) +
                                          ", QKV biases " + (read.qkv_bias ? "included" : "excluded") +
                                          ". It was written with another parameter layout.");
            // Views and offsets are not in the stream. They depend on the loaded bias switch and
            // adapters, so they are rebuilt once both are known.
            read.refresh_views();
            // The intermediate tensors of item are replaced by empty ones too, so a forward has to
            // run before the next backward.
            item = std::move(read);
        }

        friend std::ostream& operator<<(std::ostream& out, const gqa_attention_& item)
        {
            return out << "gqa_attention\t (embedding_dim=" << E << ", heads=" << H << ", kv_heads=" << KV
                       << ", head_dim=" << D << ", qkv_bias=" << (item.qkv_bias ? "true" : "false") << ", query "
                       << item.query_adapter << ", value " << item.value_adapter << ")";
        }

        friend void to_xml(const gqa_attention_& item, std::ostream& out)
        {
            out << "<gqa_attention embedding_dim='" << E << "' heads='" << H << "' kv_heads='" << KV
                << "' head_dim='" << D << "' qkv_bias='" << (item.qkv_bias ? "true" : "false") << "'>\n";
            to_xml(item.query_adapter, out);
            to_xml(item.value_adapter, out);
            to_xml(item.query_rotary, out);
            to_xml(item.key_rotary, out);
            to_xml(item.mask, out);
            out << mat(item.params);
            out << "</gqa_attention>\n";
        }

    private:
        // The single source for the parameter count, used by setup to allocate and by deserialize
        // to check. It must agree with the offsets in refresh_views.
        static std::uint64_t expected_params(bool bias, const low_rank_adapter& qa, const low_rank_adapter& va)
        {
            return 4 * projection_size + (bias ? 3 * E : 0) + qa.num_params() + va.num_params();
        }

        // Keeps dot products from growing with the head width, which would push the softmax
        // towards one-hot weights; D = 64 gives 0.125.
        static float score_scale() { return 1.0f / std::sqrt(static_cast<float>(D)); }

        alias_tensor_instance projection(tensor& t, int p) const { return projection_view(t, p * projection_size); }
        alias_tensor_const_instance projection(const tensor& t, int p) const
        {
            return projection_view(t, p * projection_size);
        }
        alias_tensor_instance bias_row(tensor& t, int p) const { return bias_view(t, bias_offset + p * E); }
        alias_tensor_const_instance bias_row(const tensor& t, int p) const
        {
            return bias_view(t, bias_offset + p * E);
        }

        // Lays the blocks end to end: with E = 256 the biases start at 262144 and the query
        // adapter at 262912, or at 262144 without biases. The value adapter follows directly after
        // the query adapter's values.
        void refresh_views()
        {
            projection_view = alias_tensor(E, E);
            bias_view = alias_tensor(1, E);
            bias_offset = 4 * projection_size;
            query_adapter_offset = bias_offset + (qkv_bias ? 3 * E : 0);
            value_adapter_offset = query_adapter_offset + query_adapter.num_params();
        }

        resizable_tensor params;
        alias_tensor projection_view, bias_view;
        std::uint64_t bias_offset = 0;
        low_rank_adapter query_adapter, value_adapter;
        std::uint64_t query_adapter_offset = 0, value_adapter_offset = 0;
        bool qkv_bias = false;
        resizable_tensor ones;
        double eps = 1e-5;
        // Members and not locals, so their memory is reused between calls and backward can read
        // v_heads, q_rotated, k_rotated, attention_weights and merged.
        resizable_tensor q, k, v, q_heads, k_heads, v_heads, q_rotated, k_rotated, scores, attention_weights,
            context, merged;
        resizable_tensor grad_merged, grad_context, grad_weights, grad_q, grad_k, grad_v, dq, dk, dv;
        std::int32_t batch_size = 0, sequence_length = 0;
        double learning_rate_multiplier = 1.0, weight_decay_multiplier = 1.0;
        rotary_positional_embedding_ query_rotary, key_rotary;
        tril_ mask;
    };

    template <long E, long H, long KV, long D, typename SUBNET>
    using gqa_attention = add_layer<gqa_attention_<E, H, KV, D, 0, 0>, SUBNET>;
}
