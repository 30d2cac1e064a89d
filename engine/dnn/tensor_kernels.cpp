/*
 * Computes the tensor operations of attention, embedding and normalisation layers in dlib::cpu, on
 * raw host pointers, and exposes them through thin wrappers in dlib::tt. The plane-wise matrix
 * product is the exception: it lives in dlib::tt and hands each plane to dlib's own product. Inner
 * loops over one vector or row go partly to the vector kernels, while this code works out shapes,
 * offsets and strides. Nothing is kept between calls, so a backward step depends on what the
 * caller saved: rms_normalize_gradient needs the scale that rms_normalize filled, and
 * softmax_gradient needs the output of softmax.
 */
#include "engine/dnn/tensor_kernels.h"

#include "engine/dnn/vector_kernels.h"

#include <dlib/cuda/tensor_tools.h>
#include <dlib/threads.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Keep products and sums apart, as the vector kernels do, so that both engine
// builds give the same bits.
#pragma GCC optimize("fp-contract=off")

namespace dlib
{
    namespace cpu
    {
        // Works in place: data is both input and result. Since invert only turns by the opposite
        // angle, a second call with the same tables and invert flipped undoes the first up to
        // rounding.
        void apply_rotary_positional_embedding(bool invert, tensor& data, const tensor& cos_cache,
                                               const tensor& sin_cache)
        {
            const long n = data.num_samples(), k = data.k(), seq_len = data.nr(), d_head = data.nc();
            const long half_d = d_head / 2;
            // These checks come before the early return for empty data, so the tables must fit the
            // window and width even when there is nothing to rotate.
            DLIB_CASSERT(cos_cache.nr() == seq_len, "cos_cache rows must match seq_len");
            DLIB_CASSERT(cos_cache.nc() == half_d, "cos_cache cols must be d_head/2");
            DLIB_CASSERT(sin_cache.nr() == seq_len, "sin_cache rows must match seq_len");
            DLIB_CASSERT(sin_cache.nc() == half_d, "sin_cache cols must be d_head/2");
            // Counts pairs, not floats. It is zero for an empty tensor and also when d_head is
            // below 2, and returning then keeps the division by half_d further down from dividing
            // by zero.
            const long items = half_d * seq_len * k * n;
            if (items == 0)
                return;

            float* const out = data.host();
            const float* const cs = cos_cache.host();
            const float* const sn = sin_cache.host();
            // One work unit is one vector (its half_d pairs): a vector's pairs are
            // contiguous and share the table row of its position.
            const auto rotate_vectors = [&](long first, long last) {
                for (long v = first; v < last; ++v)
                {
                    // Vectors are numbered straight through samples and heads, with the position
                    // running fastest, so the remainder gives the position wherever a block
                    // starts. With seq_len 4 and d_head 6, vector 9 is position 1: its data starts
                    // at float 54 and its table row at float 3.
                    const long p = v % seq_len;
                    // Data advances by d_head but the tables by half_d, which keeps the vectors
                    // aligned when d_head is odd: at 7, three pairs are turned and the seventh
                    // value is skipped.
                    rotate_pairs(invert, out + v * d_head, cs + p * half_d, sn + p * half_d, half_d);
                }
            };
            const long vectors = items / half_d;
            // Below this many pairs, handing blocks to the pool costs more than
            // the rotation itself.
            constexpr long min_parallel_items = 1L << 15;
            thread_pool& pool = default_thread_pool();
            const long threads = static_cast<long>(pool.num_threads_in_pool());
            // A pool without a second thread gains nothing from splitting, so the caller's thread
            // does it all. With 8 heads and d_head 64, one sample of 64 positions has 16384 pairs
            // and stays here, while 128 positions reach 32768 and may go to the pool.
            if (threads <= 1 || items < min_parallel_items)
            {
                rotate_vectors(0, vectors);
                return;
            }
            // Aims at about eight blocks per thread, and at least one vector per block so that the
            // next division is valid. For 1024 vectors and 4 threads, a block holds 32 vectors and
            // there are 32 blocks.
            const long block = std::max(1L, vectors / (threads * 8));
            // Rounds up so that a short last block still gets its turn; the std::min below then
            // cuts that block off at the last vector.
            const long blocks = (vectors + block - 1) / block;
            // Blocks cover disjoint vectors and only read the tables, so they need no lock and the
            // split does not affect the result. The lambdas capture locals by reference, which
            // holds because parallel_for returns only after every block is done.
            parallel_for(pool, 0, blocks, [&](long b) {
                rotate_vectors(b * block, std::min(vectors, (b + 1) * block));
            }, 1);
        }

