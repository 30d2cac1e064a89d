// Tensor kernels of the transformer layers that dlib's tensor toolbox lacks:
// rotary rotation, division by a square root, embedding lookup, splitting and
// merging of attention heads, RMS normalisation, two-mode softmax and the
// plane-wise matrix product, with the gradients that training needs.
//
// Every tensor is a dlib tensor of floats (num_samples, k, nr, nc), row-major:
// element (s, c, r, x) lies at ((s*k + c)*nr + r)*nc + x. Each kernel lives in
// dlib::cpu; dlib::tt forwards to it unchanged (there is no GPU path). Broken
// preconditions raise dlib::fatal_error through DLIB_CASSERT.
//
// This header pulls in dlib's tensor headers: include it only from the model
// sources and their tests.
#pragma once

#include <dlib/cuda/tensor.h>

namespace dlib
{
    // How softmax and the matrix product walk a tensor: CHANNEL_WISE treats the
    // k channels at each position (softmax) or each sample as a matrix row
    // (product); PLANE_WISE works on each nr x nc plane of every sample and channel.
    enum class operation_mode
    {
        CHANNEL_WISE = 0,
        PLANE_WISE = 1
    };

    namespace cpu
    {
        // Rotates the interleaved pairs (2j, 2j+1) of every vector of data
        // (n, k, T, d) by the angle of its position p and pair j, read from the
        // tables (1, 1, T, d/2). invert turns by the opposite angle. An odd last
        // element is left alone. The work is spread over dlib's default pool.
        void apply_rotary_positional_embedding(bool invert, tensor& data, const tensor& cos_cache,
                                               const tensor& sin_cache);

        // dest[i] = num[i] / sqrt(max(sqnorm[i], eps)).
        void divide_by_sqrt(tensor& dest, const tensor& num, const tensor& sqnorm, double eps);

        // dest (n, k, nr, E), sized by the caller: row (s, c, r) is row t of embs
        // (rows x E x 1 x 1), t = src(s, c, r, 0) as an integer; zeros when t is
        // outside the table.
        void embeddings(resizable_tensor& dest, const tensor& src, const tensor& embs);

        // grads row t += gradient_input row (s, c, r) for every valid id t.
        void embeddings_gradient(const tensor& src, const tensor& gradient_input, tensor& grads);

        // dst (n, heads, nr, d) from src (n, 1, nr, heads*d): head h takes the
        // columns h*d .. h*d + d - 1. add_to adds instead of copying.
        void split_heads(bool add_to, tensor& dst, const tensor& src);

        // The inverse layout: dst (n, 1, nr, heads*d) from src (n, heads, nr, d).
        void merge_heads(bool add_to, tensor& dst, const tensor& src);

        // RMS normalisation of every vector over nc (over_nc) or over the k
        // channels: dest = src * gamma / sqrt(mean(src^2) + eps); scale keeps the
        // factor of each vector.
        void rms_normalize(double eps, resizable_tensor& dest, resizable_tensor& scale, const tensor& src,
                           const tensor& gamma, bool over_nc);

        // Gradient of rms_normalize with the scale of the forward pass:
        // src_grad += d/dsrc, gamma_grad = d/dgamma (assigned).
        void rms_normalize_gradient(const tensor& gradient_input, const tensor& scale, const tensor& src,
                                    const tensor& gamma, tensor& src_grad, tensor& gamma_grad, bool over_nc);

        // Softmax along each row of every plane (PLANE_WISE) or across the k
        // channels at each position (CHANNEL_WISE). A PLANE_WISE row of -inf
        // only gives zeros.
        void softmax(tensor& dest, const tensor& src, operation_mode mode);

        // grad = (or +=, when grad is not dest) the gradient of softmax, dest
        // holding its output.
        void softmax_gradient(tensor& grad, const tensor& dest, const tensor& gradient_input, operation_mode mode);

        // Adds the bias values to every run of bias.size() values of dest.
        void add_bias_rows(tensor& dest, const tensor& bias);
    }

    namespace tt
    {
        void apply_rotary_positional_embedding(bool invert, tensor& data, const tensor& cos_cache,
                                               const tensor& sin_cache);
        void divide_by_sqrt(tensor& dest, const tensor& num, const tensor& sqnorm, double eps);
        void embeddings(resizable_tensor& dest, const tensor& src, const tensor& embs);
        void embeddings_gradient(const tensor& src, const tensor& gradient_input, tensor& grads);
        void split_heads(bool add_to, tensor& dst, const tensor& src);
        void merge_heads(bool add_to, tensor& dst, const tensor& src);
        void rms_normalize(double eps, resizable_tensor& dest, resizable_tensor& scale, const tensor& src,
                           const tensor& gamma, bool over_nc);
        void rms_normalize_gradient(const tensor& gradient_input, const tensor& scale, const tensor& src,
                                    const tensor& gamma, tensor& src_grad, tensor& gamma_grad, bool over_nc);
        void softmax(tensor& dest, const tensor& src, operation_mode mode);
        void softmax_gradient(tensor& grad, const tensor& dest, const tensor& gradient_input, operation_mode mode);
        void add_bias_rows(tensor& dest, const tensor& bias);

        // dest = alpha * L * R + beta * dest. CHANNEL_WISE is dlib's product over
        // whole tensors (rows are samples). PLANE_WISE multiplies plane by plane:
        // for every sample and channel, L and R are that plane's nr x nc matrix
        // (transposed when asked) and dest's plane receives the product.
        void gemm(float beta, tensor& dest, float alpha, const tensor& lhs, bool trans_lhs, const tensor& rhs,
                  bool trans_rhs, operation_mode mode);
    }
}
