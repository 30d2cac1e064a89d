/*
 * Builds the byte stream of an attention layer by hand, reads it into the real layer, and checks
 * the layer's output against a slow double-precision computation. attention_record holds the
 * stored fields, record_with sizes and fills its parameters, and read_layer turns its bytes into a
 * layer. Because the tests keep the record, they know the exact weights and can hand the same ones
 * to reference_attention. The remaining tests cover gradients, input shape checks, the absence of
 * a causal mask, exact round trips, and the message for each damaged field.
 */
#include "engine/dnn/gqa_attention.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <cmath>
#include <sstream>
#include <vector>

using namespace dlib;
using dnn_test::fill_random;
using dnn_test::raises;

namespace
{
    using tiny_attention = gqa_attention_<64, 2, 2, 32, 0, 0>;
    // These repeat the template arguments of tiny_attention and must change with them. H * D
    // equals E (2 * 32 = 64), so head h occupies columns h * D to h * D + D - 1 of a row E wide;
    // the reference relies on this when it indexes heads.
    constexpr long E = 64, H = 2, D = 32;

    // The stored form of an attention layer, written field by field.
    struct attention_record
    {
        std::string tag = "gqa_attention_";
        // Stored order: embedding dimension, heads, key-value heads, head dimension. The damage
        // rows below change these by index.
        long dims[4] = {E, H, H, D};
        bool qk_norm = false, causal = false, qkv_bias = false;
        resizable_tensor params;
        long query_rank = 0, value_rank = 0;
        int query_method = 1, value_method = 1;

        // The order of the writes is the format: the stream carries fields by position, so moving
        // one line makes the layer read a wrong value. StoredFormRoundTrips compares these bytes
        // with what the layer itself writes.
        std::string bytes() const
        {
            std::ostringstream out;
            serialize(tag, out);
            for (long d : dims)
                serialize(d, out);
            serialize(qk_norm, out);
            serialize(causal, out);
            serialize(params, out);
            serialize(1.0, out);
            serialize(1.0, out);
            serialize(qkv_bias, out);
            // Query adapter first, then value adapter, in the same order as their weights at the
            // end of params.
            for (const auto& [rank, method] : {std::pair{query_rank, query_method}, std::pair{value_rank, value_method}})
            {
                low_rank_adapter a;
                // The fifth argument grows with the rank so that the adapter's scale stays 2 at
                // every rank, the factor that reference_attention applies.
                a.configure(E, E, rank, static_cast<adapter_method>(method), 2.0 * rank);
                serialize(a, out);
            }
            serialize(rotary_positional_embedding_(), out);
            serialize(rotary_positional_embedding_(), out);
            serialize(tril_(), out);
            serialize(1e-5, out);
            return out.str();
        }
    };

    attention_record record_with(bool qkv_bias, long query_rank, long value_rank)
    {
        attention_record r;
        r.qkv_bias = qkv_bias;
        r.query_rank = query_rank;
        r.value_rank = value_rank;
        // Four E x E matrices, three optional bias rows, then two E x rank matrices per adapter.
        // With biases and ranks 3 and 1 that is 16384 + 192 + 384 + 128 = 17088 floats. The layer
        // refuses a stream whose count disagrees with its switches.
        r.params.set_size(4 * E * E + (qkv_bias ? 3 * E : 0) + 2 * E * query_rank + 2 * E * value_rank);
        fill_random(r.params, 41, 0.2f);
        return r;
    }

    tiny_attention read_layer(const std::string& bytes)
    {
        std::istringstream in(bytes);
        tiny_attention layer;
        deserialize(layer, in);
        return layer;
    }