        // The floor eps replaces a small sqnorm value rather than being added to it, so larger
        // values are divided by their exact root. With eps 0.01, a sqnorm of 4 divides by 2 and a
        // sqnorm of 0 divides by 0.1.
        void divide_by_sqrt(tensor& dest, const tensor& num, const tensor& sqnorm, double eps)
        {
            DLIB_CASSERT(dest.size() == num.size() && dest.size() == sqnorm.size());
            const float e = static_cast<float>(eps);
            float* d = dest.host();
            const float* a = num.host();
            const float* s = sqnorm.host();
            for (size_t i = 0; i < dest.size(); ++i)
                d[i] = a[i] / std::sqrt(std::max(s[i], e));
        }

        // Only reads the shape of dest and never resizes it, although the type would allow it; the
        // caller must set the size first or the second check fails.
        void embeddings(resizable_tensor& dest, const tensor& src, const tensor& embs)
        {
            DLIB_CASSERT(src.nr() > 0 && embs.num_samples() > 0 && embs.k() > 0 && embs.nr() == 1 &&
                             embs.nc() == 1,
                         "\nsrc.num_samples(): " << src.num_samples() << "\nsrc.k(): " << src.k()
                                                 << "\nsrc.nr(): " << src.nr() << "\nsrc.nc(): " << src.nc()
                                                 << "\nembs.num_samples(): " << embs.num_samples()
                                                 << "\nembs.k(): " << embs.k() << "\nembs.nr(): " << embs.nr()
                                                 << "\nembs.nc(): " << embs.nc());
            // One id is read per row of src, from column 0; the step of src.nc() in the loop
            // passes over further columns.
            const long rows = src.num_samples() * src.k() * src.nr();
            const long width = embs.k();
            const long table_rows = embs.num_samples();
            DLIB_CASSERT(dest.num_samples() == src.num_samples() && dest.k() == src.k() &&
                         dest.nr() == src.nr() && dest.nc() == width);
            const float* ids = src.host();
            const float* table = embs.host();
            float* out = dest.host();
            for (long row = 0; row < rows; ++row)
            {
                // Compare as a double: an id far outside the int range must not
                // be converted first.
                const double id = ids[row * src.nc()];
                // With a table of 100 rows, an id of 99.7 reads row 99, while 100 and -1 give
                // zeros. A NaN fails both comparisons and so gives zeros too, without ever being
                // converted to an integer.
                float* dst = out + row * width;
                // The id truncates toward zero, so -0.5 reads row 0 like 0 does.
                if (id > -1 && id < table_rows)
                    std::copy_n(table + static_cast<long>(id) * width, width, dst);
                else
                    std::fill_n(dst, width, 0.0f);
            }
        }

        // Adds into grads without clearing it, so the caller must zero it before the first call of
        // a step. An id that occurs several times collects the sum of its rows' gradients.
        void embeddings_gradient(const tensor& src, const tensor& gradient_input, tensor& grads)
        {
            const long rows = src.num_samples() * src.k() * src.nr();
            const long width = grads.k();
            DLIB_CASSERT(static_cast<long>(gradient_input.size()) == rows * width);
            const float* ids = src.host();
            const float* g = gradient_input.host();
            float* out = grads.host();
            for (long row = 0; row < rows; ++row)
            {
                const double id = ids[row * src.nc()];
                // The same range test as in embeddings, so a row that was output as zeros trains
                // nothing. Written as a negation, it also skips a NaN id.
                if (!(id > -1 && id < grads.num_samples()))
                    continue;
                float* dst = out + static_cast<long>(id) * width;
                const float* from = g + row * width;
                for (long x = 0; x < width; ++x)
                    dst[x] += from[x];
            }
        }

