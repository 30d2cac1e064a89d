#include "engine/dnn/tensor_kernels.h"
#include "engine/dnn/vector_kernels.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <cmath>
#include <limits>
#include <vector>

#ifdef MVT_TEST_NEEDS_AVX2
namespace
{
    // This program runs the AVX2 engine's kernels: nothing runs without AVX2.
    struct needs_avx2 : ::testing::Environment
    {
        void SetUp() override
        {
            if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
                GTEST_SKIP() << "the processor has no AVX2";
        }
    };
    const ::testing::Environment* const avx2_check = ::testing::AddGlobalTestEnvironment(new needs_avx2);
}
#endif

using namespace dlib;
using dnn_test::fill_random;
using dnn_test::raises;

namespace
{
    float at(const tensor& t, long s, long k, long r, long c)
    {
        return t.host()[((s * t.k() + k) * t.nr() + r) * t.nc() + c];
    }

    TEST(SoftmaxKernel, PlaneWiseRowsMatchAReferenceAndAllMinusInfinityGivesZeros)
    {
        resizable_tensor src(2, 3, 4, 5), dest;
        fill_random(src, 1, 3.0f);
        const float inf = std::numeric_limits<float>::infinity();
        for (long c = 0; c < 5; ++c)
            src.host()[c] = -inf;  // row (0, 0, 0)
        src.host()[5 + 2] = -inf;  // one -inf in row (0, 0, 1)
        dest.copy_size(src);
        tt::softmax(dest, src, operation_mode::PLANE_WISE);
        for (long row = 0; row < 2 * 3 * 4; ++row)
        {
            const float* in = src.host() + row * 5;
            const float* out = dest.host() + row * 5;
            double m = -inf, sum = 0;
            for (int c = 0; c < 5; ++c)
                m = std::max<double>(m, in[c]);
            for (int c = 0; c < 5; ++c)
                sum += std::isinf(m) ? 0 : std::exp(in[c] - m);
            for (int c = 0; c < 5; ++c)
            {
                const double want = std::isinf(m) ? 0.0 : std::exp(in[c] - m) / sum;
                EXPECT_NEAR(out[c], want, 1e-6) << "row " << row;
                EXPECT_FALSE(std::isnan(out[c]));
            }
        }
        EXPECT_EQ(dest.host()[5 + 2], 0.0f);
    }

    TEST(SoftmaxKernel, ChannelWiseIsDlibsSoftmaxAndAnUnknownModeIsRefused)
    {
        resizable_tensor src(2, 4, 3, 2), dest, want;
        fill_random(src, 2, 2.0f);
        dest.copy_size(src);
        want.copy_size(src);
        tt::softmax(dest, src, operation_mode::CHANNEL_WISE);
        tt::softmax(want, src);
        EXPECT_LT(max(abs(mat(dest) - mat(want))), 1e-6);
        EXPECT_TRUE(raises<fatal_error>([&] { tt::softmax(dest, src, static_cast<operation_mode>(2)); },
                                        "Invalid softmax mode"));
    }

    TEST(DivideBySqrtKernel, FloorIsAMaximum)
    {
        resizable_tensor dest(3), num(3), sq(3);
        num.host()[0] = 2;
        sq.host()[0] = 0;
        num.host()[1] = 3;
        sq.host()[1] = 9;
        num.host()[2] = 1;
        sq.host()[2] = 1e-13f;
        tt::divide_by_sqrt(dest, num, sq, 1e-12);
        EXPECT_FLOAT_EQ(dest.host()[0], 2 / std::sqrt(1e-12f));
        EXPECT_FLOAT_EQ(dest.host()[1], 1.0f);
        EXPECT_FLOAT_EQ(dest.host()[2], 1 / std::sqrt(1e-12f));
        resizable_tensor other(2);
        EXPECT_TRUE(raises<fatal_error>([&] { tt::divide_by_sqrt(other, num, sq, 1e-12); }, "dest.size()"));
    }

