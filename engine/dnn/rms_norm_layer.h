// dlib::rms_norm_: RMS normalisation of every vector of its input, over the
// last dimension when the input has one channel, else over the channels:
// y = x * gamma / sqrt(mean(x^2) + eps).
#pragma once

#include "engine/dnn/tensor_kernels.h"

#include <dlib/dnn/core.h>

#include <iostream>
#include <string>

namespace dlib
{
    // Layer whose one learned parameter is a gain per feature. setup must run first: it picks the
    // axis and sizes the gains. forward leaves its scale tensor behind for backward, so backward
    // has to follow the forward pass of the same input. params owns the values, while gamma
    // describes the shape through which they are viewed.
    class rms_norm_
    {
    public:
        explicit rms_norm_(double eps_ = 1e-5) : eps(eps_) {}

        double get_eps() const { return eps; }
        bool normalizes_over_nc() const { return over_nc; }

        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            const tensor& x = sub.get_output();
            // An input of shape (8, 1, 32, 64) is normalised over its 64 columns and gets 64
            // gains; one of shape (8, 48, 16, 16) is normalised over its channels and gets 48.
            over_nc = x.k() == 1;
            const long features = over_nc ? x.nc() : x.k();
            gamma = alias_tensor(1, 1, 1, features);
            params.set_size(gamma.size());
            // Gains of one make a new layer a plain normalisation. Running setup again discards
            // learned gains.
            params = 1;
        }

        template <typename SUBNET>
        void forward(const SUBNET& sub, resizable_tensor& output)
        {
            // The view starts at 0 and covers all of params, as gamma is the only parameter here.
            tt::rms_normalize(eps, output, scale, sub.get_output(), gamma(params, 0), over_nc);
        }

        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET& sub, tensor& params_grad)
        {
            // This view shares params_grad's memory, so what the kernel writes through it arrives
            // in the caller's gradient.
            auto gamma_grad = gamma(params_grad, 0);
            tt::rms_normalize_gradient(gradient_input, scale, sub.get_output(), gamma(params, 0),
                                       sub.get_gradient_input(), gamma_grad, over_nc);
        }

        const tensor& get_layer_params() const { return params; }
        tensor& get_layer_params() { return params; }

        // Each value keeps its place in the tensor, so positions map to themselves both ways.
        dpoint map_input_to_output(const dpoint& p) const { return p; }
        dpoint map_output_to_input(const dpoint& p) const { return p; }

        // The scale tensor is left out since the next forward pass makes it again. over_nc is
        // stored because a loaded layer may run without setup.
        friend void serialize(const rms_norm_& item, std::ostream& out)
        {
            serialize("rms_norm_", out);
            serialize(item.params, out);
            serialize(item.gamma, out);
            serialize(item.learning_rate_multiplier, out);
            serialize(item.weight_decay_multiplier, out);
            serialize(item.bias_learning_rate_multiplier, out);
            serialize(item.bias_weight_decay_multiplier, out);
            serialize(item.eps, out);
            serialize(item.over_nc, out);
        }

        friend void deserialize(rms_norm_& item, std::istream& in)
        {
            std::string version;
            deserialize(version, in);
            if (version != "rms_norm_")
                throw serialization_error("Unexpected version '" + version +
                                          "' found while deserializing dlib::rms_norm_.");
            // Reading into a separate layer means that a throw part of the way through leaves item
            // unchanged.
            rms_norm_ read;
            deserialize(read.params, in);
            deserialize(read.gamma, in);
            deserialize(read.learning_rate_multiplier, in);
            deserialize(read.weight_decay_multiplier, in);
            deserialize(read.bias_learning_rate_multiplier, in);
            deserialize(read.bias_weight_decay_multiplier, in);
            deserialize(read.eps, in);
            deserialize(read.over_nc, in);
            // forward lays gamma over params from 0, so the two sizes must agree: 48 gains
            // described over 64 stored values are refused.
            if (read.gamma.size() != read.params.size())
                throw serialization_error("The gamma of a dlib::rms_norm_ does not match its parameters.");
            item = std::move(read);
        }

        friend std::ostream& operator<<(std::ostream& out, const rms_norm_& item)
        {
            return out << "rms_norm\t (eps=" << item.eps << ", over_nc=" << (item.over_nc ? "true" : "false")
                       << ")";
        }

        friend void to_xml(const rms_norm_& item, std::ostream& out)
        {
            out << "<rms_norm eps='" << item.eps << "' over_nc='" << (item.over_nc ? "true" : "false")
                << "' learning_rate_mult='" << item.learning_rate_multiplier << "'>\n";
            out << mat(item.params);
            out << "</rms_norm>\n";
        }

    private:
        resizable_tensor params;
        // Holds a shape and no values; it has to be applied to params or to a gradient of the same
        // size.
        alias_tensor gamma;
        resizable_tensor scale, temp;
        double learning_rate_multiplier = 1.0;
        double weight_decay_multiplier = 0.0;
        double bias_learning_rate_multiplier = 1.0;
        double bias_weight_decay_multiplier = 1.0;
        double eps;
        // Replaced by setup according to the input's channel count, or by the stored value on
        // loading.
        bool over_nc = true;
    };

    template <typename SUBNET>
    using rms_norm = add_layer<rms_norm_, SUBNET>;
}
