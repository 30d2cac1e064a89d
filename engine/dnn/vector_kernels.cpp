/*
 * Computes exponentials, softmax rows, gated products, RMS normalisation, pair rotations and bias
 * sums over plain float arrays. The build fixes a width of 8, 4 or 1 lanes, and thin wrappers give
 * both vector widths the same vocabulary, so vexp is written once. A kernel with a vector path
 * asks vector_path, handles the full groups and lets a scalar loop finish from the index reached.
 * Sums go through eight lanes and combine_lanes at each width, because float addition depends on
 * order. The one piece of shared state is the flag that forces the generic path.
 */
#include "engine/dnn/vector_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__AVX2__)
#include <immintrin.h>
#define MVT_VECTOR_WIDTH 8
#elif defined(__SSE2__)
#include <emmintrin.h>
#define MVT_VECTOR_WIDTH 4
#else
#define MVT_VECTOR_WIDTH 1
#endif

// A fused multiply-add rounds once where the generic path rounds twice: keep
// every product and sum apart so that the builds agree bit for bit.
#pragma GCC optimize("fp-contract=off")

namespace dlib::cpu
{
    namespace
    {
        // Process-wide switch, read through vector_path. It is atomic because kernels may run on
        // other threads while it is set; no other data is published through it, so relaxed reads
        // are enough.
        std::atomic<bool> generic_forced {false};

        // The exponential, after the classic single-precision reduction: e^x =
        // 2^n * e^r with n = round(x / ln 2), r = x - n ln 2 in two parts, and
        // e^r from a polynomial of degree 7.
        constexpr float exp_high = 88.0f, exp_low = -87.33654f;
        // ln 2 is split so that n * ln2_hi is exact for the small n used here, as ln2_hi has few
        // significant bits; ln2_lo supplies the rest. Subtracting n * ln 2 in one step would lose
        // low bits of r to cancellation.
        constexpr float log2e = 1.44269504088896341f, ln2_hi = 0.693359375f, ln2_lo = -2.12194440e-4f;
        constexpr float p0 = 1.9875691500e-4f, p1 = 1.3981999507e-3f, p2 = 8.3334519073e-3f,
                        p3 = 4.1665795894e-2f, p4 = 1.6666665459e-1f, p5 = 5.0000001201e-1f;