    TEST(EmbeddingsKernel, IdsOutsideTheTableGiveZeroRows)
    {
        resizable_tensor table(260, 3), ids(1, 1, 6, 1), dest(1, 1, 6, 3);
        fill_random(table, 3);
        const float rows[6] = {0, 259, -1, 260, 7.9f, -0.5f};
        std::copy(rows, rows + 6, ids.host());
        tt::embeddings(dest, ids, table);
        const long want_row[6] = {0, 259, -1, -1, 7, 0};
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(at(dest, 0, 0, r, x), want_row[r] < 0 ? 0.0f : table.host()[want_row[r] * 3 + x])
                    << "id " << rows[r];
    }

    TEST(EmbeddingsKernel, ABadTableIsRefusedWithItsShapes)
    {
        resizable_tensor table(4, 3, 2, 1), ids(1, 1, 2, 1), dest(1, 1, 2, 3);
        const std::string message = dnn_test::raised_message([&] { tt::embeddings(dest, ids, table); });
        EXPECT_NE(message.find("\nsrc.num_samples(): 1\nsrc.k(): 1\nsrc.nr(): 2\nsrc.nc(): 1\nembs.num_samples(): "
                               "4\nembs.k(): 3\nembs.nr(): 2\nembs.nc(): 1"),
                  std::string::npos)
            << message;
    }

    TEST(HeadKernels, SplitLaysHeadsOutAsChannelsAndMergeUndoesIt)
    {
        resizable_tensor src(2, 1, 3, 6), heads(2, 3, 3, 2), back(2, 1, 3, 6);
        fill_random(src, 4);
        tt::split_heads(false, heads, src);
        for (long s = 0; s < 2; ++s)
            for (long h = 0; h < 3; ++h)
                for (long r = 0; r < 3; ++r)
                    for (long x = 0; x < 2; ++x)
                        EXPECT_EQ(at(heads, s, h, r, x), at(src, s, 0, r, h * 2 + x));
        tt::merge_heads(false, back, heads);
        EXPECT_EQ(max(abs(mat(back) - mat(src))), 0);
        tt::merge_heads(true, back, heads);
        EXPECT_LT(max(abs(mat(back) - 2 * mat(src))), 1e-6);
        EXPECT_TRUE(raises<fatal_error>([&] { tt::split_heads(false, src, heads); }, "src.k() == 1"));
        resizable_tensor self(1, 1, 2, 2);
        EXPECT_TRUE(raises<fatal_error>([&] { tt::split_heads(false, self, self); }, "!is_same_object(dst, src)"));
    }

    TEST(RmsNormalizeKernel, BothModesMatchAReference)
    {
        for (const bool over_nc : {true, false})
        {
            resizable_tensor src(2, 3, 2, 4), dest, scale, gamma(1, 1, 1, over_nc ? 4 : 3);
            fill_random(src, 5);
            fill_random(gamma, 6);
            tt::rms_normalize(1e-5, dest, scale, src, gamma, over_nc);
            ASSERT_TRUE(have_same_dimensions(dest, src));
            EXPECT_EQ(scale.k(), over_nc ? 3 : 1);
            EXPECT_EQ(scale.nc(), over_nc ? 1 : 4);
            for (long s = 0; s < 2; ++s)
                for (long c = 0; c < 3; ++c)
                    for (long r = 0; r < 2; ++r)
                        for (long x = 0; x < 4; ++x)
                        {
                            double sum = 0;
                            const long len = over_nc ? 4 : 3;
                            for (long i = 0; i < len; ++i)
                            {
                                const double v = over_nc ? at(src, s, c, r, i) : at(src, s, i, r, x);
                                sum += v * v;
                            }
                            const double f = 1 / std::sqrt(sum / len + 1e-5);
                            const double g = gamma.host()[over_nc ? x : c];
                            EXPECT_NEAR(at(dest, s, c, r, x), f * at(src, s, c, r, x) * g, 1e-5);
                        }
        }
    }

