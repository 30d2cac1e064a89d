// Inner loops of the fused kernels, one vector at a time: the pair rotation,
// the RMS normalisation of one vector and the softmax of one row. They are
// written so the compiler vectorises them in either engine build; every sum
// runs in float, in index order, so both builds give the same results.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace dlib::cpu
{
    // Rotates the half_d interleaved pairs of v by the angles whose cosines and
    // sines are cs and sn; invert turns the other way.
    inline void rotate_pairs(bool invert, float* v, const float* cs, const float* sn, long half_d)
    {
        const float sign = invert ? -1.0f : 1.0f;
        for (long j = 0; j < half_d; ++j)
        {
            const float c = cs[j], s = sign * sn[j];
            const float x0 = v[2 * j], x1 = v[2 * j + 1];
            v[2 * j] = x0 * c - x1 * s;
            v[2 * j + 1] = x0 * s + x1 * c;
        }
    }

    // out = in * gamma / sqrt(mean(in^2) + eps); returns the factor.
    inline float rms_normalize_vector(const float* in, const float* gamma, float* out, long n, float eps)
    {
        float sum = 0;
        for (long i = 0; i < n; ++i)
            sum += in[i] * in[i];
        const float f = 1.0f / std::sqrt(sum / n + eps);
        for (long i = 0; i < n; ++i)
            out[i] = f * in[i] * gamma[i];
        return f;
    }

    // out = softmax of the n values of in; a row of -inf only gives zeros.
    inline void softmax_row(const float* in, float* out, long n)
    {
        float m = -std::numeric_limits<float>::infinity();
        for (long i = 0; i < n; ++i)
            m = std::max(m, in[i]);
        if (m == -std::numeric_limits<float>::infinity())
        {
            std::fill_n(out, n, 0.0f);
            return;
        }
        float sum = 0;
        for (long i = 0; i < n; ++i)
        {
            out[i] = std::exp(in[i] - m);
            sum += out[i];
        }
        for (long i = 0; i < n; ++i)
            out[i] /= sum;
    }
}
