// dlib::rotary_positional_embedding_: turns the interleaved pairs of every
// vector of its input (B, heads, T, d_head) by angles that grow with the
// position: pair j of position p turns by p * s_j * theta^(-2j/d_head).
//
// The tables are built for the length of the window at hand, so a window
// gives the same output whatever windows came before it. With the position
// scaling switch on, s_j = (T / reference)^(factor * (j/(half_d-1))^exponent);
// a layer without a reference length (0) scales against the window itself.
#pragma once

#include "engine/dnn/tensor_kernels.h"

#include <dlib/dnn/core.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

namespace dlib
{
    class rotary_positional_embedding_
    {
    public:
        rotary_positional_embedding_() = default;

        long get_seq_len() const { return seq_len; }
        long get_d_head() const { return d_head; }
        float get_theta() const { return theta; }
        const resizable_tensor& get_cos_cache() const { return cos_cache; }
        const resizable_tensor& get_sin_cache() const { return sin_cache; }
        long get_reference_length() const { return reference_length; }
        bool is_scaling_enabled() const { return scaling_enabled; }
        void set_position_scaling(bool enabled, float factor, float exponent, long reference)
        {
            scaling_enabled = enabled;
            scaling_factor = factor;
            scaling_exponent = exponent;
            reference_length = static_cast<std::int32_t>(reference);
        }

        // Setup for an input of the shape of x (B, heads, T, d_head).
        void setup_for(const tensor& x);
        // output = x rotated by position; x and output may not be one tensor.
        void forward_tensor(const tensor& x, resizable_tensor& output);
        // Turns gradient (of the last forward shape) back in place.
        void backward_inplace(tensor& gradient);
        // The cosine and sine tables (T rows of width/2) that forward_tensor
        // uses for windows of T positions and vectors of width values.
        void tables_for(long T, long width, const float*& cos_rows, const float*& sin_rows);

        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            setup_for(sub.get_output());
        }

        template <typename SUBNET>
        void forward(const SUBNET& sub, resizable_tensor& output)
        {
            forward_tensor(sub.get_output(), output);
        }

        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET& sub, tensor& /*params_grad*/)
        {
            workspace.copy_size(gradient_input);
            std::copy(gradient_input.begin(), gradient_input.end(), workspace.begin());
            backward_inplace(workspace);
            tt::add(1, sub.get_gradient_input(), 1, workspace);
        }

        const tensor& get_layer_params() const { return params; }
        tensor& get_layer_params() { return params; }

        dpoint map_input_to_output(const dpoint& p) const { return p; }
        dpoint map_output_to_input(const dpoint& p) const { return p; }

        friend void serialize(const rotary_positional_embedding_& item, std::ostream& out);
        friend void deserialize(rotary_positional_embedding_& item, std::istream& in);

    private:
        // Builds the tables for windows of length positions and vectors of width.
        void build_tables(long length, long width);
        // The tables' rows for a window of T positions.
        void prepare(long T, long width);

        std::int32_t seq_len = 0;
        std::int32_t d_head = 0;
        float theta = 10000.0f;
        resizable_tensor cos_cache, sin_cache;
        float scaling_factor = 1.0f;
        float scaling_exponent = 0.5f;
        std::int32_t reference_length = 0;
        bool scaling_enabled = false;
        resizable_tensor workspace;
        resizable_tensor params;
    };

    std::ostream& operator<<(std::ostream& out, const rotary_positional_embedding_& item);
    void to_xml(const rotary_positional_embedding_& item, std::ostream& out);

    template <typename SUBNET>
    using rotary_positional_embedding = add_layer<rotary_positional_embedding_, SUBNET>;
}