    // Attention of every window of x (B, 1, T, E), in double by plain loops,
    // from the parameter layout (with LoRA adapters of scale 2).
    std::vector<double> reference_attention(const tensor& x, const resizable_tensor& params, bool qkv_bias,
                                            long query_rank, long value_rank)
    {
        const long B = x.num_samples(), T = x.nr();
        const float* p = params.host();
        // params holds the query, key, value and output matrices in that order, each row-major
        // with the input index first. The biases follow, then the query adapter, then the value
        // adapter; an absent part has length zero, so the next pointer simply stays put.
        const float* bias = p + 4 * E * E;
        const float* qa = bias + (qkv_bias ? 3 * E : 0);
        const float* va = qa + 2 * E * query_rank;
        // Effective weight from input i to output j of projection 0 (query), 1 (key) or 2 (value).
        // The key has no adapter, so its rank is 0 and the loop never reads through a.
        auto weight = [&](int which, long i, long j) {
            double w = p[which * E * E + i * E + j];
            const long rank = which == 0 ? query_rank : which == 2 ? value_rank : 0;
            const float* a = which == 0 ? qa : va;
            // Adds 2 * A * B^T, where A is E x rank and B, of the same shape, starts E * rank
            // floats later. For rank 3, i = 1, j = 2, r = 0 the factors are a[3] and a[192 + 6].
            for (long r = 0; r < rank; ++r)
                w += 2.0 * a[i * rank + r] * a[E * rank + j * rank + r];
            return w;
        };
        std::vector<double> out(B * T * E, 0.0);
        for (long b = 0; b < B; ++b)
        {
            std::vector<double> proj[3];
            for (int which = 0; which < 3; ++which)
            {
                proj[which].assign(T * E, 0.0);
                for (long t = 0; t < T; ++t)
                    for (long j = 0; j < E; ++j)
                    {
                        double v = qkv_bias ? bias[which * E + j] : 0.0;
                        for (long i = 0; i < E; ++i)
                            v += x.host()[(b * T + t) * E + i] * weight(which, i, j);
                        proj[which][t * E + j] = v;
                    }
            }
            // Only query and key are rotated; the values stay as projected.
            for (int which = 0; which < 2; ++which)
                for (long t = 0; t < T; ++t)
                    for (long h = 0; h < H; ++h)
                        for (long j = 0; j < D / 2; ++j)
                        {
                            // Position 0 is left unturned. Pair j = 0 turns by t radians, and
                            // later pairs turn ever more slowly: for j = 15 the exponent is
                            // -30/32, about 0.00018 radians per position.
                            const double angle = t * std::pow(10000.0, -2.0 * j / D);
                            double& x0 = proj[which][t * E + h * D + 2 * j];
                            double& x1 = proj[which][t * E + h * D + 2 * j + 1];
                            // x0 and x1 are references, so both old values are copied first;
                            // otherwise the second assignment would use the already rotated x0.
                            const double a = x0, c = x1;
                            x0 = a * std::cos(angle) - c * std::sin(angle);
                            x1 = a * std::sin(angle) + c * std::cos(angle);
                        }
            std::vector<double> merged(T * E, 0.0);
            for (long h = 0; h < H; ++h)
                for (long t = 0; t < T; ++t)
                {
                    std::vector<double> w(T);
                    double m = -1e300, sum = 0;
                    // u covers the whole window, not just positions up to t: the attention is
                    // bidirectional.
                    for (long u = 0; u < T; ++u)
                    {
                        double s = 0;
                        for (long d = 0; d < D; ++d)
                            s += proj[0][t * E + h * D + d] * proj[1][u * E + h * D + d];
                        w[u] = s / std::sqrt(double(D));
                        m = std::max(m, w[u]);
                    }
                    // Subtracting the maximum makes the largest exponent 0, so exp cannot
                    // overflow, and the common factor cancels when dividing by sum.
                    for (long u = 0; u < T; ++u)
                        sum += w[u] = std::exp(w[u] - m);
                    for (long d = 0; d < D; ++d)
                    {
                        double v = 0;
                        for (long u = 0; u < T; ++u)
                            v += w[u] / sum * proj[2][u * E + h * D + d];
                        merged[t * E + h * D + d] = v;
                    }
                }
            for (long t = 0; t < T; ++t)
                for (long j = 0; j < E; ++j)
                {
                    double v = 0;
                    // The output projection is the fourth matrix and takes neither bias nor
                    // adapter.
                    for (long i = 0; i < E; ++i)
                        v += merged[t * E + i] * p[3 * E * E + i * E + j];
                    out[(b * T + t) * E + j] = v;
                }
        }
        return out;
    }

    TEST(GqaAttention, PassesTheGradientTest)
    {
        // The adaptor's width must equal the layer's embedding dimension, here 4, because setup
        // rejects any other nc().
        dnn_test::one_channel<gqa_attention_<4, 2, 2, 2, 0, 0>, 4> layer;
        auto result = test_layer(layer);
        EXPECT_TRUE(result.was_good) << result.log;
    }

