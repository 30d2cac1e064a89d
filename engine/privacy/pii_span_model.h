// The byte-level span model: a small transformer that labels every byte of a
// text with one of the 15 model labels, in two sizes ("tiny" 64 wide with two
// blocks of two heads, "small" 128 wide with four blocks of four heads). One
// model object serves every thread: each find runs a private pass (buffers,
// or a copy of the network when the fast pass cannot read it) from a pool of
// at most 16.
//
// dlib's network headers are heavy: include this header only in the model
// sources and their tests.
#pragma once

#include "engine/dnn/embedding_layer.h"
#include "engine/dnn/model_records.h"
#include "engine/dnn/token_loss.h"
#include "engine/dnn/transformer_block.h"
#include "engine/privacy/pii_labels.h"
#include "engine/privacy/span_model_pass.h"
#include "engine/privacy/span_model_steps.h"

#include <dlib/dnn.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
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

    template <typename T>
    struct is_linear_layer : std::false_type
    {
    };
    template <unsigned long outputs, int mode>
    struct is_linear_layer<linear_<outputs, mode>> : std::true_type
    {
    };

    // The weights of a span network for the fast pass, or null when the
    // network holds something that pass does not compute (an active adapter,
    // a linear layer without biases, normalisation over channels).
    template <long E, long B, long H>
    std::shared_ptr<span_network_weights> span_network_weights_of(const pii_span_network<E, B, H>& net)
    {
        using attention = gqa_attention_<E, H, H, E / H, 0, 0>;
        std::vector<const tensor*> linears;  // from the top down
        std::vector<unsigned long> linear_inputs, linear_outputs;
        std::vector<const rms_norm_*> norms;
        std::vector<const attention*> attentions;
        const tensor* table = nullptr;
        bool readable = true;
        visit_computational_layers(const_cast<pii_span_network<E, B, H>&>(net), [&](auto& l) {
            using layer_type = std::decay_t<decltype(l)>;
            if constexpr (is_linear_layer<layer_type>::value) {
                readable = readable && !l.get_adapter().is_active() && l.get_bias_mode() == LINEAR_HAS_BIAS;
                linears.push_back(&l.get_layer_params());
                linear_inputs.push_back(l.get_num_inputs());
                linear_outputs.push_back(l.get_num_outputs());
            } else if constexpr (std::is_same_v<layer_type, rms_norm_>) {
                readable = readable && l.normalizes_over_nc();
                norms.push_back(&l);
            } else if constexpr (std::is_same_v<layer_type, attention>) {
                readable = readable && !l.get_query_adapter().is_active() && !l.get_value_adapter().is_active();
                attentions.push_back(&l);
            } else if constexpr (std::is_same_v<layer_type, embeddings_<260, E>>) {
                table = &l.get_layer_params();
            }
        });
        if (!readable || table == nullptr || linears.size() != 3 * B + 1 || norms.size() != 2 * B + 1 ||
            attentions.size() != B)
            return nullptr;
        std::reverse(linears.begin(), linears.end());
        std::reverse(linear_inputs.begin(), linear_inputs.end());
        std::reverse(linear_outputs.begin(), linear_outputs.end());
        std::reverse(norms.begin(), norms.end());
        std::reverse(attentions.begin(), attentions.end());

        constexpr long F = (8 * E) / 3;
        auto w = std::make_shared<span_network_weights>();
        w->width = E;
        w->heads = H;
        w->head_width = E / H;
        w->hidden = F;
        const auto values = [](const tensor& t, std::size_t from, std::size_t count) {
            return std::vector<float>(t.host() + from, t.host() + from + count);
        };
        if (table->size() < static_cast<std::size_t>(260 * E))
            return nullptr;
        w->embedding = values(*table, 0, 260 * E);
        // Each linear layer's weights (inputs x outputs), then its biases.
        const auto linear_of = [&](std::size_t i, unsigned long in, unsigned long out, std::vector<float>& weights,
                                   std::vector<float>& biases) {
            const tensor& p = *linears[i];
            if (linear_inputs[i] != in || linear_outputs[i] != out || p.size() < (in + 1) * out)
                return false;
            weights = values(p, 0, in * out);
            biases = values(p, in * out, out);
            return true;
        };
        for (long b = 0; b < B; ++b) {
            span_network_weights::block blk;
            const rms_norm_& n1 = *norms[2 * b];
            const rms_norm_& n2 = *norms[2 * b + 1];
            blk.attention_gamma = values(n1.get_layer_params(), 0, E);
            blk.attention_eps = static_cast<float>(n1.get_eps());
            blk.feed_forward_gamma = values(n2.get_layer_params(), 0, E);
            blk.feed_forward_eps = static_cast<float>(n2.get_eps());
            const attention& a = *attentions[b];
            const tensor& p = a.get_layer_params();
            const std::size_t square = static_cast<std::size_t>(E * E);
            if (p.size() < 4 * square + (a.has_qkv_bias() ? 3 * E : 0))
                return nullptr;
            blk.wq = values(p, 0, square);
            blk.wk = values(p, square, square);
            blk.wv = values(p, 2 * square, square);
            blk.wo = values(p, 3 * square, square);
            if (a.has_qkv_bias()) {
                blk.bq = values(p, 4 * square, E);
                blk.bk = values(p, 4 * square + E, E);
                blk.bv = values(p, 4 * square + 2 * E, E);
            }
            blk.query_rotary = a.get_query_rotary();
            blk.key_rotary = a.get_key_rotary();
            // Gate (under the activation), up, down.
            if (!linear_of(3 * b, E, F, blk.gate, blk.gate_bias) || !linear_of(3 * b + 1, E, F, blk.up, blk.up_bias) ||
                !linear_of(3 * b + 2, F, E, blk.down, blk.down_bias))
                return nullptr;
            w->blocks.push_back(std::move(blk));
        }
        w->final_gamma = values(norms[2 * B]->get_layer_params(), 0, E);
        w->final_eps = static_cast<float>(norms[2 * B]->get_eps());
        if (!linear_of(3 * B, E, pii_label_count, w->output, w->output_bias))
            return nullptr;
        w->make_byte_tables();
        return w;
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

        // Gives back the buffers of the fast passes the pool keeps between
        // calls (a long text grows them to megabytes); the passes stay.
        void release_idle_buffers() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const std::unique_ptr<runner>& run : pool)
                if (run->pass)
                    run->pass->release_buffers();
        }

        // Spans ordered by begin, byte offsets into the text.
        std::vector<pii_span> find(const std::string& text) const
        {
            // The products run on this thread, never on the BLAS library's
            // own worker threads, however the model was made.
            limit_blas_threads();
            std::unique_ptr<runner> run;
            std::shared_ptr<const span_network_weights> read;
            long w = 0;
            std::uint64_t taken_under = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                DLIB_CASSERT(trained, "pii_span_model::find(): the model is not trained");
                if (pool.empty()) {
                    run = make_runner();
                } else {
                    run = std::move(pool.back());
                    pool.pop_back();
                }
                read = weights;
                w = window;
                taken_under = generation;
            }
            const span_model_input input = span_model_bytes(text);
            std::vector<pii_span> answer;
            if (!input.bytes.empty()) {
                const std::vector<float> logp = log_probabilities(*run, read.get(), input.bytes, static_cast<std::size_t>(w));
                answer = span_model_answer(input, text, logp);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (taken_under == generation && pool.size() < span_model_pool_max)
                    pool.push_back(std::move(run));
            }
            return answer;
        }

        // The log-probabilities (15 a byte) that find reads for the bytes the
        // network sees, from the fast pass or, with through_network, from the
        // network's own forward pass over the same windows.
        std::vector<float> byte_log_probabilities(const std::string& bytes, bool through_network) const
        {
            limit_blas_threads();
            std::unique_ptr<runner> run = std::make_unique<runner>();
            std::shared_ptr<const span_network_weights> read;
            long w = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                DLIB_CASSERT(trained, "pii_span_model::find(): the model is not trained");
                read = through_network ? nullptr : weights;
                if (read)
                    run->pass = std::make_unique<span_network_pass>(*read);
                else
                    run->net = std::make_unique<net_type>(network);
                w = window;
            }
            return log_probabilities(*run, read.get(), bytes, static_cast<std::size_t>(w));
        }

        // Whether find runs the fast pass (else the network's own).
        bool has_fast_pass() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return weights != nullptr;
        }

        friend void deserialize(pii_span_model& model, std::istream& in)
        {
            std::lock_guard<std::mutex> lock(model.mutex);
            const pii_span_model_header header = read_pii_span_model_header(in, E, B, H);
            net_type fresh;
            if (header.trained)
                deserialize(fresh, in);
            std::shared_ptr<span_network_weights> read;
            if (header.trained)
                read = span_network_weights_of<E, B, H>(fresh);
            model.network = std::move(fresh);
            model.weights = std::move(read);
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
        // One caller's pass: the fast pass's buffers, or a copy of the network.
        struct runner
        {
            std::unique_ptr<span_network_pass> pass;
            std::unique_ptr<net_type> net;
        };

        // Under the mutex.
        std::unique_ptr<runner> make_runner() const
        {
            auto run = std::make_unique<runner>();
            if (weights)
                run->pass = std::make_unique<span_network_pass>(*weights);
            else
                run->net = std::make_unique<net_type>(network);
            return run;
        }

        static std::vector<float> log_probabilities(runner& run, const span_network_weights* read,
                                                    const std::string& bytes, std::size_t w)
        {
            std::vector<float> logp(bytes.size() * pii_label_count);
            if (bytes.empty())
                return logp;
            if (run.pass) {
                run.pass->log_probabilities(*read, bytes, w, logp.data());
                return logp;
            }
            net_type& net = *run.net;
            const std::size_t n = bytes.size();
            const std::size_t u = std::min(n, w);
            const std::vector<std::size_t> starts = span_window_starts(n, w);
            const std::vector<std::size_t> owner = span_window_owners(n, w, starts);
            std::vector<matrix<int, 0, 1>> batch;
            resizable_tensor x;
            for (std::size_t first = 0; first < starts.size(); first += span_model_batch) {
                const std::size_t count = std::min(span_model_batch, starts.size() - first);
                batch.assign(count, matrix<int, 0, 1>(static_cast<long>(u)));
                for (std::size_t k = 0; k < count; ++k)
                    for (std::size_t j = 0; j < u; ++j)
                        batch[k](static_cast<long>(j)) = static_cast<unsigned char>(bytes[starts[first + k] + j]);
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
            return logp;
        }

        bool trained = false;
        long window = 256;
        net_type network;
        std::shared_ptr<const span_network_weights> weights;
        mutable std::mutex mutex;
        mutable std::vector<std::unique_ptr<runner>> pool;
        std::uint64_t generation = 0;
    };
}