        // dst and src differ only in where a head's run of d values lies; wide
        // is the (n, 1, nr, heads*d) side, narrow the (n, heads, nr, d) side.
        static void move_heads(bool add_to, bool to_narrow, float* narrow, float* wide, long n, long heads,
                               long nr, long d)
        {
            // The loops follow the narrow layout, so a run of d values is contiguous on both sides
            // and can be moved whole.
            for (long s = 0; s < n; ++s)
                for (long h = 0; h < heads; ++h)
                    for (long r = 0; r < nr; ++r)
                    {
                        // For heads 2, nr 4 and d 3, the run of sample 1, head 1, row 2 starts at
                        // ((1*2+1)*4+2)*3 = 42 here and at (1*4+2)*6+3 = 39 on the wide side.
                        float* a = narrow + ((s * heads + h) * nr + r) * d;
                        float* b = wide + (s * nr + r) * heads * d + h * d;
                        float* to = to_narrow ? a : b;
                        const float* from = to_narrow ? b : a;
                        if (add_to)
                            for (long x = 0; x < d; ++x)
                                to[x] += from[x];
                        else
                            std::copy_n(from, d, to);
                    }
        }

        void split_heads(bool add_to, tensor& dst, const tensor& src)
        {
            DLIB_CASSERT(src.k() == 1);
            DLIB_CASSERT(dst.num_samples() == src.num_samples());
            DLIB_CASSERT(dst.nr() == src.nr());
            DLIB_CASSERT(src.nc() == dst.k() * dst.nc());
            // Both layouts hold the same number of floats but order them differently, so working
            // in place would overwrite runs before they are read.
            DLIB_CASSERT(!is_same_object(dst, src));
            // The cast only serves the shared signature of move_heads: with to_narrow true, the
            // wide side is the source and is only read.
            move_heads(add_to, true, dst.host(), const_cast<float*>(src.host()), dst.num_samples(), dst.k(),
                       dst.nr(), dst.nc());
        }

        // Runs move_heads the other way, so src is now the narrow side, and the head count and run
        // length come from src instead of dst. With add_to set, it can carry the gradient of
        // split_heads back, and split_heads can do the same for this one.
        void merge_heads(bool add_to, tensor& dst, const tensor& src)
        {
            DLIB_CASSERT(dst.k() == 1);
            DLIB_CASSERT(dst.num_samples() == src.num_samples());
            DLIB_CASSERT(dst.nr() == src.nr());
            DLIB_CASSERT(dst.nc() == src.k() * src.nc());
            DLIB_CASSERT(!is_same_object(dst, src));
            move_heads(add_to, false, const_cast<float*>(src.host()), dst.host(), src.num_samples(), src.k(),
                       src.nr(), src.nc());
        }

        // Sizes dest and scale itself. The shape of scale depends on over_nc, one factor per
        // normalised vector, so the gradient must be called with the same over_nc.
        void rms_normalize(double eps, resizable_tensor& dest, resizable_tensor& scale, const tensor& src,
                           const tensor& gamma, bool over_nc)
        {
            const long n = src.num_samples(), k = src.k(), nr = src.nr(), nc = src.nc();
            const float e = static_cast<float>(eps);
            if (over_nc)
            {
                const long ncs = nc;
                DLIB_CASSERT(gamma.num_samples() == 1 && gamma.k() == 1 && gamma.nr() == 1 &&
                             gamma.nc() == ncs && eps > 0);
                // Sizing comes before the host pointers are taken, because a resize may move the
                // memory they point to.
                dest.copy_size(src);
                scale.set_size(n, k, nr, 1);
                const long vectors = n * k * nr;
                const float* in = src.host();
                const float* g = gamma.host();
                float* out = dest.host();
                float* f = scale.host();
                for (long v = 0; v < vectors; ++v)
                    f[v] = rms_normalize_vector(in + v * nc, g, out + v * nc, nc, e);
                return;
            }
            const long ks = k;
            DLIB_CASSERT(gamma.num_samples() == 1 && gamma.k() == 1 && gamma.nr() == 1 && gamma.nc() == ks &&
                         eps > 0);
            dest.copy_size(src);
            // One factor per sample and position, with the channel dimension collapsed to 1, so
            // that s * plane + i addresses it below.
            scale.set_size(n, 1, nr, nc);
            const long plane = nr * nc;
            const float* in = src.host();
            const float* g = gamma.host();
            float* out = dest.host();
            float* f = scale.host();
            for (long s = 0; s < n; ++s)
                for (long i = 0; i < plane; ++i)
                {
                    // The values of one vector lie plane floats apart here, so the sum is gathered
                    // over the channels first and the factor is applied in a second pass.
                    float sum = 0;
                    for (long c = 0; c < k; ++c)
                    {
                        const float x = in[(s * k + c) * plane + i];
                        sum += x * x;
                    }
                    // eps sits inside the root and keeps the factor finite for an all-zero vector.
                    // For channels 3 and 4 with a negligible eps, the mean square is 12.5 and the
                    // factor about 0.283, giving 0.849 and 1.131 before gamma.
                    const float factor = 1.0f / std::sqrt(sum / k + e);
                    f[s * plane + i] = factor;
                    for (long c = 0; c < k; ++c)
                    {
                        const long at = (s * k + c) * plane + i;
                        out[at] = factor * in[at] * g[c];
                    }
                }
        }

