// A small network of the model layers learns a task that needs attention:
// label each token 1 when its id occurs elsewhere in its window, else 0.
#include "engine/dnn/embedding_layer.h"
#include "engine/dnn/token_loss.h"
#include "engine/dnn/transformer_block.h"

#include "tests/engine/dnn/dnn_test_support.h"

#include <cstdlib>
#include <sstream>

using namespace dlib;

namespace
{
    constexpr long E = 16, F = 32, T = 8, ids = 12;

    using toy_net = loss_cross_entropy_per_token<linear<2, rms_norm<transformer_block<E, 2, F,
                    transformer_block<E, 2, F, embeddings<ids, E, input<matrix<int, 0, 1>>>>>>>>;

    void make_batch(dlib::rand& rnd, long count, std::vector<matrix<int, 0, 1>>& x,
                    std::vector<std::vector<unsigned long>>& y)
    {
        x.assign(count, matrix<int, 0, 1>(T));
        y.assign(count, std::vector<unsigned long>(T));
        for (long i = 0; i < count; ++i)
        {
            for (long t = 0; t < T; ++t)
                x[i](t) = static_cast<int>(rnd.get_random_32bit_number() % ids);
            for (long t = 0; t < T; ++t)
            {
                y[i][t] = 0;
                for (long u = 0; u < T; ++u)
                    if (u != t && x[i](u) == x[i](t))
                        y[i][t] = 1;
            }
        }
    }

    TEST(ToyTraining, TheLayersLearnATaskThatNeedsAttention)
    {
        std::srand(7);
        toy_net net;
        dnn_trainer<toy_net, adam> trainer(net, adam(0, 0.9, 0.999));
        trainer.set_learning_rate(0.01);
        trainer.set_mini_batch_size(32);
        trainer.be_quiet();
        dlib::rand rnd(1);
        std::vector<matrix<int, 0, 1>> x;
        std::vector<std::vector<unsigned long>> y;
#ifdef MVT_SANITIZED
        const int steps = 150;  // the sanitized build runs the layers far slower
#else
        const int steps = 300;
#endif
        for (int step = 0; step < steps; ++step)
        {
            make_batch(rnd, 32, x, y);
            trainer.train_one_step(x, y);
        }
        trainer.get_net();  // waits for the trainer's thread
        // Held-out windows: the loss without training steps, and the labels.
        make_batch(rnd, 256, x, y);
        resizable_tensor input;
        net.to_tensor(x.begin(), x.end(), input);
        const double loss = net.compute_loss(input, y.begin());
        // Guessing from the token alone cannot go below about 0.69.
        EXPECT_LT(loss, 0.2);
        const auto labels = net(x);
        long right = 0;
        for (size_t i = 0; i < x.size(); ++i)
            for (long t = 0; t < T; ++t)
                right += labels[i][t] == y[i][t];
        EXPECT_GT(right, 0.9 * x.size() * T);

        // The trained network survives its stored form.
        std::ostringstream out;
        serialize(net, out);
        std::istringstream in(out.str());
        toy_net read;
        deserialize(read, in);
        EXPECT_EQ(read(x), labels);
    }
}