        float exp_one(float x)
        {
            // The negated comparison also catches NaN, which is returned as it is. Other values
            // that fail it, -inf included, give 0, which keeps n at -126 or above, the lowest
            // exponent of a normal float.
            if (!(x >= exp_low))
                return std::isnan(x) ? x : 0.0f;
            // Large inputs saturate: 100 and +inf both give about e^88, or 1.65e38, and not
            // infinity. At 88, n is 127, the highest exponent the scale below can hold.
            x = std::min(x, exp_high);
            // Rounds by the current rounding mode, as vround does; std::round sends halves away
            // from zero and could pick another n. For x = 1, n is 1 and r about 0.307.
            const float n = std::nearbyint(x * log2e);
            float r = x - n * ln2_hi;
            r = r - n * ln2_lo;
            // Horner's scheme, one product and one sum a line. vexp repeats these steps in this
            // order, so a change here needs the same change there.
            float y = p0;
            y = y * r + p1;
            y = y * r + p2;
            y = y * r + p3;
            y = y * r + p4;
            y = y * r + p5;
            y = y * (r * r) + r + 1.0f;
            // Writes 2^n straight into the exponent field: n = 1 gives 128 << 23 = 0x40000000,
            // which is the float 2. The memcpy reads the bits as a float without breaking the
            // aliasing rules.
            const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
            float scale;
            std::memcpy(&scale, &bits, sizeof scale);
            return y * scale;
        }

#if MVT_VECTOR_WIDTH == 8
        using vfloat = __m256;
        using vint = __m256i;
        inline vfloat vload(const float* p) { return _mm256_loadu_ps(p); }
        inline void vstore(float* p, vfloat v) { _mm256_storeu_ps(p, v); }
        inline vfloat vset(float x) { return _mm256_set1_ps(x); }
        inline vfloat vadd(vfloat a, vfloat b) { return _mm256_add_ps(a, b); }
        inline vfloat vsub(vfloat a, vfloat b) { return _mm256_sub_ps(a, b); }
        inline vfloat vmul(vfloat a, vfloat b) { return _mm256_mul_ps(a, b); }
        inline vfloat vdiv(vfloat a, vfloat b) { return _mm256_div_ps(a, b); }
        inline vfloat vmin(vfloat a, vfloat b) { return _mm256_min_ps(a, b); }
        inline vfloat vmax(vfloat a, vfloat b) { return _mm256_max_ps(a, b); }
        inline vfloat vand(vfloat a, vfloat b) { return _mm256_and_ps(a, b); }
        // An ordered comparison: a NaN lane gives an empty mask and so counts as out of range in
        // vexp.
        inline vfloat vge(vfloat a, vfloat b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
        inline vfloat visnan(vfloat a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
        // blendv takes its second operand where the mask is set, hence b before a.
        inline vfloat vselect(vfloat mask, vfloat a, vfloat b) { return _mm256_blendv_ps(b, a, mask); }
        inline vint vround(vfloat a) { return _mm256_cvtps_epi32(a); }
        inline vfloat vfloat_of(vint a) { return _mm256_cvtepi32_ps(a); }
        // 2^n for integer lanes n in the normal range.
        inline vfloat vpow2(vint n)
        {
            return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23));
        }
#elif MVT_VECTOR_WIDTH == 4
        using vfloat = __m128;
        using vint = __m128i;
        inline vfloat vload(const float* p) { return _mm_loadu_ps(p); }
        inline void vstore(float* p, vfloat v) { _mm_storeu_ps(p, v); }
        inline vfloat vset(float x) { return _mm_set1_ps(x); }
        inline vfloat vadd(vfloat a, vfloat b) { return _mm_add_ps(a, b); }
        inline vfloat vsub(vfloat a, vfloat b) { return _mm_sub_ps(a, b); }
        inline vfloat vmul(vfloat a, vfloat b) { return _mm_mul_ps(a, b); }
        inline vfloat vdiv(vfloat a, vfloat b) { return _mm_div_ps(a, b); }
        inline vfloat vmin(vfloat a, vfloat b) { return _mm_min_ps(a, b); }
        inline vfloat vmax(vfloat a, vfloat b) { return _mm_max_ps(a, b); }
        inline vfloat vand(vfloat a, vfloat b) { return _mm_and_ps(a, b); }
        inline vfloat vge(vfloat a, vfloat b) { return _mm_cmpge_ps(a, b); }
        inline vfloat visnan(vfloat a) { return _mm_cmpunord_ps(a, a); }
        inline vfloat vselect(vfloat mask, vfloat a, vfloat b)
        {
            // SSE2 has no blend instruction, so the choice is made bit by bit. This needs mask
            // lanes of all ones or all zeros, as the comparisons above give.
            return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
        }
        inline vint vround(vfloat a) { return _mm_cvtps_epi32(a); }
        inline vfloat vfloat_of(vint a) { return _mm_cvtepi32_ps(a); }
        inline vfloat vpow2(vint n)
        {
            return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
        }
#endif

#if MVT_VECTOR_WIDTH > 1
        // exp_one lane by lane, with the same operations in the same order.
        inline vfloat vexp(vfloat x)
        {
            // Lanes below the range (and -inf) give 0; NaN lanes keep NaN.
            const vfloat keep = vge(x, vset(exp_low));
            // The operand order matters: x86 max returns its second operand when either is NaN, so
            // a NaN lane becomes exp_low and the integer conversion stays in range.
            const vfloat c = vmin(vmax(x, vset(exp_low)), vset(exp_high));
            const vint ni = vround(vmul(c, vset(log2e)));
            const vfloat n = vfloat_of(ni);
            vfloat r = vsub(c, vmul(n, vset(ln2_hi)));
            r = vsub(r, vmul(n, vset(ln2_lo)));
            vfloat y = vset(p0);
            y = vadd(vmul(y, r), vset(p1));
            y = vadd(vmul(y, r), vset(p2));
            y = vadd(vmul(y, r), vset(p3));
            y = vadd(vmul(y, r), vset(p4));
            y = vadd(vmul(y, r), vset(p5));
            y = vadd(vadd(vmul(y, vmul(r, r)), r), vset(1.0f));
            // The mask keep clears the lanes below the range to 0. It clears NaN lanes as well,
            // which is why the select that restores them comes last.
            return vselect(visnan(x), x, vand(vmul(y, vpow2(ni)), keep));
        }
#endif

