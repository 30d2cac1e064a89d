// The embedding, RMS normalisation, rotary, mask and per-token loss layers.
#include "engine/dnn/embedding_layer.h"
#include "engine/dnn/rms_norm_layer.h"
#include "engine/dnn/rotary_layer.h"
#include "engine/dnn/token_loss.h"
#include "engine/dnn/tril_layer.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <cmath>
#include <sstream>

using namespace dlib;
using dnn_test::fill_random;
using dnn_test::raises;

namespace
{
    // Gives the wrapped embedding layer ids fixed at setup (from the random
    // input of test_layer, folded into the table): the ids get no gradient,
    // so the check is on the table's.
    template <typename L>
    class fixed_ids
    {
    public:
        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            const tensor& x = sub.get_output();
            ids_.set_size(x.num_samples(), 1, x.k() * x.nr(), 1);
            for (size_t i = 0; i < ids_.size(); ++i)
                ids_.host()[i] = static_cast<float>(static_cast<long>(std::abs(x.host()[i]) * 7) % 12 - 1);
            dnn_test::tensor_subnet ids(ids_);
            layer_.setup(ids);
        }
        template <typename SUBNET>
        void forward(const SUBNET&, resizable_tensor& output)
        {
            dnn_test::tensor_subnet ids(ids_);
            layer_.forward(ids, output);
        }
        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET&, tensor& params_grad)
        {
            dnn_test::tensor_subnet ids(ids_);
            layer_.backward(gradient_input, ids, params_grad);
        }
        const tensor& get_layer_params() const { return layer_.get_layer_params(); }
        tensor& get_layer_params() { return layer_.get_layer_params(); }

    private:
        L layer_;
        resizable_tensor ids_;
    };

    TEST(EmbeddingLayer, TableGradientPassesTheGradientTest)
    {
        // Ids -1 and 10 fall outside the 10-row table.
        fixed_ids<embeddings_<10, 3>> layer;
        auto result = test_layer(layer);
        EXPECT_TRUE(result.was_good) << result.log;
    }

    TEST(EmbeddingLayer, MapsIdsToRowsAndZerosOutsideTheTable)
    {
        embeddings_<260, 4> layer;
        resizable_tensor ids(1, 1, 4, 1);
        const float values[4] = {0, 259, 260, -1};
        std::copy(values, values + 4, ids.host());
        dnn_test::tensor_subnet sub(ids);
        layer.setup(sub);
        resizable_tensor out;
        layer.forward(sub, out);
        ASSERT_EQ(out.nr(), 4);
        ASSERT_EQ(out.nc(), 4);
        const float* table = layer.get_layer_params().host();
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(out.host()[x], table[x]);
            EXPECT_EQ(out.host()[4 + x], table[259 * 4 + x]);
            EXPECT_EQ(out.host()[8 + x], 0.0f);
            EXPECT_EQ(out.host()[12 + x], 0.0f);
        }
    }

    TEST(EmbeddingLayer, StoredFormRoundTripsAndADamagedOneIsRefused)
    {
        embeddings_<260, 4> layer;
        resizable_tensor ids(1, 1, 2, 1);
        dnn_test::tensor_subnet sub(ids);
        layer.setup(sub);
        const std::string bytes = dnn_test::stored(layer);
        EXPECT_EQ(dnn_test::stored(dnn_test::round_trip(layer)), bytes);

        std::ostringstream wrong_tag;
        serialize("embedding_", wrong_tag);
        std::istringstream in(wrong_tag.str());
        embeddings_<260, 4> read;
        EXPECT_TRUE(raises<serialization_error>([&] { deserialize(read, in); },
                                                "Unexpected version found while deserializing dlib::embeddings_."));
        // The same record offered to a narrower table.
        std::istringstream other(bytes);
        embeddings_<260, 3> narrow;
        EXPECT_TRUE(raises<serialization_error>([&] { deserialize(narrow, other); },
                                                "The table of a dlib::embeddings_ does not match its shape."));
    }

    TEST(RmsNormLayer, PassesTheGradientTestInBothModes)
    {
        // test_layer's inputs have several channels: normalisation over k.
        rms_norm_ over_channels;
        auto result = test_layer(over_channels);
        EXPECT_TRUE(result.was_good) << result.log;
        // One channel: normalisation over the last dimension.
        dnn_test::one_channel<rms_norm_, 4> over_nc;
        result = test_layer(over_nc);
        EXPECT_TRUE(result.was_good) << result.log;
        EXPECT_TRUE(over_nc.layer().normalizes_over_nc());
    }

    TEST(RmsNormLayer, StoredFormRoundTripsAndADamagedOneIsRefused)
    {
        rms_norm_ layer(1e-3);
        resizable_tensor x(2, 1, 3, 5), y1, y2;
        fill_random(x, 31);
        dnn_test::tensor_subnet sub(x);
        layer.setup(sub);
        fill_random(layer.get_layer_params(), 32);
        layer.forward(sub, y1);
        rms_norm_ read = dnn_test::round_trip(layer);
        EXPECT_EQ(read.get_eps(), 1e-3);
        read.forward(sub, y2);
        EXPECT_EQ(max(abs(mat(y1) - mat(y2))), 0);
        std::ostringstream out;
        serialize("rms_norm", out);
        std::istringstream in(out.str());
        EXPECT_TRUE(raises<serialization_error>([&] { deserialize(read, in); },
                                                "Unexpected version 'rms_norm' found while deserializing dlib::rms_norm_."));
    }

    TEST(RotaryLayer, PassesTheGradientTest)
    {
        rotary_positional_embedding_ layer;
        auto result = test_layer(layer);
        EXPECT_TRUE(result.was_good) << result.log;
    }

    TEST(RotaryLayer, TurnsPositionPOfPairJByPTimesItsFrequency)
    {
        rotary_positional_embedding_ layer;
        resizable_tensor x(1, 2, 6, 32), y;
        fill_random(x, 33);
        dnn_test::tensor_subnet sub(x);
        layer.setup(sub);
        layer.forward(sub, y);
        for (long c = 0; c < 2; ++c)
            for (long p = 0; p < 6; ++p)
                for (long j = 0; j < 16; ++j)
                {
                    const double angle = p * std::pow(10000.0, -2.0 * j / 32);
                    const long at = (c * 6 + p) * 32 + 2 * j;
                    const double x0 = x.host()[at], x1 = x.host()[at + 1];
                    EXPECT_NEAR(y.host()[at], x0 * std::cos(angle) - x1 * std::sin(angle), 1e-4);
                    EXPECT_NEAR(y.host()[at + 1], x0 * std::sin(angle) + x1 * std::cos(angle), 1e-4);
                    if (p == 0)
                    {
                        EXPECT_EQ(y.host()[at], x.host()[at]);
                        EXPECT_EQ(y.host()[at + 1], x.host()[at + 1]);
                    }
                }
    }

    TEST(RotaryLayer, ChecksTheShapeOfItsInput)
    {
        rotary_positional_embedding_ layer;
        resizable_tensor narrow(1, 1, 4, 1), empty(1, 1, 0, 4), y;
        dnn_test::tensor_subnet a(narrow), b(empty);
        EXPECT_TRUE(raises<fatal_error>([&] { layer.setup(a); }, "d_head must be at least 2 for rotation"));
        EXPECT_TRUE(raises<fatal_error>([&] { layer.setup(b); }, "seq_len must be positive"));
        EXPECT_TRUE(raises<fatal_error>([&] { layer.forward(a, y); }, "d_head must be at least 2 for rotation"));
        EXPECT_TRUE(raises<fatal_error>([&] { layer.forward(b, y); }, "seq_len must be positive"));
    }

    // A window gives the same output alone and after a longer one, with and
    // without position scaling: the tables follow the window at hand.
    TEST(RotaryLayer, AWindowDoesNotDependOnTheWindowsBeforeIt)
    {
        for (const bool scaling : {false, true})
        {
            rotary_positional_embedding_ fresh, used;
            fresh.set_position_scaling(scaling, 1.0f, 0.5f, 0);
            used.set_position_scaling(scaling, 1.0f, 0.5f, 0);
            resizable_tensor long_window(1, 2, 256, 32), short_window(1, 2, 100, 32), alone, after, scratch;
            fill_random(long_window, 34);
            fill_random(short_window, 35);
            dnn_test::tensor_subnet long_sub(long_window), short_sub(short_window);
            fresh.forward(short_sub, alone);
            used.forward(long_sub, scratch);
            used.forward(short_sub, after);
            EXPECT_EQ(max(abs(mat(alone) - mat(after))), 0) << "scaling " << scaling;
            EXPECT_EQ(used.get_cos_cache().nr(), 100);
            EXPECT_EQ(used.get_reference_length(), 0);
        }
    }

    TEST(RotaryLayer, ScalingStretchesTheHighPairsAgainstTheReferenceLength)
    {
        rotary_positional_embedding_ layer;
        layer.set_position_scaling(true, 1.0f, 0.5f, 64);
        resizable_tensor x(1, 1, 128, 8), y;
        x = 1;
        dnn_test::tensor_subnet sub(x);
        layer.forward(sub, y);
        // s_j = (128 / 64)^(1 * (j / 3)^0.5): pair 0 unscaled, pair 3 doubled.
        const float* cs = layer.get_cos_cache().host();
        const float* sn = layer.get_sin_cache().host();
        const long p = 5;
        for (long j = 0; j < 4; ++j)
        {
            const double s = std::pow(2.0, std::sqrt(j / 3.0));
            const double angle = p * s * std::pow(10000.0, -2.0 * j / 8);
            EXPECT_NEAR(cs[p * 4 + j], std::cos(angle), 1e-5);
            EXPECT_NEAR(sn[p * 4 + j], std::sin(angle), 1e-5);
        }
    }

    TEST(RotaryLayer, StoredFormRoundTripsAndADamagedOneIsRefused)
    {
        rotary_positional_embedding_ layer;
        layer.set_position_scaling(true, 2.0f, 0.25f, 77);
        resizable_tensor x(1, 1, 8, 4), y;
        dnn_test::tensor_subnet sub(x);
        layer.forward(sub, y);
        rotary_positional_embedding_ read = dnn_test::round_trip(layer);
        EXPECT_EQ(read.get_seq_len(), 0);
        EXPECT_EQ(read.get_d_head(), 0);
        EXPECT_EQ(read.get_reference_length(), 77);
        EXPECT_EQ(read.get_cos_cache().nr(), 8);
        EXPECT_EQ(dnn_test::stored(read), dnn_test::stored(layer));
        const struct
        {
            const char* first;
            const char* second;
            const char* message;
        } rows[] = {
            {"layer_helper_v2", "rotary_positional_embedding_", "Unexpected version while deserializing layer_helper: layer_helper_v2"},
            {"layer_helper_v1", "rotary_", "Unexpected version 'rotary_' while deserializing rotary_positional_embedding_"},
        };
        for (const auto& row : rows)
        {
            std::ostringstream out;
            serialize(std::string(row.first), out);
            serialize(std::string(row.second), out);
            std::istringstream in(out.str());
            EXPECT_TRUE(raises<serialization_error>([&] { deserialize(read, in); }, row.message));
        }
    }

    TEST(TrilLayer, KeepsTheLowerTriangleAndPassesTheGradientTest)
    {
        tril_ finite(0, 0.0f);
        auto result = test_layer(finite);
        EXPECT_TRUE(result.was_good) << result.log;
        tril_ mask;
        resizable_tensor x(1, 1, 3, 3), y;
        x = 2;
        y.copy_size(x);
        mask.forward_inplace(x, y);
        for (long r = 0; r < 3; ++r)
            for (long c = 0; c < 3; ++c)
            {
                if (c <= r)
                    EXPECT_EQ(y.host()[r * 3 + c], 2.0f);
                else
                    EXPECT_TRUE(std::isinf(y.host()[r * 3 + c]) && y.host()[r * 3 + c] < 0);
            }
    }

    TEST(TrilLayer, StoredFormRoundTripsAndADamagedOneIsRefused)
    {
        tril_ layer(1, -5.0f);
        tril_ read = dnn_test::round_trip(layer);
        EXPECT_EQ(read.get_diag(), 1);
        EXPECT_EQ(read.get_masked_value(), -5.0f);
        const struct
        {
            const char* first;
            const char* second;
            const char* message;
        } rows[] = {
            {"tril_", "", "Unexpected version while deserializing layer_helper: tril_"},
            {"layer_helper_v1", "triu_", "Unexpected version 'triu_' found while deserializing dlib::tril_."},
        };
        for (const auto& row : rows)
        {
            std::ostringstream out;
            serialize(std::string(row.first), out);
            serialize(std::string(row.second), out);
            std::istringstream in(out.str());
            EXPECT_TRUE(raises<serialization_error>([&] { deserialize(read, in); }, row.message));
        }
    }

    // The per-token loss against a finite-difference check of its gradient.
    TEST(TokenLoss, GradientMatchesFiniteDifferencesAndIgnoredPositionsDoNotCount)
    {
        loss_cross_entropy_per_token_ loss(3, 0.1);
        resizable_tensor scores(2, 1, 3, 4);
        fill_random(scores, 36);
        dnn_test::tensor_subnet sub(scores);
        const std::vector<std::vector<unsigned long>> labels = {{0, 3, 1}, {3, 2, 2}};
        const double value = loss.compute_loss_value_and_gradient(scores, labels.begin(), sub);
        EXPECT_GT(value, 0);
        const resizable_tensor grad = sub.get_gradient_input();
        for (size_t i = 0; i < scores.size(); ++i)
        {
            resizable_tensor plus = scores, minus = scores;
            plus.host()[i] += 1e-3f;
            minus.host()[i] -= 1e-3f;
            dnn_test::tensor_subnet a(plus), b(minus);
            const double numeric = (loss.compute_loss_value_and_gradient(plus, labels.begin(), a) -
                                    loss.compute_loss_value_and_gradient(minus, labels.begin(), b)) /
                                   2e-3;
            EXPECT_NEAR(grad.host()[i], numeric, 1e-3) << i;
        }
        // Label 3 is ignored: its rows have no gradient.
        for (long c = 0; c < 4; ++c)
        {
            EXPECT_EQ(grad.host()[1 * 4 + c], 0.0f);
            EXPECT_EQ(grad.host()[3 * 4 + c], 0.0f);
        }
        std::vector<std::vector<unsigned long>> out(2);
        loss.to_label(scores, sub, out.begin());
        for (long i = 0; i < 2; ++i)
            for (long t = 0; t < 3; ++t)
            {
                const float* row = scores.host() + (i * 3 + t) * 4;
                EXPECT_EQ(out[i][t], static_cast<unsigned long>(std::max_element(row, row + 4) - row));
            }
    }

    TEST(TokenLoss, StoredFormRoundTripsAndADamagedOneIsRefused)
    {
        loss_cross_entropy_per_token_ loss(7, 0.25);
        loss_cross_entropy_per_token_ read = dnn_test::round_trip(loss);
        EXPECT_EQ(read.get_ignore_label(), 7);
        EXPECT_EQ(read.get_label_smoothing(), 0.25);
        EXPECT_EQ(dnn_test::stored(read), dnn_test::stored(loss));
        std::ostringstream out;
        serialize("loss_cross_entropy_", out);
        std::istringstream in(out.str());
        EXPECT_TRUE(raises<serialization_error>(
            [&] { deserialize(read, in); },
            "Unexpected version found while deserializing dlib::loss_cross_entropy_per_token_."));
    }

    TEST(SiluLayer, IsDlibsOwnAndRefusesAnotherTag)
    {
        silu_ layer;
        auto result = test_layer(layer);
        EXPECT_TRUE(result.was_good) << result.log;
        std::ostringstream out;
        serialize("relu_", out);
        std::istringstream in(out.str());
        EXPECT_TRUE(raises<serialization_error>([&] { deserialize(layer, in); },
                                                "Unexpected version 'relu_' found while deserializing dlib::silu_."));
    }
}
