// Inner loops of the fused kernels, one vector at a time: the pair rotation,
// the RMS normalisation of one vector and the softmax of one row.
//
// Each has a generic path and a vector path (SSE2 in the baseline engine,
// AVX2 in the AVX2 engine) that perform the same float operations in the same
// order lane by lane, without fused multiply-adds: every path gives the same
// bits, so both engine builds give the same results. Sums run over eight
// fixed lanes (element i into lane i mod 8), combined as (0+4, 1+5, 2+6, 3+7),
// then (0+2, 1+3), then (0+1), then the tail in order.
#pragma once

namespace dlib::cpu
{
    // Tests force the generic path to check the vector path against it.
    void force_generic_kernels(bool on);
    bool generic_kernels_forced();

    // Rotates the half_d interleaved pairs of v by the angles whose cosines and
    // sines are cs and sn; invert turns the other way.
    void rotate_pairs(bool invert, float* v, const float* cs, const float* sn, long half_d);

    // out = in * gamma / sqrt(mean(in^2) + eps); returns the factor.
    float rms_normalize_vector(const float* in, const float* gamma, float* out, long n, float eps);

    // out = softmax of the n values of in; a row of -inf only gives zeros.
    void softmax_row(const float* in, float* out, long n);

    // out = e^(in - max of in), returning the sum that softmax_row divides
    // by (0, with zeros, for a row of -inf); in and out may be one array.
    float softmax_numerators(const float* in, float* out, long n);

    // out = up * silu(gate) = up * (gate / (1 + e^-gate)), n values.
    void silu_product(const float* gate, const float* up, float* out, long n);

    // e^x for each of the n values (within 2 ulp of expf; 0 below -87.33).
    void exp_values(const float* in, float* out, long n);

    // Adds bias (n values) to each of the rows of out, n values a row.
    void add_bias_rows(float* out, const float* bias, long rows, long n);
}
