/*
 * Checks the linear_ layer and its low_rank_adapter against results obtained independently: dlib's
 * gradient test, plain loops in double, and streams written by hand. The stream tests start from
 * adapted_record, whose bytes() gives the stored form, and read_layer turns that into a layer.
 * Parameters share one flat layout, W then b, then A, B and, for method 2, m, so the offsets used
 * in the record, in reference_output and in the tests have to change together. adapted_record and
 * reference_output are both fixed to 4 inputs, 3 outputs and rank 2.
 */
#include "engine/dnn/linear_layer.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <cmath>
#include <sstream>
#include <vector>

using namespace dlib;
using dnn_test::fill_random;
using dnn_test::raises;

namespace
{
    // The stored form of a linear_ layer, written field by field.
    struct linear_record
    {
        std::string tag = "linear_";
        unsigned long outputs = 3, inputs = 4;
        resizable_tensor params;
        // A linear_<3, 0> reads 0 here and refuses 1, as the "bias mode" row of the damaged
        // streams shows.
        int bias_mode = 0;
        std::string adapter_tag = "low_rank_adapter_";
        long rank = 0;
        int method = 0;
        double alpha = 0;
        // Held apart from inputs and outputs, so a test can damage the adapter's geometry and
        // leave the layer's own intact.
        long adapter_in = 4, adapter_out = 3;

        // The order of the calls is the format: a swapped or dropped line puts the reader out of
        // step with the fields that follow.
        std::string bytes() const
        {
            std::ostringstream out;
            serialize(tag, out);
            serialize(outputs, out);
            serialize(inputs, out);
            serialize(params, out);
            // Both shapes are computed from inputs and outputs, so setting outputs to 4 also
            // stores the shapes 4x4 and 1x4 while params keeps its size.
            serialize(alias_tensor(inputs, outputs), out);
            serialize(alias_tensor(1, outputs), out);
            serialize(bias_mode, out);
            // The literal has to stay a double: dlib writes a floating-point number as a mantissa
            // and an exponent, so an int 1 would be stored differently.
            serialize(1.0, out);
            serialize(adapter_tag, out);
            serialize(adapter_in, out);
            serialize(adapter_out, out);
            serialize(rank, out);
            serialize(method, out);
            serialize(alpha, out);
            return out.str();
        }
    };

    // A record of a 4 -> 3 layer with an adapter of rank 2: W, b, A, B (and m).
    linear_record adapted_record(int method, double alpha)
    {
        linear_record r;
        r.rank = 2;
        r.method = method;
        r.alpha = alpha;
        // 12 floats for W, 3 for b, 8 for A and 6 for B make 29, or 32 with the 3 of m.
        r.params.set_size(4 * 3 + 3 + 4 * 2 + 3 * 2 + (method == 2 ? 3 : 0));
        fill_random(r.params, 21);
        return r;
    }

    // Errors raised by deserialize pass through to the caller, which the tests of damaged streams
    // rely on.
    template <typename L>
    L read_layer(const std::string& bytes)
    {
        std::istringstream in(bytes);
        L layer;
        deserialize(layer, in);
        return layer;
    }