        // The fixed combination of eight lane sums.
        float combine_lanes(const float* s)
        {
            // Folds the lanes in halves: 1 to 8 give 6, 8, 10, 12, then 16 and 20, then 36.
            // Another grouping could round differently and change the results of lane_dot and
            // softmax_numerators.
            const float t0 = s[0] + s[4], t1 = s[1] + s[5], t2 = s[2] + s[6], t3 = s[3] + s[7];
            const float u0 = t0 + t2, u1 = t1 + t3;
            return u0 + u1;
        }

        // False in a build of width 1, whatever the flag holds.
        bool vector_path() { return MVT_VECTOR_WIDTH > 1 && !generic_forced.load(std::memory_order_relaxed); }

        // Sum of v[i] * w[i] over the lanes; the tail after the last full group
        // of eight is added in order.
        float lane_dot(const float* v, const float* w, long n)
        {
            float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            // For n = 19, 16 elements go through the lanes and 3 through the tail. Groups are
            // eight wide for four-lane registers too, so the split does not depend on the build.
            const long full = n / 8 * 8;
#if MVT_VECTOR_WIDTH == 8
            if (vector_path())
            {
                vfloat acc = vset(0);
                for (long i = 0; i < full; i += 8)
                    acc = vadd(acc, vmul(vload(v + i), vload(w + i)));
                vstore(s, acc);
            }
            else
#elif MVT_VECTOR_WIDTH == 4
            if (vector_path())
            {
                // lo holds lanes 0 to 3 and hi lanes 4 to 7. A single four-lane accumulator would
                // add elements i and i + 4 into one lane and round differently from the eight-lane
                // build.
                vfloat lo = vset(0), hi = vset(0);
                for (long i = 0; i < full; i += 8)
                {
                    lo = vadd(lo, vmul(vload(v + i), vload(w + i)));
                    hi = vadd(hi, vmul(vload(v + i + 4), vload(w + i + 4)));
                }
                vstore(s, lo);
                vstore(s + 4, hi);
            }
            else
#endif
            {
                for (long i = 0; i < full; i += 8)
                    for (int l = 0; l < 8; ++l)
                        s[l] = s[l] + v[i + l] * w[i + l];
            }
            float sum = combine_lanes(s);
            for (long i = full; i < n; ++i)
                sum = sum + v[i] * w[i];
            return sum;
        }

    }

    void force_generic_kernels(bool on) { generic_forced.store(on); }
    bool generic_kernels_forced() { return generic_forced.load(); }

    void exp_values(const float* in, float* out, long n)
    {
        // Both loops share i: with eight lanes and n = 11, the vector loop stops at 8 and the
        // scalar loop does the last three.
        long i = 0;
#if MVT_VECTOR_WIDTH > 1
        if (vector_path())
            for (; i + MVT_VECTOR_WIDTH <= n; i += MVT_VECTOR_WIDTH)
                vstore(out + i, vexp(vload(in + i)));
#endif
        for (; i < n; ++i)
            out[i] = exp_one(in[i]);
    }