        // Treats its two outputs differently: gamma_grad is overwritten, while src_grad is added
        // to, so the caller must have initialised src_grad.
        void rms_normalize_gradient(const tensor& gradient_input, const tensor& scale, const tensor& src,
                                    const tensor& gamma, tensor& src_grad, tensor& gamma_grad, bool over_nc)
        {
            DLIB_CASSERT(have_same_dimensions(gradient_input, src) && have_same_dimensions(src_grad, src));
            DLIB_CASSERT(gamma_grad.size() == gamma.size());
            const long n = src.num_samples(), k = src.k(), nr = src.nr(), nc = src.nc();
            const float* g = gradient_input.host();
            const float* x = src.host();
            const float* f = scale.host();
            const float* gm = gamma.host();
            float* dx = src_grad.host();
            float* dg = gamma_grad.host();
            std::fill_n(dg, gamma_grad.size(), 0.0f);
            // With y = f*x*gamma and f = (mean(x^2) + eps)^-1/2:
            // dx_i = f*gamma_i*g_i - f^3/len * x_i * sum_j g_j*gamma_j*x_j.
            if (over_nc)
            {
                // Checks the size of scale against this mode's count of vectors, which catches
                // most mix-ups with a scale made for the other mode.
                DLIB_CASSERT(static_cast<long>(scale.size()) == n * k * nr && static_cast<long>(gamma.size()) == nc);
                for (long v = 0; v < n * k * nr; ++v)
                {
                    const float* gv = g + v * nc;
                    const float* xv = x + v * nc;
                    float* dv = dx + v * nc;
                    float dot = 0;
                    for (long i = 0; i < nc; ++i)
                    {
                        dot += gv[i] * gm[i] * xv[i];
                        dg[i] += gv[i] * f[v] * xv[i];
                    }
                    // The dot product must be complete before any dv value is written, hence two
                    // loops. For x = (3, 4), gamma 1, gradient (1, 0) and negligible eps, f is
                    // 0.2828, dot is 3 and cube is 0.01131, so the vector receives about 0.181 and
                    // -0.136.
                    const float cube = f[v] * f[v] * f[v] / nc;
                    for (long i = 0; i < nc; ++i)
                        dv[i] += f[v] * gm[i] * gv[i] - cube * xv[i] * dot;
                }
                return;
            }
            const long plane = nr * nc;
            DLIB_CASSERT(static_cast<long>(scale.size()) == n * plane && static_cast<long>(gamma.size()) == k);
            for (long s = 0; s < n; ++s)
                for (long i = 0; i < plane; ++i)
                {
                    // The same two passes as above, with the channels of one position as the
                    // vector, and k in place of nc as its length.
                    const float fv = f[s * plane + i];
                    float dot = 0;
                    for (long c = 0; c < k; ++c)
                    {
                        const long at = (s * k + c) * plane + i;
                        dot += g[at] * gm[c] * x[at];
                        dg[c] += g[at] * fv * x[at];
                    }
                    const float cube = fv * fv * fv / k;
                    for (long c = 0; c < k; ++c)
                    {
                        const long at = (s * k + c) * plane + i;
                        dx[at] += fv * gm[c] * g[at] - cube * x[at] * dot;
                    }
                }
        }