    // Y = X*(W + scale*A*B^T), with DoRA column scales, then + b; in double
    // and by plain loops.
    std::vector<double> reference_output(const std::vector<double>& X, long rows, const resizable_tensor& p,
                                         int method, double scale)
    {
        const long in = 4, out = 3, rank = 2;
        // The pointers walk the flat layout: b starts at 12, A at 15, B at 23 and m at 29. They
        // are formed whatever the method is, so p has to be a full adapted record even for method
        // 0.
        const float* W = p.host();
        const float* b = W + in * out;
        const float* A = b + out;
        const float* B = A + in * rank;
        const float* m = B + out * rank;
        std::vector<double> merged(in * out);
        for (long i = 0; i < in; ++i)
            for (long j = 0; j < out; ++j)
            {
                double v = W[i * out + j];
                // The low-rank product is merged before the norms are taken, so DoRA's scales
                // follow the columns of the merged weight and not those of W alone.
                if (method != 0)
                    for (long r = 0; r < rank; ++r)
                        v += scale * A[i * rank + r] * B[j * rank + r];
                merged[i * out + j] = v;
            }
        std::vector<double> column(out, 1.0);
        if (method == 2)
            for (long j = 0; j < out; ++j)
            {
                double norm2 = 0;
                for (long i = 0; i < in; ++i)
                    norm2 += merged[i * out + j] * merged[i * out + j];
                // The floor applies to the squared norm, so the divisor is at least 1e-6 and a
                // zero column doesn't divide by zero.
                column[j] = m[j] / std::sqrt(std::max(norm2, 1e-12));
            }
        std::vector<double> Y(rows * out);
        for (long r = 0; r < rows; ++r)
            for (long j = 0; j < out; ++j)
            {
                double v = 0;
                for (long i = 0; i < in; ++i)
                    v += X[r * in + i] * merged[i * out + j];
                // b is added after the column scale and is not scaled by it.
                Y[r * out + j] = v * column[j] + b[j];
            }
        return Y;
    }

    // test_layer compares the layer's gradients with numerical estimates, and its log is printed
    // on failure. The bias mode is a template argument, so each mode is a type of its own and
    // needs its own run.
    TEST(LinearLayer, PassesTheGradientTestWithAndWithoutBias)
    {
        linear_<5, LINEAR_HAS_BIAS> with_bias;
        auto result = test_layer(with_bias);
        EXPECT_TRUE(result.was_good) << result.log;
        linear_<3, LINEAR_NO_BIAS> without_bias;
        result = test_layer(without_bias);
        EXPECT_TRUE(result.was_good) << result.log;
    }

    TEST(LinearLayer, TreatsSamplesChannelsAndRowsAsIndependentRows)
    {
        linear_<3, 0> layer;
        resizable_tensor x(2, 3, 2, 4);
        fill_random(x, 22);
        dnn_test::tensor_subnet sub(x);
        // The fill below has to come after setup, which sizes the parameters from the input width:
        // 4 * 3 weights and 3 biases.
        layer.setup(sub);
        fill_random(layer.get_layer_params(), 23);
        resizable_tensor y;
        layer.forward(sub, y);
        // These stop the test on a wrong shape, since the loops below index y as 2 * 3 * 2 = 12
        // rows of 3 values.
        ASSERT_EQ(y.num_samples(), 2);
        ASSERT_EQ(y.k(), 3);
        ASSERT_EQ(y.nr(), 2);
        ASSERT_EQ(y.nc(), 3);
        const float* p = layer.get_layer_params().host();
        for (long row = 0; row < 12; ++row)
            for (long j = 0; j < 3; ++j)
            {
                // The bias starts at 12, right after the 4 * 3 weights, which are stored by input
                // row: input i and output j meet at i * 3 + j.
                double want = p[12 + j];
                for (long i = 0; i < 4; ++i)
                    want += x.host()[row * 4 + i] * p[i * 3 + j];
                EXPECT_NEAR(y.host()[row * 3 + j], want, 1e-5);
            }
    }

    TEST(LinearLayer, AnInputOfAnotherWidthIsRefusedBeforeTheOutputIsResized)
    {
        linear_<3, 0> layer;
        resizable_tensor x(1, 1, 2, 4), wide(1, 1, 2, 5);
        dnn_test::tensor_subnet sub(x), wrong(wide);
        layer.setup(sub);
        // Size 7 differs from the 1 * 1 * 2 * 3 = 6 values an output would have, so finding 7
        // afterwards shows that y was left alone.
        resizable_tensor y(7);
        EXPECT_TRUE(raises<fatal_error>([&] { layer.forward(wrong, y); },
                                        "The size of the input tensor to this linear layer doesn't match the size "
                                        "the linear layer was trained with."));
        EXPECT_EQ(y.size(), 7u);
    }

