// The byte-level span model: a small transformer that labels every byte of a
// text with one of the 15 model labels, in two sizes ("tiny" 64 wide with two
// blocks of two heads, "small" 128 wide with four blocks of four heads). One
// model object serves every thread: each find runs a private copy of the
// network from a pool of at most 16.
//
// dlib's network headers are heavy: include this header only in the model
// sources and their tests.
#pragma once

#include "engine/dnn/embedding_layer.h"
#include "engine/dnn/model_records.h"
#include "engine/dnn/token_loss.h"
#include "engine/dnn/transformer_block.h"
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/span_model_steps.h"

#include <dlib/dnn.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dlib
{
    template <long E, long H, long N, typename SUBNET>
    struct span_blocks
    {
        using type = transformer_block<E, H, (8 * E) / 3, typename span_blocks<E, H, N - 1, SUBNET>::type>;
    };
    template <long E, long H, typename SUBNET>
    struct span_blocks<E, H, 0, SUBNET>
    {
        using type = SUBNET;
    };

    // Bytes in, 15 label scores per byte out.
    template <long E, long B, long H>
    using pii_span_network =
        loss_cross_entropy_per_token<linear<15, rms_norm<typename span_blocks<E, H, B,
                                                         embeddings<260, E, input<matrix<int, 0, 1>>>>::type>>>;

    // Windows per forward pass, and the most idle network copies kept.
    constexpr std::size_t span_model_batch = 16;
    constexpr std::size_t span_model_pool_max = 16;

    template <long E, long B, long H>
    void write_pii_span_model(const pii_span_network<E, B, H>& net, bool trained, long window, std::ostream& out)
    {
        pii_span_model_header header;
        header.embedding_width = E;
        header.blocks = B;
        header.heads = H;
        header.trained = trained;
        header.window_length = window;
        write_pii_span_model_header(header, out);
        if (trained)
            serialize(net, out);
    }

    template <long E, long B, long H>
    class pii_span_model
    {
    public:
        using net_type = pii_span_network<E, B, H>;

        pii_span_model() = default;
        pii_span_model(const pii_span_model&) = delete;
        pii_span_model& operator=(const pii_span_model&) = delete;

        bool is_trained() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return trained;
        }
        long window_length() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return window;
        }
        std::size_t pooled_networks() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return pool.size();
        }

        // Spans ordered by begin, byte offsets into the text.
        std::vector<pii_span> find(const std::string& text) const
        {
            // The products run on this thread, never on the BLAS library's
            // own worker threads, however the model was made.
            limit_blas_threads();
            std::unique_ptr<net_type> net;
            long w = 0;
            std::uint64_t taken_under = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                DLIB_CASSERT(trained, "pii_span_model::find(): the model is not trained");
                if (pool.empty()) {
                    net = std::make_unique<net_type>(network);
                } else {
                    net = std::move(pool.back());
                    pool.pop_back();
                }
                w = window;
                taken_under = generation;
            }
            std::vector<pii_span> answer = compute(*net, text, static_cast<std::size_t>(w));
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (taken_under == generation && pool.size() < span_model_pool_max)
                    pool.push_back(std::move(net));
            }
            return answer;
        }

        friend void deserialize(pii_span_model& model, std::istream& in)
        {
            std::lock_guard<std::mutex> lock(model.mutex);
            const pii_span_model_header header = read_pii_span_model_header(in, E, B, H);
            net_type fresh;
            if (header.trained)
                deserialize(fresh, in);
            model.network = std::move(fresh);
            model.window = header.window_length;
            model.trained = header.trained;
            model.pool.clear();
            ++model.generation;
        }

        friend void serialize(const pii_span_model& model, std::ostream& out)
        {
            std::lock_guard<std::mutex> lock(model.mutex);
            write_pii_span_model<E, B, H>(model.network, model.trained, model.window, out);
        }

    private:
        static std::vector<pii_span> compute(net_type& net, const std::string& text, std::size_t w)
        {
            const span_model_input input = span_model_bytes(text);
            const std::size_t n = input.bytes.size();
            if (n == 0)
                return {};
            const std::size_t u = std::min(n, w);
            const std::vector<std::size_t> starts = span_window_starts(n, w);
            const std::vector<std::size_t> owner = span_window_owners(n, w, starts);
            std::vector<float> logp(n * pii_label_count);
            std::vector<matrix<int, 0, 1>> batch;
            resizable_tensor x;
            for (std::size_t first = 0; first < starts.size(); first += span_model_batch) {
                const std::size_t count = std::min(span_model_batch, starts.size() - first);
                batch.assign(count, matrix<int, 0, 1>(static_cast<long>(u)));
                for (std::size_t k = 0; k < count; ++k)
                    for (std::size_t j = 0; j < u; ++j)
                        batch[k](static_cast<long>(j)) = static_cast<unsigned char>(input.bytes[starts[first + k] + j]);
                net.to_tensor(batch.begin(), batch.end(), x);
                const tensor& scores = net.subnet().forward(x);
                const float* z = scores.host();
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t s = starts[first + k];
                    for (std::size_t j = 0; j < u; ++j)
                        if (owner[s + j] == first + k)
                            span_log_probabilities(z + (k * u + j) * pii_label_count,
                                                   logp.data() + (s + j) * pii_label_count);
                }
            }
            return span_model_answer(input, text, logp);
        }

        bool trained = false;
        long window = 256;
        net_type network;
        mutable std::mutex mutex;
        mutable std::vector<std::unique_ptr<net_type>> pool;
        std::uint64_t generation = 0;
    };
}