    TEST(RmsNormalizeKernel, ZeroVectorGivesZerosAndZeroEpsIsRefused)
    {
        resizable_tensor src(1, 1, 1, 4), dest, scale, gamma(1, 1, 1, 4);
        src = 0;
        gamma = 1;
        tt::rms_normalize(1e-5, dest, scale, src, gamma, true);
        for (float v : dest)
            EXPECT_EQ(v, 0.0f);
        EXPECT_TRUE(raises<fatal_error>([&] { tt::rms_normalize(0, dest, scale, src, gamma, true); }, "eps > 0"));
    }

    TEST(RotaryKernel, TurnsInterleavedPairsAndTheInverseGivesTheInputBack)
    {
        const long T = 5, d = 5, half = 2;  // odd d: the last element stays
        resizable_tensor data(2, 3, T, d), cs(1, 1, T, half), sn(1, 1, T, half);
        fill_random(data, 7);
        for (long p = 0; p < T; ++p)
            for (long j = 0; j < half; ++j)
            {
                cs.host()[p * half + j] = std::cos(0.3f * p * (j + 1));
                sn.host()[p * half + j] = std::sin(0.3f * p * (j + 1));
            }
        resizable_tensor original = data;
        tt::apply_rotary_positional_embedding(false, data, cs, sn);
        for (long s = 0; s < 2; ++s)
            for (long k = 0; k < 3; ++k)
                for (long p = 0; p < T; ++p)
                {
                    for (long j = 0; j < half; ++j)
                    {
                        const float c = cs.host()[p * half + j], si = sn.host()[p * half + j];
                        const float x0 = at(original, s, k, p, 2 * j), x1 = at(original, s, k, p, 2 * j + 1);
                        EXPECT_NEAR(at(data, s, k, p, 2 * j), x0 * c - x1 * si, 1e-6);
                        EXPECT_NEAR(at(data, s, k, p, 2 * j + 1), x0 * si + x1 * c, 1e-6);
                    }
                    EXPECT_EQ(at(data, s, k, p, 4), at(original, s, k, p, 4));
                }
        tt::apply_rotary_positional_embedding(true, data, cs, sn);
        EXPECT_LT(max(abs(mat(data) - mat(original))), 1e-5);
    }

    // Large enough to be spread over the thread pool.
    TEST(RotaryKernel, ALargeTensorIsRotatedLikeASmallOne)
    {
        const long n = 16, k = 2, T = 256, d = 32, half = 16;
        resizable_tensor data(n, k, T, d), cs(1, 1, T, half), sn(1, 1, T, half);
        fill_random(data, 9);
        fill_random(cs, 10);
        fill_random(sn, 11);
        resizable_tensor original = data;
        tt::apply_rotary_positional_embedding(false, data, cs, sn);
        for (long v = 0; v < n * k * T; ++v)
        {
            const long p = v % T;
            for (long j = 0; j < half; ++j)
            {
                const float c = cs.host()[p * half + j], si = sn.host()[p * half + j];
                const float x0 = original.host()[v * d + 2 * j], x1 = original.host()[v * d + 2 * j + 1];
                ASSERT_EQ(data.host()[v * d + 2 * j], x0 * c - x1 * si);
                ASSERT_EQ(data.host()[v * d + 2 * j + 1], x0 * si + x1 * c);
            }
        }
    }

    TEST(RotaryKernel, TablesOfTheWrongShapeAreRefused)
    {
        resizable_tensor data(1, 1, 4, 4), good(1, 1, 4, 2), short_rows(1, 1, 3, 2), narrow(1, 1, 4, 1);
        EXPECT_TRUE(raises<fatal_error>(
            [&] { tt::apply_rotary_positional_embedding(false, data, short_rows, good); },
            "cos_cache rows must match seq_len"));
        EXPECT_TRUE(raises<fatal_error>([&] { tt::apply_rotary_positional_embedding(false, data, narrow, good); },
                                        "cos_cache cols must be d_head/2"));
        EXPECT_TRUE(raises<fatal_error>(
            [&] { tt::apply_rotary_positional_embedding(false, data, good, short_rows); },
            "sin_cache rows must match seq_len"));
        EXPECT_TRUE(raises<fatal_error>([&] { tt::apply_rotary_positional_embedding(false, data, good, narrow); },
                                        "sin_cache cols must be d_head/2"));
    }