    TEST(LinearLayer, AdaptersChangeTheProductAsTheirMethodSays)
    {
        // method 3 is no method of its own and works as LoRA.
        const struct
        {
            int method;
            // The method handed to reference_output, which knows no method 3 and would leave m out
            // for it anyway.
            int works_as;
        } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}};
        for (const auto& row : rows)
        {
            const linear_record record = adapted_record(row.method, 8.0);
            linear_record stored = record;
            if (row.method == 0)
            {
                // An inactive adapter reads no values: the tensor holds W and b only.
                stored.params.set_size(15);
                // W and b keep the record's values, so the expected output can still be computed
                // from the untrimmed record.
                std::copy(record.params.begin(), record.params.begin() + 15, stored.params.begin());
            }
            auto layer = read_layer<linear_<3, 0>>(stored.bytes());
            // The adapter's offset is 12 + 3 = 15 even when the adapter is inactive. The scale is
            // 8 / 2 = 4 for method 0 too, because the rank is still 2.
            EXPECT_EQ(layer.get_adapter_offset(), 15u);
            EXPECT_FLOAT_EQ(layer.get_adapter().scale(), 4.0f);
            resizable_tensor x(3, 1, 2, 4), y;
            fill_random(x, 24);
            dnn_test::tensor_subnet sub(x);
            layer.forward(sub, y);
            const std::vector<double> X(x.begin(), x.end());
            // The input has 3 * 1 * 2 = 6 rows, giving 18 outputs. The full record.params is
            // passed and not stored.params, which is too short for the pointers when the method is
            // 0.
            const std::vector<double> want = reference_output(X, 6, record.params, row.works_as, 4.0);
            for (long i = 0; i < 18; ++i)
                EXPECT_NEAR(y.host()[i], want[i], 1e-4) << "method " << row.method << " at " << i;
        }
    }

    TEST(LowRankAdapter, ScaleIsAlphaOverRankAndConfigureChecksTheGeometry)
    {
        low_rank_adapter a;
        a.configure(4, 3, 4, adapter_method::lora, 8.0);
        EXPECT_FLOAT_EQ(a.scale(), 2.0f);
        // A takes inputs * rank = 16 values and B takes outputs * rank = 12; DoRA below adds one
        // magnitude per output, 31 in all.
        EXPECT_EQ(a.num_params(), 4u * 4 + 3 * 4);
        a.configure(4, 3, 4, adapter_method::dora, 8.0);
        EXPECT_EQ(a.num_params(), 4u * 4 + 3 * 4 + 3);
        // Rank 0 makes the adapter inactive, so zero dimensions are accepted and the scale is 0
        // with no division by the rank. The same zero input width is refused further down, where
        // the rank is 4.
        a.configure(0, 0, 0, adapter_method::lora, 8.0);
        EXPECT_FALSE(a.is_active());
        EXPECT_EQ(a.num_params(), 0u);
        EXPECT_FLOAT_EQ(a.scale(), 0.0f);
        // A positive rank is not enough: method none also leaves the adapter inactive.
        a.configure(4, 3, 2, adapter_method::none, 8.0);
        EXPECT_FALSE(a.is_active());
        EXPECT_TRUE(raises<fatal_error>([&] { a.configure(4, 3, -1, adapter_method::lora, 1); },
                                        "adapter rank must be non-negative"));
        EXPECT_TRUE(raises<fatal_error>([&] { a.configure(0, 3, 4, adapter_method::lora, 1); },
                                        "an active adapter needs positive dimensions"));
    }

    TEST(LowRankAdapter, ADoraColumnWithAZeroWeightIsScaledByTheFloor)
    {
        low_rank_adapter a;
        a.configure(2, 2, 1, adapter_method::dora, 1.0);
        resizable_tensor W(2, 2), A(2, 1), B(2, 1), m(2);
        W = 0;
        W.host()[1] = 3;  // column 1 is (3, 0); column 0 stays zero
        A = 1;
        // With B zero the product A*B^T vanishes, so the norms are those of W itself.
        B = 0;
        m.host()[0] = 0.5f;
        m.host()[1] = 6;
        a.compute_column_scales(W, A, B, m);
        // Column 0 has squared norm 0, so the floor gives 0.5 / 1e-6 = 500000; column 1 gives 6 /
        // 3 = 2.
        EXPECT_FLOAT_EQ(a.column_scales().host()[0], 0.5f / std::sqrt(1e-12f));
        EXPECT_FLOAT_EQ(a.column_scales().host()[1], 2.0f);
        resizable_tensor wrong(3, 2);
        EXPECT_TRUE(raises<fatal_error>([&] { a.refresh_base_sqnorm(wrong); },
                                        "base weight does not match the configured geometry"));
    }

    TEST(LinearLayer, StoredFormRoundTrips)
    {
        linear_<3, 0> layer;
        resizable_tensor x(1, 1, 2, 4), y1, y2;
        fill_random(x, 25);
        dnn_test::tensor_subnet sub(x);
        layer.setup(sub);
        fill_random(layer.get_layer_params(), 26);
        layer.forward(sub, y1);
        auto read = dnn_test::round_trip(layer);
        read.forward(sub, y2);
        // The comparison is exact, because a round trip has to keep each weight's bits. Comparing
        // the stored bytes next also covers fields that don't affect the output.
        EXPECT_EQ(max(abs(mat(y1) - mat(y2))), 0);
        EXPECT_EQ(dnn_test::stored(read), dnn_test::stored(layer));
        EXPECT_EQ(read.get_adapter_offset(), 15u);

        const linear_record adapted = adapted_record(2, 4.0);
        auto dora = read_layer<linear_<3, 0>>(adapted.bytes());
        // Comparing with the hand-written bytes ties the layer's writer to the record's field
        // order, which a round trip alone would not do.
        EXPECT_EQ(dnn_test::stored(dnn_test::round_trip(dora)), adapted.bytes());
        std::ostringstream xml;
        to_xml(dora, xml);
        EXPECT_NE(xml.str().find("<low_rank_adapter in_dim='4' out_dim='3' rank='2' method='2'"), std::string::npos);
    }

    TEST(LinearLayer, DamagedStreamsAreRefused)
    {
        const struct
        {
            const char* what;
            // The lambdas capture nothing, so they convert to plain function pointers. Each one
            // edits a single field, or the size of params: 15 + 8 = 23 floats hold W, b and A but
            // leave no room for B's 6.
            void (*damage)(linear_record&);
            const char* message;
        } rows[] = {
            {"tag", [](linear_record& r) { r.tag = "fc_"; }, "Unexpected version 'fc_' found while deserializing dlib::linear_."},
            {"bias mode", [](linear_record& r) { r.bias_mode = 1; }, "Wrong bias_mode found while deserializing dlib::linear_"},
            {"adapter tag", [](linear_record& r) { r.adapter_tag = "lora"; },
             "Unexpected version found while deserializing dlib::low_rank_adapter."},
            {"negative rank", [](linear_record& r) { r.rank = -1; }, "adapter rank must be non-negative"},
            {"zero dimensions", [](linear_record& r) { r.adapter_in = 0; }, "an active adapter needs positive dimensions"},
            {"adapter past the end", [](linear_record& r) { r.params.set_size(15 + 8); },
             "The parameters of a dlib::linear_ do not match its shape."},
            {"other width", [](linear_record& r) { r.outputs = 4; }, "The parameters of a dlib::linear_ do not match its shape."},
        };
        for (const auto& row : rows)
        {
            // A new record for each row keeps one row's damage out of the next.
            linear_record r = adapted_record(1, 2.0);
            row.damage(r);
            EXPECT_TRUE(raises<serialization_error>([&] { read_layer<linear_<3, 0>>(r.bytes()); }, row.message))
                << row.what;
        }
        // A stream cut short is refused by dlib's own reading.
        const std::string bytes = adapted_record(1, 2.0).bytes();
        // The cut falls inside alpha, the last field written. The extra parentheses keep the comma
        // in linear_<3, 0> from splitting the macro's arguments.
        EXPECT_THROW((read_layer<linear_<3, 0>>(bytes.substr(0, bytes.size() - 3))), serialization_error);
    }
}
