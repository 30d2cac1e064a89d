// dlib::linear_: the fully connected layer of the span networks. It maps the
// last dimension of its input (n, k, nr, num_inputs), treated as n*k*nr rows,
// to num_outputs values: Y = X*W (+ the adapter's correction) + b. The stored
// parameter tensor holds W (num_inputs x num_outputs, row-major), then b, then
// the adapter's values.
#pragma once

#include "engine/dnn/lora_adapter.h"
#include "engine/dnn/tensor_kernels.h"

#include <dlib/dnn/core.h>
#include <dlib/cuda/tensor_tools.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace dlib
{
    // Implements a fully connected layer whose weights, bias and adapter values share one flat
    // parameter tensor. Setup or deserialize fixes the input width and then calls refresh_views,
    // which derives the alias views and the adapter offset that the passes use. Forward
    // multiplies, applies the adapter and adds the bias; backward reads the subnet's output again
    // and adds to its gradient. An active adapter works in forward only, as backward refuses to
    // run with one.
    enum linear_bias_mode : std::int32_t
    {
        // The number itself is written to the stream and compared on loading, so changing these
        // values would make stored layers unreadable.
        LINEAR_HAS_BIAS = 0,
        LINEAR_NO_BIAS = 1
    };

    template <unsigned long num_outputs_, int bias_mode_>
    class linear_
    {
        static_assert(num_outputs_ > 0, "a linear_ layer needs at least one output");
        static_assert(bias_mode_ == LINEAR_HAS_BIAS || bias_mode_ == LINEAR_NO_BIAS, "unknown bias mode");
        static constexpr bool has_bias = bias_mode_ == LINEAR_HAS_BIAS;

    public:
        linear_() = default;

        unsigned long get_num_outputs() const { return num_outputs; }
        unsigned long get_num_inputs() const { return num_inputs; }
        linear_bias_mode get_bias_mode() const { return bias_mode; }
        double get_learning_rate_multiplier() const { return learning_rate_multiplier; }
        void set_learning_rate_multiplier(double value) { learning_rate_multiplier = value; }
        const low_rank_adapter& get_adapter() const { return adapter; }
        std::uint64_t get_adapter_offset() const { return adapter_offset; }

        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            num_inputs = static_cast<std::uint32_t>(sub.get_output().nc());
            // The bias is one more row under W: 256 inputs and 64 outputs give 257 x 64 = 16448
            // values, the last 64 being the bias.
            params.set_size(has_bias ? num_inputs + 1 : num_inputs, num_outputs, 1, 1);
            dlib::rand rnd(std::rand());
            randomize_parameters(params, num_inputs + num_outputs, rnd);
            // The views need num_inputs, and the bias is found at weights.size(), so this has to
            // precede the line that clears it. That clearing in turn follows the random fill,
            // which covers the bias row too.
            refresh_views();
            if (has_bias)
                biases(params, weights.size()) = 0;
        }

        template <typename SUBNET>
        void forward(const SUBNET& sub, resizable_tensor& output)
        {
            const tensor& prev_output = sub.get_output();
            DLIB_CASSERT((long)num_inputs == prev_output.nc(),
                         "The size of the input tensor to this linear layer doesn't match the size the linear "
                         "layer was trained with.");
            output.set_size(prev_output.num_samples(), prev_output.k(), prev_output.nr(), num_outputs);
            // All leading dimensions collapse into rows, so an input of (2, 3, 5, 256) is handled
            // as 30 rows of 256 without a copy.
            const long rows = prev_output.num_samples() * prev_output.k() * prev_output.nr();
            alias_tensor x_rows(rows, num_inputs), y_rows(rows, num_outputs);
            auto X = x_rows(prev_output, 0);
            auto Y = y_rows(output, 0);
            auto W = weights(params, 0);
            // The leading 0 overwrites whatever output held; the adapter and the bias then work on
            // this product and must stay after it.
            tt::gemm(0, Y, 1, X, false, W, false);
            adapter.apply(X, W, params, adapter_offset, Y);
            if (has_bias)
                tt::add_bias_rows(Y, biases(params, weights.size()));
        }

        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET& sub, tensor& params_grad)
        {
            DLIB_CASSERT(!adapter.is_active(), "linear_: an active adapter is not trained through the layer");
            const tensor& prev_output = sub.get_output();
            const long rows = prev_output.num_samples() * prev_output.k() * prev_output.nr();
            alias_tensor x_rows(rows, num_inputs), y_rows(rows, num_outputs);
            auto X = x_rows(prev_output, 0);
            auto G = y_rows(gradient_input, 0);
            auto W = weights(params, 0);
            auto dW = weights(params_grad, 0);
            // dW = X^T * G is assigned, so nothing remains from an earlier pass.
            tt::gemm(0, dW, 1, X, true, G, false);
            if (has_bias)
            {
                auto db = biases(params_grad, weights.size());
                // The same bias row was added to all rows, so its gradient is the sum of G over
                // them.
                tt::assign_bias_gradient(db, G);
            }
            auto dX = x_rows(sub.get_gradient_input(), 0);
            // The leading 1 adds to the subnet's gradient, which may already hold the share of
            // another layer that reads the same output.
            tt::gemm(1, dX, 1, G, false, W, true);
        }

        const tensor& get_layer_params() const { return params; }
        tensor& get_layer_params() { return params; }

        dpoint map_input_to_output(const dpoint& p) const { return p; }
        dpoint map_output_to_input(const dpoint& p) const { return p; }

        friend void serialize(const linear_& item, std::ostream& out)
        {
            serialize("linear_", out);
            serialize(static_cast<unsigned long>(item.num_outputs), out);
            serialize(static_cast<unsigned long>(item.num_inputs), out);
            serialize(item.params, out);
            serialize(item.weights, out);
            serialize(item.biases, out);
            serialize(static_cast<int>(item.bias_mode), out);
            serialize(item.learning_rate_multiplier, out);
            serialize(item.adapter, out);
        }

        friend void deserialize(linear_& item, std::istream& in)
        {
            std::string version;
            deserialize(version, in);
            if (version != "linear_")
                throw serialization_error("Unexpected version '" + version +
                                          "' found while deserializing dlib::linear_.");
            // Filled and checked apart from item, so a bad stream leaves the existing layer as it
            // was.
            linear_ read;
            unsigned long outputs = 0, inputs = 0;
            int mode = 0;
            deserialize(outputs, in);
            deserialize(inputs, in);
            deserialize(read.params, in);
            deserialize(read.weights, in);
            deserialize(read.biases, in);
            deserialize(mode, in);
            // Whether there is a bias is fixed at compile time, so a stream of the other kind
            // cannot be adopted.
            if (mode != bias_mode_)
                throw serialization_error("Wrong bias_mode found while deserializing dlib::linear_");
            deserialize(read.learning_rate_multiplier, in);
            deserialize(read.adapter, in);
            // The forward pass takes its shapes from these numbers: a stream whose
            // parameters do not have them would be read out of bounds.
            const std::uint64_t base = static_cast<std::uint64_t>(inputs) * outputs + (has_bias ? outputs : 0);
            if (outputs != num_outputs_ || inputs > max_inputs ||
                read.params.size() != base + read.adapter.num_params() ||
                (read.adapter.is_active() &&
                 (read.adapter.in_dim() != static_cast<long>(inputs) ||
                  read.adapter.out_dim() != static_cast<long>(outputs))))
                throw serialization_error("The parameters of a dlib::linear_ do not match its shape.");
            // The narrowing loses nothing, as inputs was just held to max_inputs.
            read.num_inputs = static_cast<std::uint32_t>(inputs);
            // Replaces the views read from the stream with ones derived from the checked sizes, so
            // stored view shapes do not reach the passes.
            read.refresh_views();
            item = std::move(read);
        }

        friend std::ostream& operator<<(std::ostream& out, const linear_& item)
        {
            out << "linear\t (num_outputs=" << item.num_outputs << ", bias=" << (has_bias ? "true" : "false")
                << ", " << item.adapter << ")";
            out << " learning_rate_mult=" << item.learning_rate_multiplier;
            return out;
        }

        friend void to_xml(const linear_& item, std::ostream& out)
        {
            out << "<linear num_outputs='" << item.num_outputs << "' num_inputs='" << item.num_inputs
                << "' bias='" << (has_bias ? "true" : "false") << "' learning_rate_mult='"
                << item.learning_rate_multiplier << "'>\n";
            to_xml(item.adapter, out);
            out << mat(item.params);
            out << "</linear>\n";
        }

    private:
        // Widest input a stored layer may claim.
        static constexpr unsigned long max_inputs = 1UL << 20;

        // Must run after each change of num_inputs. For 256 inputs and 64 outputs, the adapter's
        // values start at 16448 with a bias and at 16384 without.
        void refresh_views()
        {
            weights = alias_tensor(num_inputs, num_outputs);
            // Without a bias the view stays empty; the passes touch it only under has_bias.
            biases = has_bias ? alias_tensor(1, num_outputs) : alias_tensor();
            adapter_offset = static_cast<std::uint64_t>(num_inputs) * num_outputs + (has_bias ? num_outputs : 0);
        }

        std::uint32_t num_outputs = num_outputs_;
        std::uint32_t num_inputs = 0;
        double learning_rate_multiplier = 1.0;
        linear_bias_mode bias_mode = static_cast<linear_bias_mode>(bias_mode_);
        resizable_tensor params;
        alias_tensor weights, biases;
        low_rank_adapter adapter;
        std::uint64_t adapter_offset = 0;
    };

    template <unsigned long num_outputs, typename SUBNET>
    using linear = add_layer<linear_<num_outputs, LINEAR_HAS_BIAS>, SUBNET>;

    template <unsigned long num_outputs, typename SUBNET>
    using linear_no_bias = add_layer<linear_<num_outputs, LINEAR_NO_BIAS>, SUBNET>;
}