    TEST(PlaneWiseProduct, MultipliesEveryPlaneWithEitherSideTransposed)
    {
        for (int case_ = 0; case_ < 4; ++case_)
        {
            const bool tl = case_ & 1, tr = case_ & 2;
            const long M = 3, K = 4, N = 5;
            resizable_tensor lhs(2, 3, tl ? K : M, tl ? M : K), rhs(2, 3, tr ? N : K, tr ? K : N), dest(2, 3, M, N);
            fill_random(lhs, 8 + case_);
            fill_random(rhs, 12 + case_);
            fill_random(dest, 16 + case_);
            resizable_tensor before = dest;
            tt::gemm(0.5f, dest, 2.0f, lhs, tl, rhs, tr, operation_mode::PLANE_WISE);
            for (long s = 0; s < 2; ++s)
                for (long c = 0; c < 3; ++c)
                    for (long i = 0; i < M; ++i)
                        for (long j = 0; j < N; ++j)
                        {
                            double sum = 0;
                            for (long q = 0; q < K; ++q)
                                sum += (tl ? at(lhs, s, c, q, i) : at(lhs, s, c, i, q)) *
                                       (tr ? at(rhs, s, c, j, q) : at(rhs, s, c, q, j));
                            EXPECT_NEAR(at(dest, s, c, i, j), 2 * sum + 0.5 * at(before, s, c, i, j), 1e-4);
                        }
        }
    }
}

namespace
{
    // Runs fn on the vector path and on the generic one.
    template <typename F>
    void on_both_paths(F fn)
    {
        dlib::cpu::force_generic_kernels(false);
        fn(false);
        dlib::cpu::force_generic_kernels(true);
        fn(true);
        dlib::cpu::force_generic_kernels(false);
    }

    TEST(VectorKernels, ExponentialIsWithinTwoUlpOfExpfAndZeroBelowItsRange)
    {
        std::vector<float> in, out;
        for (float x = -87.3f; x <= 88.0f; x += 0.0137f)
            in.push_back(x);
        const float edges[] = {0.0f, -0.0f, -87.4f, -1000.0f, -std::numeric_limits<float>::infinity()};
        in.insert(in.end(), std::begin(edges), std::end(edges));
        out.resize(in.size());
        on_both_paths([&](bool generic) {
            dlib::cpu::exp_values(in.data(), out.data(), static_cast<long>(in.size()));
            for (size_t i = 0; i < in.size(); ++i)
            {
                if (in[i] < -87.34f)
                {
                    EXPECT_EQ(out[i], 0.0f) << in[i];
                    continue;
                }
                const float want = std::exp(in[i]);
                const float ulp = std::nextafter(want, std::numeric_limits<float>::infinity()) - want;
                ASSERT_LE(std::abs(out[i] - want), 2 * ulp) << "x " << in[i] << " generic " << generic;
            }
        });
        EXPECT_EQ(out[out.size() - 5], 1.0f);
    }

    // silu_product against x / (1 + e^-x) times the other factor, and the
    // softmax numerators of a row of -inf.
    TEST(VectorKernels, SiluProductAndSoftmaxNumerators)
    {
        const std::vector<float> gate = {-100.0f, -3.5f, -0.25f, 0.0f, 0.5f, 2.0f, 7.0f, 30.0f, 1.0f};
        const std::vector<float> up = {2.0f, -1.0f, 3.0f, 4.0f, 1.5f, -2.0f, 0.5f, 1.0f, 8.0f};
        std::vector<float> out(gate.size());
        on_both_paths([&](bool generic) {
            dlib::cpu::silu_product(gate.data(), up.data(), out.data(), static_cast<long>(gate.size()));
            for (size_t i = 0; i < gate.size(); ++i)
            {
                const double want = up[i] * (gate[i] / (1 + std::exp(-static_cast<double>(gate[i]))));
                EXPECT_NEAR(out[i], want, 1e-6 * (1 + std::abs(want))) << gate[i] << " generic " << generic;
            }
            std::vector<float> row(9, -std::numeric_limits<float>::infinity()), num(9, 5.0f);
            EXPECT_EQ(dlib::cpu::softmax_numerators(row.data(), num.data(), 9), 0.0f);
            EXPECT_EQ(num, std::vector<float>(9, 0.0f));
        });
    }