    TEST(GqaAttention, MatchesAReferenceWithAndWithoutBiasesAndAdapters)
    {
        const struct
        {
            bool bias;
            long query_rank, value_rank;
        } rows[] = {{false, 0, 0}, {true, 0, 0}, {false, 2, 0}, {true, 3, 1}};
        // The rows move the start of the adapters within params: with biases they begin 192 floats
        // later, and a query rank of 3 puts the value adapter another 384 floats on.
        for (const auto& row : rows)
        {
            const attention_record r = record_with(row.bias, row.query_rank, row.value_rank);
            tiny_attention layer = read_layer(r.bytes());
            EXPECT_EQ(layer.get_layer_params().size(),
                      4u * E * E + (row.bias ? 3 * E : 0) + 2 * E * (row.query_rank + row.value_rank));
            // Two windows, so a mistake in the offset of the second one shows. forward runs
            // without setup because the parameters came from the stream.
            resizable_tensor x(2, 1, 7, E), y;
            fill_random(x, 42);
            dnn_test::tensor_subnet sub(x);
            layer.forward(sub, y);
            ASSERT_EQ(y.num_samples(), 2);
            ASSERT_EQ(y.nr(), 7);
            ASSERT_EQ(y.nc(), E);
            const std::vector<double> want = reference_attention(x, r.params, row.bias, row.query_rank, row.value_rank);
            // The largest single error is kept rather than a mean, so one wrong element fails the
            // row.
            double worst = 0;
            for (size_t i = 0; i < want.size(); ++i)
                worst = std::max(worst, std::abs(y.host()[i] - want[i]));
            EXPECT_LT(worst, 1e-3) << "bias " << row.bias << " ranks " << row.query_rank << "/" << row.value_rank;
        }
    }

    TEST(GqaAttention, OnePositionGivesItsValueThroughTheOutputProjection)
    {
        const attention_record r = record_with(false, 0, 0);
        tiny_attention layer = read_layer(r.bytes());
        resizable_tensor x(1, 1, 1, E), y;
        fill_random(x, 43);
        dnn_test::tensor_subnet sub(x);
        layer.forward(sub, y);
        // With a single position the softmax divides a number by itself, so the weight is exactly
        // 1 whatever the query and key are. The output then reduces to x times the value matrix
        // times the output matrix.
        for (float w : layer.get_attention_weights())
            EXPECT_EQ(w, 1.0f);
        const float* p = r.params.host();
        for (long j = 0; j < E; ++j)
        {
            double v = 0;
            for (long i = 0; i < E; ++i)
            {
                double value = 0;
                for (long q = 0; q < E; ++q)
                    value += x.host()[q] * p[2 * E * E + q * E + i];
                v += value * p[3 * E * E + i * E + j];
            }
            EXPECT_NEAR(y.host()[j], v, 1e-4);
        }
    }

    TEST(GqaAttention, TheLastTokenChangesEveryPositionAndWindowsStayApart)
    {
        tiny_attention layer = read_layer(record_with(false, 0, 0).bytes());
        resizable_tensor x(2, 1, 6, E), changed, y1, y2, alone_x(1, 1, 6, E), alone;
        fill_random(x, 44);
        changed = x;
        for (long j = 0; j < E; ++j)
            changed.host()[5 * E + j] += 0.5f;  // last token of window 0
        dnn_test::tensor_subnet a(x), b(changed);
        layer.forward(a, y1);
        layer.forward(b, y2);
        for (long t = 0; t < 6; ++t)
        {
            double diff = 0, other = 0;
            for (long j = 0; j < E; ++j)
            {
                diff += std::abs(y1.host()[t * E + j] - y2.host()[t * E + j]);
                other += std::abs(y1.host()[(6 + t) * E + j] - y2.host()[(6 + t) * E + j]);
            }
            // Positions 0 to 4 can only change if they attend to the later token 5, which a causal
            // mask would prevent.
            EXPECT_GT(diff, 1e-4) << "position " << t;
            // Exact equality holds because window 1 has identical input and weights in both
            // passes.
            EXPECT_EQ(other, 0.0) << "window 1, position " << t;
        }
        std::copy(x.host() + 6 * E, x.host() + 12 * E, alone_x.host());
        dnn_test::tensor_subnet c(alone_x);
        layer.forward(c, alone);
        // Window 1 run alone must match its result within the batch; the batch shapes differ, so a
        // small tolerance is allowed.
        for (long i = 0; i < 6 * E; ++i)
            EXPECT_NEAR(alone.host()[i], y1.host()[6 * E + i], 1e-5);
    }

