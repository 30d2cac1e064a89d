// The gradient of the span network as dlib's trainer computes it (every
// layer's backward pass through the blocks' tags, skips, residual sums and
// product) against finite differences of the loss, on a narrow network of
// the same composition as the tiny model.
#include "engine/privacy/pii_span_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace dlib;

namespace
{
    TEST(SpanNetworkGradient, EveryParameterTensorMatchesFiniteDifferences)
    {
        std::srand(11);
        using net_type = pii_span_network<8, 2, 2>;
        net_type net;
        dlib::rand rnd(4);
        std::vector<matrix<int, 0, 1>> x(2, matrix<int, 0, 1>(7));
        std::vector<std::vector<unsigned long>> y(2, std::vector<unsigned long>(7));
        for (std::size_t i = 0; i < x.size(); ++i)
            for (long t = 0; t < 7; ++t) {
                x[i](t) = static_cast<int>(rnd.get_random_32bit_number() % 6);  // repeated ids
                y[i][static_cast<std::size_t>(t)] = rnd.get_random_32bit_number() % pii_label_count;
            }
        resizable_tensor input;
        net.to_tensor(x.begin(), x.end(), input);
        net.compute_parameter_gradients(input, y.begin());

        std::vector<tensor*> params;
        std::vector<resizable_tensor> grads;
        visit_layer_parameters(net, [&](tensor& t) { params.push_back(&t); });
        visit_layer_parameter_gradients(net, [&](tensor& t) { grads.emplace_back(t); });
        ASSERT_EQ(params.size(), grads.size());

        std::size_t checked_tensors = 0;
        for (std::size_t p = 0; p < params.size(); ++p) {
            if (params[p]->size() == 0)
                continue;
            ++checked_tensors;
            float* v = params[p]->host();
            for (int sample = 0; sample < 4; ++sample) {
                const std::size_t k = rnd.get_random_32bit_number() % params[p]->size();
                const float kept = v[k];
                const float eps = 1e-2f;
                v[k] = kept + eps;
                const double up = net.compute_loss(input, y.begin());
                v[k] = kept - eps;
                const double down = net.compute_loss(input, y.begin());
                v[k] = kept;
                const double numeric = (up - down) / (2 * eps);
                const double analytic = grads[p].host()[k];
                EXPECT_NEAR(analytic, numeric, 2e-3 + 0.03 * std::abs(numeric))
                    << "parameter tensor " << p << ", element " << k;
            }
        }
        // The embedding table, 2 x 7 norms and linears and attentions, the last
        // norm and the output layer.
        EXPECT_GE(checked_tensors, 14u);
    }
}