    // The vector path and the generic one give the same bits, so the
    // baseline and the AVX2 engine agree.
    TEST(VectorKernels, VectorAndGenericPathsGiveTheSameBits)
    {
        for (const long n : {1L, 7L, 8L, 13L, 64L, 256L, 259L})
        {
            resizable_tensor src(2, 3, 5, n), gamma(1, 1, 1, n), soft[2], norm[2], scale;
            fill_random(src, 50 + n, 4.0f);
            fill_random(gamma, 60 + n);
            std::vector<float> silu[2], numerators[2];
            float sum[2] = {0, 0};
            on_both_paths([&](bool generic) {
                soft[generic].copy_size(src);
                tt::softmax(soft[generic], src, operation_mode::PLANE_WISE);
                tt::rms_normalize(1e-5, norm[generic], scale, src, gamma, true);
                silu[generic].resize(src.size());
                dlib::cpu::silu_product(src.host(), src.host() + n, silu[generic].data(),
                                        static_cast<long>(src.size() - n));
                numerators[generic].resize(n);
                sum[generic] = dlib::cpu::softmax_numerators(src.host(), numerators[generic].data(), n);
            });
            for (size_t i = 0; i < src.size(); ++i)
            {
                ASSERT_EQ(soft[0].host()[i], soft[1].host()[i]) << "softmax n " << n << " at " << i;
                ASSERT_EQ(norm[0].host()[i], norm[1].host()[i]) << "rms n " << n << " at " << i;
                ASSERT_EQ(silu[0][i], silu[1][i]) << "silu n " << n << " at " << i;
            }
            ASSERT_EQ(numerators[0], numerators[1]) << n;
            ASSERT_EQ(sum[0], sum[1]) << n;
            // The numerators over their sum are the softmax of the row.
            for (long i = 0; i < n; ++i)
                ASSERT_EQ(numerators[0][i] / sum[0], soft[0].host()[i]) << n;
        }
    }

    // The rotation of pairs: every pair count, both directions, the same
    // bits on both paths and as the rotation written out.
    TEST(VectorKernels, RotatedPairsAreTheSameOnBothPaths)
    {
        for (long half = 1; half <= 21; ++half)
            for (const bool invert : {false, true})
            {
                resizable_tensor values(1, 1, 1, 2 * half), angles(1, 1, 1, half);
                fill_random(values, 70 + half, 3.0f);
                fill_random(angles, 90 + half, 3.0f);
                std::vector<float> cs(half), sn(half);
                for (long j = 0; j < half; ++j)
                {
                    cs[j] = std::cos(angles.host()[j]);
                    sn[j] = std::sin(angles.host()[j]);
                }
                std::vector<float> rotated[2];
                on_both_paths([&](bool generic) {
                    rotated[generic].assign(values.host(), values.host() + 2 * half);
                    dlib::cpu::rotate_pairs(invert, rotated[generic].data(), cs.data(), sn.data(), half);
                });
                ASSERT_EQ(rotated[0], rotated[1]) << half << " " << invert;
                for (long j = 0; j < half; ++j)
                {
                    const float x0 = values.host()[2 * j], x1 = values.host()[2 * j + 1];
                    const float s = invert ? -sn[j] : sn[j];
                    ASSERT_EQ(rotated[0][2 * j], x0 * cs[j] - x1 * s) << half << " " << j;
                    ASSERT_EQ(rotated[0][2 * j + 1], x0 * s + x1 * cs[j]) << half << " " << j;
                }
            }
    }
}