    void rotate_pairs(bool invert, float* v, const float* cs, const float* sn, long half_d)
    {
        // Negating the sine turns the other way. With cosine 0 and sine 1 the pair (1, 0) becomes
        // (0, 1), and (0, -1) when inverted.
        const float sign = invert ? -1.0f : 1.0f;
        long j = 0;
#if MVT_VECTOR_WIDTH > 1
        // Pairs a vector at a time: with a = (x0 c, x1 c) and b = (x1 s, x0 s)
        // the pair becomes (a - b, a + b), the scalar loop's products and
        // sums (a sum read in the other order is the same value).
        if (vector_path())
        {
            constexpr long pairs = MVT_VECTOR_WIDTH / 2;
            const vfloat vsign = vset(sign);
            for (; j + pairs <= half_d; j += pairs)
            {
#if MVT_VECTOR_WIDTH == 8
                // Each cosine and sine serves two neighbouring floats, so four loaded values
                // spread to 0 0 1 1 2 2 3 3. The casts leave the upper half undefined, and indices
                // of 0 to 3 do not read it.
                const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
                const vfloat c = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(cs + j)), twice);
                const vfloat sv = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(sn + j)), twice);
                const vfloat x = vload(v + 2 * j);
                // Exchanges the two values of each pair: x0 x1 x2 x3 becomes x1 x0 x3 x2.
                const vfloat swapped = _mm256_permute_ps(x, 0xB1);
                const vfloat a = vmul(x, c), b = vmul(swapped, vmul(vsign, sv));
                // addsub subtracts in the even lanes and adds in the odd ones, rounding after the
                // products as the scalar loop does.
                vstore(v + 2 * j, _mm256_addsub_ps(a, b));
#else
                // Two floats each, through the 64-bit load (which may alias).
                const vfloat c2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cs + j)));
                const vfloat s2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sn + j)));
                const vfloat c = _mm_unpacklo_ps(c2, c2), sv = _mm_unpacklo_ps(s2, s2);
                const vfloat x = vload(v + 2 * j);
                const vfloat swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
                const vfloat a = vmul(x, c), b = vmul(swapped, vmul(vsign, sv));
                // a - b in the even lanes, a + b in the odd ones.
                const vfloat even_sign = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));
                // SSE2 has no addsub. Flipping the sign bit of b makes the sum a - b, rounded as a
                // subtraction would be.
                vstore(v + 2 * j, vadd(a, _mm_xor_ps(b, even_sign)));
#endif
            }
        }