        void softmax(tensor& dest, const tensor& src, operation_mode mode)
        {
            DLIB_CASSERT(have_same_dimensions(dest, src));
            DLIB_CASSERT(mode == operation_mode::CHANNEL_WISE || mode == operation_mode::PLANE_WISE,
                         "Invalid softmax mode");
            const long n = src.num_samples(), k = src.k(), nr = src.nr(), nc = src.nc();
            const float* in = src.host();
            float* out = dest.host();
            if (mode == operation_mode::PLANE_WISE)
            {
                for (long row = 0; row < n * k * nr; ++row)
                    softmax_row(in + row * nc, out + row * nc, nc);
                return;
            }
            const long plane = nr * nc;
            for (long s = 0; s < n; ++s)
                for (long i = 0; i < plane; ++i)
                {
                    // Both pointers start at channel 0 of this position; the other channels follow
                    // at steps of plane.
                    const float* a = in + s * k * plane + i;
                    float* b = out + s * k * plane + i;
                    float m = -std::numeric_limits<float>::infinity();
                    for (long c = 0; c < k; ++c)
                        m = std::max(m, a[c * plane]);
                    float sum = 0;
                    for (long c = 0; c < k; ++c)
                    {
                        // Subtracting the maximum leaves the ratios unchanged and keeps each
                        // exponent at or below zero, so large finite inputs do not overflow.
                        // Inputs 1 and 3 become exp(-2) = 0.135 and 1, and after the division
                        // 0.119 and 0.881.
                        b[c * plane] = std::exp(a[c * plane] - m);
                        sum += b[c * plane];
                    }
                    for (long c = 0; c < k; ++c)
                        b[c * plane] /= sum;
                }
        }

        // Along rows, the result overwrites grad when grad and gradient_input are the same tensor,
        // and is added to grad otherwise. In the adding case, the caller must have initialised
        // grad.
        void softmax_gradient(tensor& grad, const tensor& dest, const tensor& gradient_input, operation_mode mode)
        {
            DLIB_CASSERT(have_same_dimensions(grad, dest) && have_same_dimensions(grad, gradient_input));
            DLIB_CASSERT(mode == operation_mode::CHANNEL_WISE || mode == operation_mode::PLANE_WISE,
                         "Invalid softmax mode");
            if (mode == operation_mode::CHANNEL_WISE)
            {
                tt::softmax_gradient(grad, dest, gradient_input);
                return;
            }
            // d src_x = y_x * (g_x - sum_j g_j*y_j), along each row.
            const bool assign = is_same_object(grad, gradient_input);
            const long nc = dest.nc();
            const long rows = dest.num_samples() * dest.k() * dest.nr();
            const float* y = dest.host();
            const float* g = gradient_input.host();
            float* out = grad.host();
            for (long row = 0; row < rows; ++row)
            {
                const float* yr = y + row * nc;
                const float* gr = g + row * nc;
                float* o = out + row * nc;
                // The whole dot product is taken before the row is written, since grad may share
                // its memory with gradient_input.
                float dot = 0;
                for (long x = 0; x < nc; ++x)
                    dot += gr[x] * yr[x];
                for (long x = 0; x < nc; ++x)
                {
                    // For outputs (0.25, 0.75) and gradient (1, 0), dot is 0.25 and the row gets
                    // 0.1875 and -0.1875. These sum to zero because shifting all inputs equally
                    // leaves softmax unchanged.
                    const float v = yr[x] * (gr[x] - dot);
                    o[x] = assign ? v : o[x] + v;
                }
            }
        }

        void add_bias_rows(tensor& dest, const tensor& bias)
        {
            // The test for an empty bias must come first, as it protects the remainder from a
            // division by zero.
            DLIB_CASSERT(bias.size() > 0 && dest.size() % bias.size() == 0);
            // Passes on a row count and a row width: 24 values in dest with a bias of 4 make 6
            // rows.
            cpu::add_bias_rows(dest.host(), bias.host(), static_cast<long>(dest.size() / bias.size()),
                               static_cast<long>(bias.size()));
        }
    }

    namespace tt
    {
        void apply_rotary_positional_embedding(bool invert, tensor& data, const tensor& cos_cache,
                                               const tensor& sin_cache)
        {
            cpu::apply_rotary_positional_embedding(invert, data, cos_cache, sin_cache);
        }