    TEST(GqaAttention, SetupChecksItsInput)
    {
        tiny_attention layer;
        resizable_tensor narrow(1, 1, 4, 32), two_channels(1, 2, 4, 64);
        dnn_test::tensor_subnet a(narrow), b(two_channels);
        // Each bad input breaks one condition only: narrow has one channel, two_channels has the
        // right width.
        EXPECT_TRUE(raises<fatal_error>([&] { layer.setup(a); },
                                        "gqa_attention input nc()==32 does not match EMBEDDING_DIM=64"));
        EXPECT_TRUE(raises<fatal_error>([&] { layer.setup(b); }, "gqa_attention expects k()==1 input"));
        resizable_tensor good(1, 1, 4, 64), y;
        dnn_test::tensor_subnet c(good);
        layer.setup(c);
        EXPECT_EQ(layer.get_layer_params().size(), 4u * 64 * 64);
        EXPECT_EQ(layer.get_query_rotary().get_seq_len(), 4);
        // forward checks the shape itself, so a successful setup on another input does not let a
        // narrow one through.
        EXPECT_TRUE(raises<fatal_error>([&] { layer.forward(a, y); }, "x.k() == 1 && x.nc() == EMBEDDING_DIM"));
    }

    TEST(GqaAttention, StoredFormRoundTrips)
    {
        const attention_record r = record_with(true, 2, 1);
        tiny_attention layer = read_layer(r.bytes());
        EXPECT_TRUE(layer.has_qkv_bias());
        EXPECT_EQ(layer.get_query_adapter().rank(), 2);
        EXPECT_EQ(dnn_test::stored(layer), r.bytes());
        resizable_tensor x(1, 1, 3, E), y1, y2;
        fill_random(x, 45);
        dnn_test::tensor_subnet sub(x);
        layer.forward(sub, y1);
        tiny_attention read = dnn_test::round_trip(layer);
        read.forward(sub, y2);
        // Zero difference is required: the stored floats must come back bit for bit.
        EXPECT_EQ(max(abs(mat(y1) - mat(y2))), 0);
    }

    TEST(GqaAttention, DamagedStreamsAreRefused)
    {
        const struct
        {
            const char* what;
            // Runs after params has been sized, so the parameter count stays 16384. Turning on
            // biases then calls for 16384 + 3 * 64 = 16576, and query rank 1 for 16384 + 2 * 64 =
            // 16512.
            void (*damage)(attention_record&);
            const char* message;
        } rows[] = {
            {"tag", [](attention_record& r) { r.tag = "attention_"; },
             "dlib::gqa_attention_: expected the tag 'gqa_attention_', found 'attention_'. The stream does not hold "
             "this layer at this position."},
            {"width", [](attention_record& r) { r.dims[0] = 128; },
             "dlib::gqa_attention_: the checkpoint has embedding dimension 128, this network expects 64."},
            {"heads", [](attention_record& r) { r.dims[1] = 4; },
             "dlib::gqa_attention_: the checkpoint has number of heads 4, this network expects 2."},
            {"kv heads", [](attention_record& r) { r.dims[2] = 1; },
             "dlib::gqa_attention_: the checkpoint has number of key-value heads 1, this network expects 2."},
            {"head width", [](attention_record& r) { r.dims[3] = 16; },
             "dlib::gqa_attention_: the checkpoint has head dimension 16, this network expects 32."},
            {"qk norm", [](attention_record& r) { r.qk_norm = true; },
             "dlib::gqa_attention_: the checkpoint uses QK normalisation, this network does not."},
            {"causal", [](attention_record& r) { r.causal = true; },
             "dlib::gqa_attention_: the checkpoint is causal, this network is bidirectional. The weights have the "
             "same shape but the two do not compute the same thing."},
            {"bias switch", [](attention_record& r) { r.qkv_bias = true; },
             "dlib::gqa_attention_: the checkpoint holds 16384 parameters where its switches call for 16576, QKV "
             "biases included. It was written with another parameter layout."},
            {"adapter", [](attention_record& r) { r.query_rank = 1; },
             "dlib::gqa_attention_: the checkpoint holds 16384 parameters where its switches call for 16512, QKV "
             "biases excluded. It was written with another parameter layout."},
        };
        for (const auto& row : rows)
        {
            // A fresh record for each row keeps the damage from adding up, so each message comes
            // from one changed field.
            attention_record r = record_with(false, 0, 0);
            row.damage(r);
            EXPECT_TRUE(raises<serialization_error>([&] { read_layer(r.bytes()); }, row.message)) << row.what;
        }
    }
}