#endif
        for (; j < half_d; ++j)
        {
            const float c = cs[j], s = sign * sn[j];
            // Both values are read before either is written, as the second result still needs the
            // old x0.
            const float x0 = v[2 * j], x1 = v[2 * j + 1];
            v[2 * j] = x0 * c - x1 * s;
            v[2 * j + 1] = x0 * s + x1 * c;
        }
    }

    float rms_normalize_vector(const float* in, const float* gamma, float* out, long n, float eps)
    {
        // The sum is complete before out is written, so in and out may be one array.
        const float sum = lane_dot(in, in, n);
        // A positive eps keeps the factor finite for a vector of zeros. For (3, 4) and eps 0 the
        // mean square is 12.5 and the factor about 0.283.
        const float f = 1.0f / std::sqrt(sum / n + eps);
        for (long i = 0; i < n; ++i)
            out[i] = f * in[i] * gamma[i];
        return f;
    }

    void softmax_row(const float* in, float* out, long n)
    {
        const float sum = softmax_numerators(in, out, n);
        // The sum is 0 for a row of -inf or an empty one. The zeros are already in out, and
        // dividing would turn them into NaN.
        if (sum == 0)
            return;
        long i = 0;
#if MVT_VECTOR_WIDTH > 1
        if (vector_path())
        {
            const vfloat vs = vset(sum);
            for (; i + MVT_VECTOR_WIDTH <= n; i += MVT_VECTOR_WIDTH)
                vstore(out + i, vdiv(vload(out + i), vs));
        }
#endif
        for (; i < n; ++i)
            out[i] = out[i] / sum;
    }

    void silu_product(const float* gate, const float* up, float* out, long n)
    {
        long i = 0;
#if MVT_VECTOR_WIDTH > 1
        if (vector_path())
        {
            const vfloat zero = vset(0.0f), one = vset(1.0f);
            for (; i + MVT_VECTOR_WIDTH <= n; i += MVT_VECTOR_WIDTH)
            {
                const vfloat g = vload(gate + i);
                const vfloat e = vexp(vsub(zero, g));
                vstore(out + i, vmul(vload(up + i), vdiv(g, vadd(one, e))));
            }
        }
#endif
        for (; i < n; ++i)
        {
            // Subtracts from zero as the vector loop does, so both form the same value. For a gate
            // of 1000, e is 0 and the gate passes unchanged; for -1000, e stops near 1.65e38 and
            // the quotient is a tiny negative number.
            const float e = exp_one(0.0f - gate[i]);
            out[i] = up[i] * (gate[i] / (1.0f + e));
        }
    }

    float softmax_numerators(const float* in, float* out, long n)
    {
        constexpr float minus_inf = -std::numeric_limits<float>::infinity();
        float m = minus_inf;
        long i = 0;
#if MVT_VECTOR_WIDTH > 1
        // The maximum is exact in any order.
        if (vector_path() && n >= MVT_VECTOR_WIDTH)
        {
            vfloat vm = vset(minus_inf);
            for (; i + MVT_VECTOR_WIDTH <= n; i += MVT_VECTOR_WIDTH)
                vm = vmax(vm, vload(in + i));
            float lanes[MVT_VECTOR_WIDTH];
            vstore(lanes, vm);
            for (float v : lanes)
                m = std::max(m, v);
        }
#endif
        for (; i < n; ++i)
            m = std::max(m, in[i]);
        // Without this return, -inf minus -inf would fill the row with NaN. An empty row ends here
        // too.
        if (m == minus_inf)
        {
            std::fill_n(out, n, 0.0f);
            return 0.0f;
        }
        // out = e^(in - m), summed over the eight lanes.
        float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const long full = n / 8 * 8;
        // The second pass starts over once the maximum is known. Each value is loaded before its
        // place is stored, which is what lets in and out be one array.
        i = 0;
#if MVT_VECTOR_WIDTH == 8
        if (vector_path())
        {
            const vfloat vm = vset(m);
            vfloat acc = vset(0);
            for (; i < full; i += 8)
            {
                const vfloat e = vexp(vsub(vload(in + i), vm));
                vstore(out + i, e);
                acc = vadd(acc, e);
            }
            vstore(s, acc);
        }
#elif MVT_VECTOR_WIDTH == 4
        if (vector_path())
        {
            const vfloat vm = vset(m);
            vfloat lo = vset(0), hi = vset(0);
            for (; i < full; i += 8)
            {
                const vfloat a = vexp(vsub(vload(in + i), vm)), b = vexp(vsub(vload(in + i + 4), vm));
                vstore(out + i, a);
                vstore(out + i + 4, b);
                lo = vadd(lo, a);
                hi = vadd(hi, b);
            }
            vstore(s, lo);
            vstore(s + 4, hi);
        }
#endif
        // Does nothing after a vector block, which leaves i at full and the lane sums in s.
        for (; i < full; i += 8)
            for (int l = 0; l < 8; ++l)
            {
                out[i + l] = exp_one(in[i + l] - m);
                s[l] = s[l] + out[i + l];
            }
        float sum = combine_lanes(s);
        for (; i < n; ++i)
        {
            out[i] = exp_one(in[i] - m);
            sum = sum + out[i];
        }
        return sum;
    }

    void add_bias_rows(float* out, const float* bias, long rows, long n)
    {
        // Each element gets a single addition, so the rounding does not depend on how the loop is
        // grouped and no separate vector path is needed.
        for (long r = 0; r < rows; ++r)
        {
            float* row = out + r * n;
            for (long i = 0; i < n; ++i)
                row[i] = row[i] + bias[i];
        }
    }
}