        void divide_by_sqrt(tensor& dest, const tensor& num, const tensor& sqnorm, double eps)
        {
            DLIB_CASSERT(dest.size() == num.size() && dest.size() == sqnorm.size());
            cpu::divide_by_sqrt(dest, num, sqnorm, eps);
        }

        void embeddings(resizable_tensor& dest, const tensor& src, const tensor& embs)
        {
            cpu::embeddings(dest, src, embs);
        }

        void embeddings_gradient(const tensor& src, const tensor& gradient_input, tensor& grads)
        {
            cpu::embeddings_gradient(src, gradient_input, grads);
        }

        void split_heads(bool add_to, tensor& dst, const tensor& src) { cpu::split_heads(add_to, dst, src); }

        void merge_heads(bool add_to, tensor& dst, const tensor& src) { cpu::merge_heads(add_to, dst, src); }

        void rms_normalize(double eps, resizable_tensor& dest, resizable_tensor& scale, const tensor& src,
                           const tensor& gamma, bool over_nc)
        {
            cpu::rms_normalize(eps, dest, scale, src, gamma, over_nc);
        }

        void rms_normalize_gradient(const tensor& gradient_input, const tensor& scale, const tensor& src,
                                    const tensor& gamma, tensor& src_grad, tensor& gamma_grad, bool over_nc)
        {
            cpu::rms_normalize_gradient(gradient_input, scale, src, gamma, src_grad, gamma_grad, over_nc);
        }

        void softmax(tensor& dest, const tensor& src, operation_mode mode) { cpu::softmax(dest, src, mode); }

        void softmax_gradient(tensor& grad, const tensor& dest, const tensor& gradient_input, operation_mode mode)
        {
            cpu::softmax_gradient(grad, dest, gradient_input, mode);
        }

        void add_bias_rows(tensor& dest, const tensor& bias) { cpu::add_bias_rows(dest, bias); }

        // Adds a mode to dlib's product. Only PLANE_WISE checks shapes here; CHANNEL_WISE passes
        // the arguments on as they are.
        void gemm(float beta, tensor& dest, float alpha, const tensor& lhs, bool trans_lhs, const tensor& rhs,
                  bool trans_rhs, operation_mode mode)
        {
            if (mode == operation_mode::CHANNEL_WISE)
            {
                // Without the mode argument, this call resolves to dlib's own gemm, not back to
                // this function.
                gemm(beta, dest, alpha, lhs, trans_lhs, rhs, trans_rhs);
                return;
            }
            DLIB_CASSERT(mode == operation_mode::PLANE_WISE);
            DLIB_CASSERT(dest.num_samples() == lhs.num_samples() && dest.num_samples() == rhs.num_samples() &&
                         dest.k() == lhs.k() && dest.k() == rhs.k());
            const long planes = dest.num_samples() * dest.k();
            // Rows and columns of each operand after any transposition. For two T x d planes with
            // trans_rhs set, lr = T, lc = rr = d and rc = T, so dest must have T x T planes.
            const long lr = trans_lhs ? lhs.nc() : lhs.nr(), lc = trans_lhs ? lhs.nr() : lhs.nc();
            const long rr = trans_rhs ? rhs.nc() : rhs.nr(), rc = trans_rhs ? rhs.nr() : rhs.nc();
            DLIB_CASSERT(lc == rr && dest.nr() == lr && dest.nc() == rc);
            // The two sizes fill num_samples and k of each view, because dlib's gemm takes samples
            // as matrix rows; a plane's nr thus becomes the row count.
            alias_tensor lhs_plane(lhs.nr(), lhs.nc()), rhs_plane(rhs.nr(), rhs.nc()),
                dest_plane(dest.nr(), dest.nc());
            for (long p = 0; p < planes; ++p)
            {
                // The view writes straight into dest's memory at plane p. It needs a name because
                // gemm takes its destination by non-const reference, which a temporary cannot bind
                // to.
                auto d = dest_plane(dest, p * dest_plane.size());
                gemm(beta, d, alpha, lhs_plane(lhs, p * lhs_plane.size()), trans_lhs,
                     rhs_plane(rhs, p * rhs_plane.size()), trans_rhs);
            }
        }
    }
}
